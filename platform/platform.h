// The one layer that differs between the two targets: 32-bit Windows and the
// native POSIX build. Everything else in the plug-in is the same source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/callconv.h"

namespace platform {

using Module = void*;

// A structured-exception translator, as the platform runtime registers it.
using SeTranslator = void(MERDAL_CDECL*)(unsigned int code, void* exceptionPointers);

// The plug-in's own module, as stored at process attach.
Module ownModule();

// A module already present in the process, found by name without loading it;
// null when there is none.
Module findLoadedModule(const char* name);

// Full path of a module's file, zero-ended in `size` bytes; false on failure
// (the buffer then holds an empty text).
bool modulePath(Module module, char* buffer, std::size_t size);

// The module's export named by `entry`, or null: an ordinal when below
// 0x10000, otherwise the address of a zero-ended name (as GetProcAddress).
void* procAddress(Module module, std::uintptr_t entry);

// The platform's message box (no owner window); its answer, 0 when it failed.
int messageBox(const char* text, const char* caption, unsigned style);

// Registers a structured-exception translator for the calling thread; the one
// registered before is dropped.
void setSeTranslator(SeTranslator translator);

// Raises the structured exception of a missing procedure (0xC06D007F) for the
// host's translator. Never returns.
[[noreturn]] void raiseMissingProcedure();

// Runs work(context) under a frame of the plug-in's own that the host may
// abandon: its error handling can end a host service with an exception of the
// host's, caught outside the plug-in. On Windows the frame is a registration
// on the thread's structured-exception chain, and when the host's catch
// unwinds over it, onAbandoned(context) runs during that unwind, before the
// unwind goes on; the exception itself is left to the host. Natively nothing
// of the plug-in's runs when the host abandons it. work must not throw, and
// onAbandoned must neither throw nor call into the host beyond what is safe
// inside an unwind.
void runAbandonable(void (*work)(void*), void (*onAbandoned)(void*), void* context);

// true while the calling thread is inside runAbandonable's work: its frames
// are still on the stack. A frame the host abandoned no longer counts: on
// Windows once it is off the thread's chain, whether or not the host unwound
// it; natively once a later call lies above it on the stack or finds the
// mark it keeps there written over.
bool abandonableRunning();

// Removes a file; the outcome is ignored.
void deleteFile(const char* name);

// The size in bytes of the regular file `name`; false when there is none or
// it cannot be told.
bool fileSize(const char* name, std::uint64_t& size);

inline constexpr unsigned kMissingProcedure = 0xC06D007F;

}  // namespace platform

// Called by the platform's attach hook, once, before any entry point.
void merdalProcessAttach(platform::Module self);
