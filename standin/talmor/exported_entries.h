// The function the stand-in exports for each entry of the list: a wrapper of
// the entry's own signature that can give the call up as the host's error
// handling does (host_abandon.cpp), then calls the service; the variadic
// services, whose arguments no wrapper can pass on, check for themselves;
// the load-time import is the translator, exported as it is. Macros only:
// the Windows export list is made from this by the C preprocessor.
#pragma once

#define TALMOR_EXPORTED_STDCALL(name) Abandonable##name
#define TALMOR_EXPORTED_CDECL(name) Abandonable##name
#define TALMOR_EXPORTED_THISCALL(name) Abandonable##name
#define TALMOR_EXPORTED_HOSTSLOT(name) Abandonable##name
#define TALMOR_EXPORTED_VARIADIC(name) name
#define TALMOR_EXPORTED_LOADTIME(name) name
