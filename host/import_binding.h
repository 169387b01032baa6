// The parts of the lazy binding that the plug-in's start-up and the tests use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/import_table.h"
#include "platform/platform.h"

namespace host {

// The host's core module, stored at process attach; every entry is looked up
// in it.
void setCoreModule(platform::Module core);
platform::Module coreModule();

// The plug-in's description, which the report of a missing entry names as
// the caller; stored at process attach with the core module. Empty until set.
void setCallerDescription(const char* description);

// Set when the user answers Ignore; never cleared. Later missing entries then
// get their fallbacks without a report.
extern int ignoreAll;

// Looks slot i's entry up; stores the host's function, a fallback (Ignore) or
// the abandoned routine (Abort, a failed box, no fitting fallback).
void ResolveHostImport(const ImportTable& table, std::size_t i);

// Binds the plug-in's slot s if it is not bound yet, without a report: true
// when it then holds the host's function or a fallback, so that a call of it
// neither shows a box nor is abandoned; false when the host lacks the entry
// (the slot is then left unbound) or the slot was abandoned. For work that
// must not show anything, such as what runs while the host unwinds.
bool bindQuietly(Slot s);

// Tells the user that the host lacks `entry` (an ordinal, or the address of a
// name); true when it is to be ignored. `moduleText` null names the plug-in's
// own file.
bool BindingErrorDialog(std::uintptr_t entry, const char* moduleText);

// The fallback stub for an entry: the index of the entry of the fallback table
// that takes the entry's arguments, or -1 when none fits.
int ChooseFallback(std::uintptr_t entry);

}  // namespace host
