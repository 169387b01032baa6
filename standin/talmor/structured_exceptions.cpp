#include "standin/talmor/structured_exceptions.h"

#include "standin/talmor/control.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"

#if defined(_WIN32)
#include <windows.h>

#if !defined(__i386__)
#error "the stand-in's Windows build is 32-bit x86 (the host's)"
#endif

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

// The head of the thread's frame-based handler chain: the first word of the
// thread's information block, at fs:0 on x86. Read with the segment prefix
// itself, as the block is no object the compiler can see.
void* handlerChain() {
  void* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void setHandlerChain(void* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

LONG CALLBACK onException(EXCEPTION_POINTERS* info) {
  Guard* g = t_guard;
  if (!g) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code == kHostExceptionCode || code == kHostNoticeCode) return EXCEPTION_CONTINUE_SEARCH;
  t_guard = g->outer;
  g->code = info->ExceptionRecord->ExceptionCode;
  TranslateSeException(g->code, info);
  __builtin_longjmp(g->jump, 1);
}

// Kept apart from every C++ frame with cleanups: the jump back lands here.
__attribute__((noinline)) unsigned runGuarded(Guard* g, void (*fn)(const void*), const void* arg) {
  g->handlerChain = handlerChain();
  if (__builtin_setjmp(g->jump)) {
    setHandlerChain(g->handlerChain);
    return g->code ? g->code : 1;
  }
  t_guard = g;
  fn(arg);
  return 0;
}

void callFunction(const void* f) { (*static_cast<const std::function<void()>*>(f))(); }

}  // namespace

void guardedCall(const std::function<void()>& f) {
  static const PVOID handler = AddVectoredExceptionHandler(1, &onException);
  (void)handler;
  Guard g{};
  g.outer = t_guard;
  struct Restore {
    Guard* outer;
    ~Restore() { t_guard = outer; }
  } restore{g.outer};
  if (const unsigned code = runGuarded(&g, &callFunction, &f)) throw StructuredException{code};
}

void* innermostGuard() { return t_guard; }
void restoreInnermostGuard(void* guard) { t_guard = static_cast<Guard*>(guard); }

}  // namespace talmor

#else

namespace talmor {
// Natively the host's translator throws at once (see TranslateSeException) and
// the exception unwinds the frames between.
void guardedCall(const std::function<void()>& f) { f(); }
void* innermostGuard() { return nullptr; }
void restoreInnermostGuard(void*) {}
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
