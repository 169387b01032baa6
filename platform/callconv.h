// Calling conventions of the host interface. On 32-bit x86 they are those of
// the Windows API; the native x86-64 build has the platform's one convention,
// so the macros vanish there.
#pragma once

#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER) && !defined(__clang__)
#define MERDAL_STDCALL __stdcall
#define MERDAL_CDECL __cdecl
#define MERDAL_THISCALL __thiscall
#else
#define MERDAL_STDCALL __attribute__((__stdcall__))
#define MERDAL_CDECL __attribute__((__cdecl__))
#define MERDAL_THISCALL __attribute__((__thiscall__))
#endif
#else
#define MERDAL_STDCALL
#define MERDAL_CDECL
#define MERDAL_THISCALL
#endif

#if defined(_WIN32)
#define MERDAL_EXPORT __declspec(dllexport)
#else
#define MERDAL_EXPORT __attribute__((visibility("default")))
#endif
