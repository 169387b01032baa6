// The host giving up a command from inside one of its services, as a host's
// error handling does: it turns a fault into an exception of its own, which
// its command loop catches, outside the plug-in. The services are exported
// through wrappers (exported_entries.h) that count each call and, at the call
// chosen, raise before the service runs.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "standin/talmor/control.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/structured_exceptions.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csetjmp>
#endif

namespace talmor {
namespace {

// kEntryCount for an ordinal the list lacks.
unsigned indexOf(unsigned ordinal) { return entryIndex(static_cast<host::Ordinal>(ordinal)); }

#if defined(_WIN32)
void raiseHostException() { RaiseException(kHostExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr); }
#else
std::vector<std::jmp_buf*> catches;
[[noreturn]] void raiseHostException() {
  if (catches.empty()) {
    std::fputs("stand-in host: a service was given up outside catchHostException\n", stderr);
    std::abort();
  }
  std::longjmp(*catches.back(), 1);
}
#endif

}  // namespace

Abandonment abandonment;

void giveUp() {
  abandonment.entry = kEntryCount;
  raiseHostException();
}

InsidePluginDialog::InsidePluginDialog() { ++abandonment.insideDialog; }
InsidePluginDialog::~InsidePluginDialog() { --abandonment.insideDialog; }

void resetAbandonment() { abandonment = Abandonment{}; }

void abandonAt(unsigned ordinal, unsigned n) {
  const unsigned i = indexOf(ordinal);
  if (i == kEntryCount || n == 0) {
    abandonment.entry = kEntryCount;
    return;
  }
  abandonment.entry = i;
  abandonment.at = abandonment.calls[i] + n;
}

unsigned hostCalls(unsigned ordinal) {
  const unsigned i = indexOf(ordinal);
  return i == kEntryCount ? 0 : abandonment.calls[i];
}

#if defined(_WIN32)

#if !defined(__i386__)
#error "the stand-in's Windows build is 32-bit x86 (the host's)"
#endif

namespace {

// A registration on the thread's structured-exception chain (fs:0), then the
// catch's own state. The system hands the handler the registration's address.
struct HostCatch {
  struct Registration {
    Registration* next;
    EXCEPTION_DISPOSITION(__cdecl* handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
  } registration;
  void* jump[5];
  unsigned code;
  bool unwind;
};

HostCatch::Registration* chainHead() {
  HostCatch::Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void setChainHead(HostCatch::Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// The host's own exception is taken on the search pass: every frame inside
// the catch is unwound (their handlers called with EXCEPTION_UNWINDING and
// taken off the chain), then the catch resumes where it began, where the
// chain is cut back to what it was outside the catch (which alone takes the
// frames off when they are not unwound). Any other exception goes on to the
// handlers further out.
EXCEPTION_DISPOSITION __cdecl onHostCatch(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (record->ExceptionCode != kHostExceptionCode) return ExceptionContinueSearch;
  auto* c = static_cast<HostCatch*>(establisher);
  c->code = record->ExceptionCode;
  if (c->unwind) RtlUnwind(&c->registration, nullptr, record, nullptr);
  __builtin_longjmp(c->jump, 1);
}

void callFunction(const void* f) { (*static_cast<const std::function<void()>*>(f))(); }

// Kept apart from every C++ frame with cleanups: the jump back lands here.
__attribute__((noinline)) bool runCaught(HostCatch* c, void (*fn)(const void*), const void* arg) {
  c->registration = {chainHead(), &onHostCatch};
  if (__builtin_setjmp(c->jump)) {
    setChainHead(c->registration.next);
    return true;
  }
  setChainHead(&c->registration);
  fn(arg);
  setChainHead(c->registration.next);
  return false;
}

}  // namespace

std::optional<unsigned> catchHostException(const std::function<void()>& f, bool unwind) {
  HostCatch c{};
  c.unwind = unwind;
  if (runCaught(&c, &callFunction, &f)) return c.code;
  return std::nullopt;
}

#else

std::optional<unsigned> catchHostException(const std::function<void()>& f, bool) {
  std::jmp_buf here;
  catches.push_back(&here);
  if (setjmp(here)) {
    catches.pop_back();
    return kHostExceptionCode;
  }
  f();
  catches.pop_back();
  return std::nullopt;
}

#endif

}  // namespace talmor

// The wrappers: the call counted, maybe given up, then the service.
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) TALMOR_WRAPPER_##kind(name, result, params, args)
#define TALMOR_WRAPPER(convention, name, result, params, args) \
  extern "C" result convention Abandonable##name params {      \
    talmor::abandonPoint<host::Ordinal::name>();               \
    return name args;                                          \
  }
#define TALMOR_WRAPPER_STDCALL(name, result, params, args) TALMOR_WRAPPER(MERDAL_STDCALL, name, result, params, args)
#define TALMOR_WRAPPER_CDECL(name, result, params, args) TALMOR_WRAPPER(MERDAL_CDECL, name, result, params, args)
#define TALMOR_WRAPPER_THISCALL(name, result, params, args) TALMOR_WRAPPER(MERDAL_THISCALL, name, result, params, args)
#define TALMOR_WRAPPER_HOSTSLOT(name, result, params, args) TALMOR_WRAPPER(MERDAL_THISCALL, name, result, params, args)
#define TALMOR_WRAPPER_VARIADIC(name, result, params, args)
#define TALMOR_WRAPPER_LOADTIME(name, result, params, args)
using host::i16, host::u16, host::i32, host::u32, host::f64, host::str, host::TableDescriptor;
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
