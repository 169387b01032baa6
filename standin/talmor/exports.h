// The stand-in's host services, declared from the one entry list: each has the
// list's name, convention and signature, so an implementation that differs
// from the interface does not compile.
#pragma once

#include "host/host_types.h"
#include "host/talmor_entry_macros.h"

#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_DECLARE_##kind(name, result, params)
#define TALMOR_DECLARE_STDCALL(name, result, params) extern "C" result MERDAL_STDCALL name params;
#define TALMOR_DECLARE_CDECL(name, result, params) extern "C" result MERDAL_CDECL name params;
#define TALMOR_DECLARE_VARIADIC(name, result, params) extern "C" result MERDAL_CDECL name(TALMOR_STRIP(params), ...);
#define TALMOR_DECLARE_THISCALL(name, result, params) extern "C" result MERDAL_THISCALL name params;
#define TALMOR_DECLARE_HOSTSLOT(name, result, params) extern "C" result MERDAL_THISCALL name params;
#define TALMOR_DECLARE_LOADTIME(name, result, params) extern "C" result MERDAL_CDECL name params;
using host::i16, host::u16, host::i32, host::u32, host::f64, host::str, host::TableDescriptor;
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
