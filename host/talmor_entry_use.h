// When the plug-in first calls each entry of the host interface, and what a
// host that lacks it does to the user: the missing-entry box comes at that
// first call. Made from the entry list; only the entries not first called
// during the export are named here, and those the refusal report calls.
// merdal-check --host reports from this, and plugin/tests/fault_sweep_test.cpp
// holds it to what the plug-in does.
#pragma once

#include <cstddef>

#include "host/talmor_ordinals.h"

namespace host {

enum class FirstCall {
  Load,          // imported when Windows loads the plug-in
  Connect,       // PluginConnect, the compatibility gate
  Start,         // PluginStart(0), the installation notice
  StartRefused,  // PluginStart(0), only when the register cannot be hooked
  Export,        // the export command (Ctrl+1)
  BoxOnly,       // only inside the missing-entry box, looked up without a box of its own
};

struct EarlyCall {
  Ordinal entry;
  FirstCall at;
};

// Every entry the plug-in does not first call during the export, but for the
// load-time import.
inline constexpr EarlyCall kEarlyCalls[] = {
    {Ordinal::HostApiVersion, FirstCall::Connect}, {Ordinal::GetTableDescriptor, FirstCall::Connect},
    {Ordinal::ProfileAccess, FirstCall::Start},    {Ordinal::RunBuiltinDialog, FirstCall::Start},
    {Ordinal::ShowError, FirstCall::StartRefused}, {Ordinal::ConvertCodePage, FirstCall::BoxOnly},
};

// The entries the refusal report calls (PluginStart with a non-zero mode,
// after PluginConnect refused the host): in a host that merdal refuses, they
// are first called there.
inline constexpr Ordinal kRefusalReportCalls[] = {Ordinal::ShowMessage, Ordinal::ShowMessageF};

enum class EntryKind {
  Typed,     // a call of the plug-in's, with a fallback of its own signature
  HostSlot,  // one of the host's own dialog operations: no fallback
  LoadTime,  // imported at load
};

struct EntryUse {
  unsigned ordinal;
  const char* name;
  EntryKind kind;
  FirstCall at;
  bool inRefusalReport;
};

constexpr FirstCall firstCallOf(Ordinal entry, EntryKind kind) {
  if (kind == EntryKind::LoadTime) return FirstCall::Load;
  for (const EarlyCall& e : kEarlyCalls)
    if (e.entry == entry) return e.at;
  return FirstCall::Export;
}

constexpr bool inRefusalReport(Ordinal entry) {
  for (Ordinal e : kRefusalReportCalls)
    if (e == entry) return true;
  return false;
}

#define TALMOR_USE_KIND_STDCALL EntryKind::Typed
#define TALMOR_USE_KIND_CDECL EntryKind::Typed
#define TALMOR_USE_KIND_VARIADIC EntryKind::Typed
#define TALMOR_USE_KIND_THISCALL EntryKind::Typed
#define TALMOR_USE_KIND_HOSTSLOT EntryKind::HostSlot
#define TALMOR_USE_KIND_LOADTIME EntryKind::LoadTime

// Every entry of the list, in its order.
inline constexpr EntryUse kEntryUses[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args)                                \
  {ordinal, #name, TALMOR_USE_KIND_##kind, firstCallOf(Ordinal::name, TALMOR_USE_KIND_##kind), \
   inRefusalReport(Ordinal::name)},
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
};

#undef TALMOR_USE_KIND_STDCALL
#undef TALMOR_USE_KIND_CDECL
#undef TALMOR_USE_KIND_VARIADIC
#undef TALMOR_USE_KIND_THISCALL
#undef TALMOR_USE_KIND_HOSTSLOT
#undef TALMOR_USE_KIND_LOADTIME

// An early call names an entry the plug-in calls through a slot.
constexpr bool earlyCallsAreTyped() {
  for (const EarlyCall& e : kEarlyCalls) {
    bool found = false;
    for (const EntryUse& u : kEntryUses)
      if (u.ordinal == ordinalOf(e.entry)) found = u.kind == EntryKind::Typed;
    if (!found) return false;
  }
  return true;
}
static_assert(earlyCallsAreTyped());

}  // namespace host
