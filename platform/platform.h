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
// host's, caught outside the plug-in, which unwinds over the plug-in's frames
// without running any of the plug-in's C++ unwinding. The frame is a
// registration on the thread's exception chain (support/exception_chain.h: fs:0 on
// Windows, the host's own chain natively). When the host's catch unwinds over
// it, onAbandoned(context) runs during that unwind, before the unwind goes
// on; the search pass and the exception itself are left to the host. work
// must not throw; onAbandoned must neither throw nor call into the host beyond
// what is safe inside an unwind, and may be entered again (the host raising
// once more inside a service it calls), so it takes off what it closes before
// it calls the host to close it.
void runAbandonable(void (*work)(void*), void (*onAbandoned)(void*), void* context);

// true while a frame that runAbandonable runs with this onAbandoned is on the
// calling thread's chain: its work has not returned and the host has not
// abandoned it, whether or not the host unwound it.
bool abandonableRunning(void (*onAbandoned)(void*));

// Removes a file; the outcome is ignored.
void deleteFile(const char* name);

// The size in bytes of the regular file `name`; false when there is none or
// it cannot be told.
bool fileSize(const char* name, std::uint64_t& size);

inline constexpr unsigned kMissingProcedure = 0xC06D007F;

}  // namespace platform

// Called by the platform's attach hook, once, before any entry point.
void merdalProcessAttach(platform::Module self);
