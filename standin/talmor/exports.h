// The stand-in's host services, declared from the one entry list: each has the
// list's name, convention and signature, so an implementation that differs
// from the interface does not compile.
#pragma once

#include "host/host_types.h"
#include "host/talmor_entry_macros.h"

#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_DECLARE_##kind(name, result, params)
#define TALMOR_DECLARE_STDCALL(name, result, params) extern "C" result MERDAL_STDCALL name params;
#define TALMOR_DECLARE_CDECL(name, result, params) extern "C" result MERDAL_CDECL name params;
// A variadic entry's last fixed parameter is the one va_start names, so it
// must have a type that default argument promotion leaves as it is. Each
// variadic entry says how it is declared here: as listed, or (ShowMessageF,
// whose flags are u16) with that parameter as the int it arrives as: every
// argument fills a 32-bit slot, a caller extends a narrower integer, and the
// definition reads the low 16 bits. A new variadic entry fails to compile
// until it is named below.
#define TALMOR_DECLARE_VARIADIC(name, result, params) TALMOR_VARIADIC_##name(name, result, params)
#define TALMOR_VARIADIC_AS_LISTED(name, result, params) extern "C" result MERDAL_CDECL name(TALMOR_STRIP(params), ...);
#define TALMOR_VARIADIC_RunDialog TALMOR_VARIADIC_AS_LISTED
#define TALMOR_VARIADIC_RunBuiltinDialog TALMOR_VARIADIC_AS_LISTED
#define TALMOR_VARIADIC_FilePrintf TALMOR_VARIADIC_AS_LISTED
#define TALMOR_VARIADIC_ShowMessageF(name, result, params) \
  extern "C" result MERDAL_CDECL name(str caption, str format, i32 flags, ...);
#define TALMOR_DECLARE_THISCALL(name, result, params) extern "C" result MERDAL_THISCALL name params;
#define TALMOR_DECLARE_HOSTSLOT(name, result, params) extern "C" result MERDAL_THISCALL name params;
#define TALMOR_DECLARE_LOADTIME(name, result, params) extern "C" result MERDAL_CDECL name params;
using host::i16, host::u16, host::i32, host::u32, host::f64, host::str, host::TableDescriptor;
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY

// The wrappers the stand-in exports in place of the fixed-argument services
// (standin/talmor/exported_entries.h).
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_ABANDONABLE_##kind(name, result, params)
#define TALMOR_ABANDONABLE_STDCALL(name, result, params) extern "C" result MERDAL_STDCALL Abandonable##name params;
#define TALMOR_ABANDONABLE_CDECL(name, result, params) extern "C" result MERDAL_CDECL Abandonable##name params;
#define TALMOR_ABANDONABLE_THISCALL(name, result, params) extern "C" result MERDAL_THISCALL Abandonable##name params;
#define TALMOR_ABANDONABLE_HOSTSLOT(name, result, params) extern "C" result MERDAL_THISCALL Abandonable##name params;
#define TALMOR_ABANDONABLE_VARIADIC(name, result, params)
#define TALMOR_ABANDONABLE_LOADTIME(name, result, params)
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
