// The plug-in's import table: a slot per host entry that is bound on first use,
// with its thunk (the function that stands for the entry inside the plug-in)
// and its resolver stub (the slot's value until the entry is bound). The slots,
// thunks and stubs are laid out by the assembler, statically: loading the
// plug-in fills nothing and looks nothing up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

namespace host {

// Slot indices, in the order of the entry list.
enum class Slot : unsigned {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_SLOT_##kind(name)
#define TALMOR_SLOT_STDCALL(name) name,
#define TALMOR_SLOT_CDECL(name) name,
#define TALMOR_SLOT_VARIADIC(name) name,
#define TALMOR_SLOT_THISCALL(name) name,
#define TALMOR_SLOT_HOSTSLOT(name) name,
#define TALMOR_SLOT_LOADTIME(name)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
  Count
};

inline constexpr std::size_t kSlotCount = static_cast<std::size_t>(Slot::Count);

// A slot: one pointer-sized cell per entry, where calls of the entry go.
using HostImportSlot = void*;

// One table of slots: the plug-in's own, or a generated one (benchmarks).
struct ImportTable {
  HostImportSlot* slots;
  const unsigned char* thunks;    // thunk i at +8*i
  const unsigned char* stubs;     // stub i at +16*i
  const std::uintptr_t* entries;  // per slot: an ordinal, or the address of a name
  // Per slot: a fallback of the entry's own signature; the abandoned routine
  // where none can be of its size; or null: chosen by the entry (ChooseFallback).
  void* const* fallbacks;
  std::size_t count;
  void* abandoned;  // what an abandoned slot holds: raises when the host calls it
};

const ImportTable& pluginImports();

// The function that stands for entry i inside the plug-in, and the stub that
// binds it: what the slot holds until the first call.
inline void* ImportThunk(const ImportTable& t, std::size_t i) { return const_cast<unsigned char*>(t.thunks + 8 * i); }
inline void* ResolverStub(const ImportTable& t, std::size_t i) { return const_cast<unsigned char*>(t.stubs + 16 * i); }
inline bool isBound(const ImportTable& t, std::size_t i) { return t.slots[i] != ResolverStub(t, i); }

// Binds slot i if it still holds its stub; returns what it holds afterwards:
// the host's function, a fallback, or the table's abandoned routine.
void* bindSlot(const ImportTable& t, std::size_t i);

// Thrown inside the plug-in when its own call of a host entry is abandoned; it
// never leaves the plug-in: the functions the host calls catch it.
struct AbandonedCall {
  std::size_t slot;
};

// The callable address for the plug-in's own call of slot s: its thunk, once
// the slot is bound to the host or a fallback.
inline void* callable(Slot s) {
  const ImportTable& t = pluginImports();
  const auto i = static_cast<std::size_t>(s);
  void* target = t.slots[i];
  if (target == ResolverStub(t, i)) target = bindSlot(t, i);
  if (target == t.abandoned) throw AbandonedCall{i};
  return ImportThunk(t, i);
}

// The thunk of slot s, for handing to the host (table slots, callbacks).
inline void* thunk(Slot s) { return ImportThunk(pluginImports(), static_cast<std::size_t>(s)); }

}  // namespace host
