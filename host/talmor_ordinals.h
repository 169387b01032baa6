// Every entry of the host interface by its name: its ordinal, and the type of
// a pointer to its function as the host exports it. Generated from the entry
// list, for code that reaches the host's entries by ordinal (the stand-in host
// and the tests).
#pragma once

#include "host/host_types.h"
#include "host/talmor_entry_macros.h"

namespace host {

enum class Ordinal : unsigned {
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) name = ordinal,
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
};

constexpr unsigned ordinalOf(Ordinal entry) { return static_cast<unsigned>(entry); }

// EntryPointer<Ordinal::Name>: the entry's function type, with its convention.
// A host operation of WDialogBase's table has the stand-in's own signature.
template <Ordinal>
struct EntryType;
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_ENTRY_TYPE_##kind(name, result, params)
#define TALMOR_ENTRY_TYPE(name, type) \
  template <>                         \
  struct EntryType<Ordinal::name> {   \
    using Type = type;                \
  };
#define TALMOR_ENTRY_TYPE_STDCALL(name, result, params) TALMOR_ENTRY_TYPE(name, result(MERDAL_STDCALL*) params)
#define TALMOR_ENTRY_TYPE_CDECL(name, result, params) TALMOR_ENTRY_TYPE(name, result(MERDAL_CDECL*) params)
#define TALMOR_ENTRY_TYPE_VARIADIC(name, result, params) \
  TALMOR_ENTRY_TYPE(name, result(MERDAL_CDECL*)(TALMOR_STRIP(params), ...))
#define TALMOR_ENTRY_TYPE_THISCALL(name, result, params) TALMOR_ENTRY_TYPE(name, result(MERDAL_THISCALL*) params)
#define TALMOR_ENTRY_TYPE_HOSTSLOT(name, result, params) TALMOR_ENTRY_TYPE(name, result(MERDAL_THISCALL*) params)
#define TALMOR_ENTRY_TYPE_LOADTIME(name, result, params) TALMOR_ENTRY_TYPE(name, result(MERDAL_CDECL*) params)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
#undef TALMOR_ENTRY_TYPE

template <Ordinal entry>
using EntryPointer = typename EntryType<entry>::Type;

}  // namespace host
