// The host's services as the plug-in calls them: one typed function per entry
// of the host interface, each going through the entry's lazily bound slot.
#pragma once

#include "host/import_table.h"
#include "host/talmor_entry_macros.h"

namespace host {

#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) \
  TALMOR_CALL_##kind(name, result, params, args)

#define TALMOR_CALL_STDCALL(name, result, params, args)                   \
  inline result name params {                                              \
    using Fn = result(MERDAL_STDCALL*) params;                             \
    return reinterpret_cast<Fn>(callable(Slot::name)) args;                \
  }
#define TALMOR_CALL_CDECL(name, result, params, args)                     \
  inline result name params {                                              \
    using Fn = result(MERDAL_CDECL*) params;                               \
    return reinterpret_cast<Fn>(callable(Slot::name)) args;                \
  }
#define TALMOR_CALL_THISCALL(name, result, params, args)                  \
  inline result name params {                                              \
    using Fn = result(MERDAL_THISCALL*) params;                            \
    return reinterpret_cast<Fn>(callable(Slot::name)) args;                \
  }
// Variadic entries take their values as they are given; callers pass them in
// the types the format expects, as with printf.
#define TALMOR_CALL_VARIADIC(name, result, params, args)                  \
  template <class... Values>                                               \
  inline result name(TALMOR_STRIP(params), Values... values) {             \
    using Fn = result(MERDAL_CDECL*)(TALMOR_STRIP(params), ...);           \
    return reinterpret_cast<Fn>(callable(Slot::name))(TALMOR_STRIP(args), values...); \
  }
// Host operations of WDialogBase's table are only handed to the host.
#define TALMOR_CALL_HOSTSLOT(name, result, params, args)
#define TALMOR_CALL_LOADTIME(name, result, params, args)

#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY

}  // namespace host

// The one load-time import (ordinal 30005 of TALMOR). Imported directly, so its
// address is the host's function itself.
#if defined(_WIN32)
extern "C" __declspec(dllimport) void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#else
extern "C" void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers);
#endif
