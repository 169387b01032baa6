// When the plug-in first calls each entry of the host interface, and what a
// host that lacks it does to the user: the missing-entry box comes at that
// first call, and for some entries of the export what follows is their own
// (Lack). Made from the entry list; only the entries not first called
// during the export are named here, those that give something back to the
// host, those the refusal report calls, and those whose lack is their own.
// merdal-check --host reports from this, and plugin/tests/fault_sweep_test.cpp
// holds it to what the plug-in does.
#pragma once

#include <cstddef>

#include "host/talmor_ordinals.h"

namespace host {

enum class FirstCall {
  Load,          // imported when Windows loads the plug-in
  Connect,       // PluginConnect, the compatibility gate
  Start,         // PluginStart(0): merdal.ini, read for the installation notice
  Notice,        // PluginStart(0), only while the installation notice is due
  StartRefused,  // PluginStart(0), only when the register cannot be hooked
  Command,       // every register command: the export object is made and destroyed at each
  Export,        // the export command (Ctrl+1 in registers 805 and 811)
  HostCalls,     // called by the host through the plug-in's thunks (dialog 1002)
  HostDeletes,   // only when the host deletes the export object through its table
  BoxOnly,       // only inside the missing-entry box, looked up without a box of its own
};

struct EarlyCall {
  Ordinal entry;
  FirstCall at;
};

// Every entry the plug-in does not first call in the export's own work, but
// for the load-time import and the host's own dialog operations (which the
// host calls, HostCalls by their kind).
inline constexpr EarlyCall kEarlyCalls[] = {
    {Ordinal::HostApiVersion, FirstCall::Connect},
    {Ordinal::GetTableDescriptor, FirstCall::Connect},
    {Ordinal::ProfileAccess, FirstCall::Start},
    {Ordinal::RunBuiltinDialog, FirstCall::Notice},
    {Ordinal::ShowError, FirstCall::StartRefused},
    {Ordinal::WDialogBaseConstruct, FirstCall::Command},
    {Ordinal::WDialogBaseDestruct, FirstCall::Command},
    {Ordinal::WDialogBaseDispatchKey, FirstCall::HostCalls},
    {Ordinal::WDialogBaseDispatchRow, FirstCall::HostCalls},
    {Ordinal::HostDelete, FirstCall::HostDeletes},
    {Ordinal::ConvertCodePage, FirstCall::BoxOnly},
};

// The entries the refusal report calls (PluginStart with a non-zero mode,
// after PluginConnect refused the host): in a host that merdal refuses, they
// are first called there.
inline constexpr Ordinal kRefusalReportCalls[] = {Ordinal::ShowMessage, Ordinal::ShowMessageF};

// The calls that give back to the host what merdal had of it. An abandoned
// one is got over: the host keeps what it would have taken back, and the work
// goes on.
inline constexpr Ordinal kGiveBackCalls[] = {Ordinal::HostFree, Ordinal::HostDelete, Ordinal::DestroyCallback,
                                             Ordinal::WDialogBaseDestruct};

// What a host's lack of an entry does beyond the rule of its first call,
// where that rule would mislead: for an entry of the export, Ignore is its
// fallback's zero, the export going on or stopping as on a failure of the
// host, and Abort ends the export there. The entries of wrong data go on
// after Ignore to a file the host takes, reported as "Dokument został
// zapisany".
enum class Lack {
  AsFirstCall,     // as the rule of its first call says
  Outcome,         // ShowMessage: in an export that goes well its first call is
                   // the outcome, once the host took the file
  RowOfKey,        // DialogControlData: the key callback of dialog 1002 reads the
                   // list's row through it, for INS and Ctrl+INS
  Redraw,          // DialogRefresh: the key callback redraws the list through it
  NoItems,         // GetItemRegister: items sought in register 0, none written
  NothingWritten,  // FilePrintf: no line written, the file empty
  ZeroPrices,      // RoundAmount: every price 0.00
  ZeroNetPrices,   // GrossFromNet: every item of a document with net prices 0.00
  ZeroDates,       // ParseDate: every date 00000000
  NoVatRate,       // FormatVatRate: the VAT field empty at every rate
  NoPeriod,        // CompareDates: the options' period lets every date through
};

struct EntryLack {
  Ordinal entry;
  Lack lack;
};

// plugin/tests/fault_sweep_test.cpp holds each to what the plug-in does, and
// holds every other entry of the export to a run that Ignore does not turn
// into wrong data reported as delivered.
inline constexpr EntryLack kLacks[] = {
    {Ordinal::ShowMessage, Lack::Outcome},        {Ordinal::DialogControlData, Lack::RowOfKey},
    {Ordinal::DialogRefresh, Lack::Redraw},       {Ordinal::GetItemRegister, Lack::NoItems},
    {Ordinal::FilePrintf, Lack::NothingWritten},  {Ordinal::RoundAmount, Lack::ZeroPrices},
    {Ordinal::GrossFromNet, Lack::ZeroNetPrices}, {Ordinal::ParseDate, Lack::ZeroDates},
    {Ordinal::FormatVatRate, Lack::NoVatRate},    {Ordinal::CompareDates, Lack::NoPeriod},
};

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
  bool givesBack;
  Lack lack;
};

constexpr FirstCall firstCallOf(Ordinal entry, EntryKind kind) {
  if (kind == EntryKind::LoadTime) return FirstCall::Load;
  if (kind == EntryKind::HostSlot) return FirstCall::HostCalls;
  for (const EarlyCall& e : kEarlyCalls)
    if (e.entry == entry) return e.at;
  return FirstCall::Export;
}

constexpr bool inRefusalReport(Ordinal entry) {
  for (Ordinal e : kRefusalReportCalls)
    if (e == entry) return true;
  return false;
}

constexpr bool givesBack(Ordinal entry) {
  for (Ordinal e : kGiveBackCalls)
    if (e == entry) return true;
  return false;
}

constexpr Lack lackOf(Ordinal entry) {
  for (const EntryLack& e : kLacks)
    if (e.entry == entry) return e.lack;
  return Lack::AsFirstCall;
}

#define TALMOR_USE_KIND_STDCALL EntryKind::Typed
#define TALMOR_USE_KIND_CDECL EntryKind::Typed
#define TALMOR_USE_KIND_VARIADIC EntryKind::Typed
#define TALMOR_USE_KIND_THISCALL EntryKind::Typed
#define TALMOR_USE_KIND_HOSTSLOT EntryKind::HostSlot
#define TALMOR_USE_KIND_LOADTIME EntryKind::LoadTime

// Every entry of the list, in its order.
inline constexpr EntryUse kEntryUses[] = {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) \
  {ordinal,                                                     \
   #name,                                                       \
   TALMOR_USE_KIND_##kind,                                      \
   firstCallOf(Ordinal::name, TALMOR_USE_KIND_##kind),          \
   inRefusalReport(Ordinal::name),                              \
   givesBack(Ordinal::name),                                    \
   lackOf(Ordinal::name)},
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

// A lack of its own is one of an entry the export itself calls.
constexpr bool lacksAreOfTheExport() {
  for (const EntryLack& e : kLacks)
    for (const EntryUse& u : kEntryUses)
      if (u.ordinal == ordinalOf(e.entry) && (u.kind != EntryKind::Typed || u.at != FirstCall::Export)) return false;
  return true;
}
static_assert(lacksAreOfTheExport());

}  // namespace host
