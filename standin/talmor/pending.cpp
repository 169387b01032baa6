// Services whose stand-in implementation is still to come answer as a host
// without them would: nothing found, nothing done.
#include <cstring>

#include "standin/talmor/exports.h"

using namespace host;

extern "C" void MERDAL_STDCALL PrepareRegisterKey(u16, TableDescriptor**, void* key, i32) { std::memset(key, 0, 264); }
extern "C" u16 MERDAL_STDCALL GetItemRegister(u16 reg) { return reg; }
extern "C" i32 MERDAL_STDCALL ScanBegin(void*, TableDescriptor*, u16, void*, i32, i32) { return 0; }
extern "C" i32 MERDAL_STDCALL ScanNext(void*) { return 0; }
extern "C" void MERDAL_STDCALL ScanEnd(void*) {}
extern "C" i16 MERDAL_CDECL RunDialog(const void*, u16, void*, ...) { return 0; }
extern "C" i16* MERDAL_STDCALL DialogControlData(u16) { return nullptr; }
extern "C" void MERDAL_STDCALL DialogRefresh(i32, i32, i32) {}
extern "C" i32 MERDAL_STDCALL ParseDate(str, i16*, i16*, i16*, i32) { return 0; }
extern "C" i32 MERDAL_STDCALL CompareDates(str, str) { return 0; }
extern "C" void MERDAL_STDCALL FormatDate(char* d, str) { d[0] = 0; }
extern "C" void MERDAL_STDCALL ConvertCodePage(char* d, str s, i32, i32) { if (d != s) std::strcpy(d, s); }
extern "C" f64 MERDAL_STDCALL GrossFromNet(i32, i16, f64 net) { return net; }
extern "C" f64 MERDAL_STDCALL RoundAmount(f64 a, i32) { return a; }
extern "C" void MERDAL_STDCALL FormatVatRate(char* d, i16) { d[0] = 0; }
extern "C" void MERDAL_STDCALL NormalizeForSearch(char*) {}
