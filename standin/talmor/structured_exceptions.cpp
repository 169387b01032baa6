#include "standin/talmor/structured_exceptions.h"

#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"

#if defined(_WIN32)
#include <windows.h>

namespace talmor {
namespace {

// The innermost guard on this thread. A structured exception is caught by a
// vectored handler, which jumps back to the guard's frame: the frames between
// are the plug-in's and the dispatcher's, which own nothing to unwind; the
// frame-based handler chain is put back as the guard found it.
struct Guard {
  void* jump[5];
  void* handlerChain;
  unsigned code;
  Guard* outer;
};
thread_local Guard* t_guard;

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  Guard* g = t_guard;
  if (!g) return EXCEPTION_CONTINUE_SEARCH;
  g->code = info->ExceptionRecord->ExceptionCode;
  TranslateSeException(g->code, info);
  __builtin_longjmp(g->jump, 1);
}

}  // namespace

void guardedCall(const std::function<void()>& f) {
  static const PVOID handler = AddVectoredExceptionHandler(1, &onException);
  (void)handler;
  Guard g{};
  g.outer = t_guard;
  g.handlerChain = reinterpret_cast<NT_TIB*>(NtCurrentTeb())->ExceptionList;
  if (__builtin_setjmp(g.jump)) {
    reinterpret_cast<NT_TIB*>(NtCurrentTeb())->ExceptionList = static_cast<EXCEPTION_REGISTRATION_RECORD*>(g.handlerChain);
    t_guard = g.outer;
    throw StructuredException{g.code};
  }
  t_guard = &g;
  try {
    f();
  } catch (...) {
    t_guard = g.outer;
    throw;
  }
  t_guard = g.outer;
}

}  // namespace talmor

#else

namespace talmor {
// Natively the host's translator throws at once (see TranslateSeException) and
// the exception unwinds the frames between.
void guardedCall(const std::function<void()>& f) { f(); }
}  // namespace talmor

#endif

// The host's translator: it keeps the code, and (natively, where the process's
// raise calls it) turns the exception into the host's own.
extern "C" void MERDAL_CDECL TranslateSeException(unsigned int code, void* exceptionPointers) {
  talmor::state().translatedExceptions.push_back(code);
#if !defined(_WIN32)
  throw talmor::StructuredException{code};
#endif
}
