// The Windows functions natively: procedure lookup in a module's ordinal
// export table, the message box, the per-thread translator and raising an
// exception to it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/exception_chain.h"
#include "standin/winapi/ordinal_export.h"
#include "standin/winapi/winapi_internal.h"

#define WINAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace winapi {
void watch(void*) {}  // the functions below are the process's own
}  // namespace winapi

namespace {
using Translator = void (*)(unsigned, void*);
thread_local Translator t_translator;
// The thread's exception chain, which Windows keeps at fs:0: the host's
// registrations and the plug-in's, innermost first.
thread_local exception_chain::Registration* t_chain = exception_chain::kChainEnd;
}  // namespace

// Exported under the name the plug-in's platform layer looks up
// (exception_chain::kNativeChainFunction).
WINAPI_EXPORT exception_chain::Registration** ExceptionChainHead() { return &t_chain; }

WINAPI_EXPORT void* GetProcAddress(void* module, const char* entry) {
  const auto value = reinterpret_cast<std::uintptr_t>(entry);
  if (value >= 0x10000) return dlsym(module, entry);
  auto* table = static_cast<winapi::OrdinalExport*>(dlsym(module, winapi::kOrdinalExportsSymbol));
  if (!table) return nullptr;
  ++winapi::watchState().lookups;
  for (; table->ordinal; ++table)
    if (table->ordinal == value) return table->address;
  return nullptr;
}

WINAPI_EXPORT int MessageBoxA(void*, const char* text, const char* caption, unsigned style) {
  return winapi::answerBox(text, caption, style);
}

WINAPI_EXPORT Translator _set_se_translator(Translator translator) {
  Translator before = t_translator;
  t_translator = translator;
  return before;
}

WINAPI_EXPORT void RaiseException(unsigned code, unsigned flags, unsigned, const void*) {
  if (t_translator) t_translator(code, nullptr);
  std::fprintf(stderr, "unhandled exception 0x%08X\n", code);
  std::abort();
}

namespace winapi {
void* currentSeTranslator() { return reinterpret_cast<void*>(t_translator); }
exception_chain::Registration** exceptionChain() { return &t_chain; }
}  // namespace winapi
