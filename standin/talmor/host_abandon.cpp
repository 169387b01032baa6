// The host giving up a command from inside one of its services, as a host's
// error handling does: it turns a fault into an exception of its own, which
// its command loop catches, outside the plug-in. The services are exported
// through wrappers (exported_entries.h) that count each call and, at the call
// chosen, raise before the service runs.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "support/exception_chain.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/structured_exceptions.h"

#if defined(_WIN32)
#include <windows.h>
#if !defined(__i386__)
#error "the stand-in's Windows build is 32-bit x86 (the host's)"
#endif
#else
#include "standin/winapi/winapi.h"
#endif

namespace talmor {
namespace chain = exception_chain;
namespace {

// kEntryCount for an ordinal the list lacks.
unsigned indexOf(unsigned ordinal) { return entryIndex(static_cast<host::Ordinal>(ordinal)); }

#if defined(_WIN32)

// The chain's head is the first word of the thread's information block (fs:0).
chain::Registration* chainHead() {
  chain::Registration* head;
  asm volatile("movl %%fs:0, %0" : "=r"(head));
  return head;
}
void setChainHead(chain::Registration* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

void raise(unsigned code, bool continuable) {
  RaiseException(code, continuable ? 0 : EXCEPTION_NONCONTINUABLE, 0, nullptr);
}
void unwindTo(chain::Registration* target, chain::RecordHead* record) {
  RtlUnwind(target, nullptr, reinterpret_cast<EXCEPTION_RECORD*>(record), nullptr);
}

// The system keeps its own unwind's state.
const void* unwindState() { return nullptr; }
void restoreUnwindState(const void*) {}

#else

// Natively the host keeps the chain itself, one head a thread, where the
// process's Windows functions keep it (winapi::exceptionChain), and walks it
// as the Windows dispatcher does.
chain::Registration* chainHead() { return *winapi::exceptionChain(); }
void setChainHead(chain::Registration* head) { *winapi::exceptionChain() = head; }

// The search pass: every registration from the head out, until a handler
// resumes the exception (one that may be continued) or takes it, which it
// does by jumping to its catch and never returns here.
void raise(unsigned code, bool continuable) {
  chain::RecordHead record{code, continuable ? 0u : chain::kNonContinuable};
  for (chain::Registration* r = chainHead(); r && r != chain::kChainEnd; r = r->next) {
    if (r->handler(&record, r, nullptr, nullptr) != chain::kContinueExecution) continue;
    if (continuable) return;
    std::fputs("stand-in host: a handler resumed an exception that cannot be continued\n", stderr);
    std::abort();
  }
  std::fprintf(stderr, "stand-in host: exception 0x%08X raised with no catch of the host's\n", code);
  std::abort();
}

// The registrations whose handlers an unwind is calling, innermost first.
struct Unwinding {
  const chain::Registration* frame;
  const Unwinding* outer;
};
const Unwinding* unwinding;

bool beingUnwound(const chain::Registration* r) {
  for (const Unwinding* u = unwinding; u; u = u->outer)
    if (u->frame == r) return true;
  return false;
}

// The unwind pass: every registration inside `target`, innermost first, its
// handler called with the unwinding flag and then taken off the chain, as
// the system's unwind does. A registration whose handler an earlier unwind
// is calling (the host raised again inside it) is taken off without being
// called again: the system's unwind treats it so (a collided unwind).
void unwindTo(chain::Registration* target, chain::RecordHead* record) {
  chain::RecordHead flagged{record->code, record->flags | chain::kUnwinding};
  for (chain::Registration* r = chainHead(); r && r != target && r != chain::kChainEnd; r = chainHead()) {
    if (!beingUnwound(r)) {
      const Unwinding here{r, unwinding};
      unwinding = &here;
      r->handler(&flagged, r, nullptr, nullptr);
      unwinding = here.outer;
    }
    setChainHead(r->next);
  }
}

const void* unwindState() { return unwinding; }
void restoreUnwindState(const void* state) { unwinding = static_cast<const Unwinding*>(state); }

#endif

// The host's catch: a registration on the chain, then the catch's own state.
// The dispatcher hands the handler the registration's address.
struct HostCatch {
  chain::Registration registration;
#if defined(_WIN32)
  void* jump[5];
#else
  std::jmp_buf jump;
#endif
  unsigned code;
  bool unwind;
};

[[noreturn]] void jumpBack(HostCatch* c) {
#if defined(_WIN32)
  __builtin_longjmp(c->jump, 1);
#else
  std::longjmp(c->jump, 1);
#endif
}

// The host's own exception is taken on the search pass: every registration
// inside the catch is unwound (their handlers called with the unwinding flag
// and taken off the chain), then the catch resumes where it began, where the
// chain is cut back to what it was outside the catch (which alone takes the
// registrations off when they are not unwound). The host's notice is resumed
// where it was raised. Any other exception goes on to the handlers further
// out.
int onHostCatch(chain::RecordHead* record, void* establisher, void*, void*) {
  if (record->flags & (chain::kUnwinding | chain::kExitUnwind)) return chain::kContinueSearch;
  if (record->code == kHostNoticeCode && !(record->flags & chain::kNonContinuable)) {
    ++abandonment.noticesResumed;
    return chain::kContinueExecution;
  }
  if (record->code != kHostExceptionCode) return chain::kContinueSearch;
  auto* c = static_cast<HostCatch*>(establisher);
  c->code = record->code;
  if (c->unwind) unwindTo(&c->registration, record);
  jumpBack(c);
}

void callFunction(const void* f) { (*static_cast<const std::function<void()>*>(f))(); }

// Kept apart from every C++ frame with cleanups: the jump back lands here.
__attribute__((noinline)) bool runCaught(HostCatch* c, void (*fn)(const void*), const void* arg) {
  c->registration = {chainHead(), &onHostCatch};
#if defined(_WIN32)
  if (__builtin_setjmp(c->jump)) {
#else
  if (setjmp(c->jump)) {
#endif
    setChainHead(c->registration.next);
    return true;
  }
  setChainHead(&c->registration);
  fn(arg);
  setChainHead(c->registration.next);
  return false;
}

// The dialog loop's registration: what the host's dialog state must get back
// when the loop's frames are left by an unwind.
struct DialogFrame {
  chain::Registration registration;
  const void* outerRun;
};

int onDialogFrame(chain::RecordHead* record, void* establisher, void*, void*) {
  if (record->flags & (chain::kUnwinding | chain::kExitUnwind))
    dialogs::restoreActiveRun(static_cast<DialogFrame*>(establisher)->outerRun);
  return chain::kContinueSearch;
}

}  // namespace

Abandonment abandonment;

[[noreturn]] void raiseHostException() {
  raise(kHostExceptionCode, false);
  std::abort();  // not continuable: no handler resumes it
}

void giveUp() {
  Abandonment& a = abandonment;
  const bool notice = a.notice;
  a.entry = kEntryCount;
  a.notice = false;
  if (a.thenEntry != kEntryCount) {
    a.entry = a.thenEntry;
    a.at = a.calls[a.thenEntry] + a.thenAt;
    a.thenEntry = kEntryCount;
  }
  if (notice) {
    raise(kHostNoticeCode, true);
    return;
  }
  raiseHostException();
}

void resetAbandonment() { abandonment = Abandonment{}; }

__attribute__((noinline)) std::int16_t runDialogFrame(std::int16_t (*run)(void*), void* context) {
  DialogFrame frame{{chainHead(), &onDialogFrame}, dialogs::activeRun()};
  setChainHead(&frame.registration);
  const std::int16_t code = run(context);
  setChainHead(frame.registration.next);
  return code;
}

namespace {
void choose(unsigned ordinal, unsigned n, bool notice) {
  const unsigned i = indexOf(ordinal);
  abandonment.thenEntry = kEntryCount;
  if (i == kEntryCount || n == 0) {
    abandonment.entry = kEntryCount;
    return;
  }
  abandonment.entry = i;
  abandonment.at = abandonment.calls[i] + n;
  abandonment.notice = notice;
}
}  // namespace

void abandonAt(unsigned ordinal, unsigned n) { choose(ordinal, n, false); }
void noticeAt(unsigned ordinal, unsigned n) { choose(ordinal, n, true); }

void thenAbandonAt(unsigned ordinal, unsigned n) {
  const unsigned i = indexOf(ordinal);
  abandonment.thenEntry = n == 0 ? kEntryCount : i;
  abandonment.thenAt = n;
}

unsigned noticesResumed() { return abandonment.noticesResumed; }

unsigned hostCalls(unsigned ordinal) {
  const unsigned i = indexOf(ordinal);
  return i == kEntryCount ? 0 : abandonment.calls[i];
}

namespace {
unsigned catchesRunning;
}

bool hostCatchRunning() { return catchesRunning != 0; }

std::optional<unsigned> catchHostException(const std::function<void()>& f, bool unwind) {
  HostCatch c{};
  c.unwind = unwind;
  // The guarded calls and the dialog runs that the jump back leaves get
  // back what they held.
  void* const guard = innermostGuard();
  const void* const run = dialogs::activeRun();
  const void* const unwound = unwindState();
  ++catchesRunning;
  const bool caught = runCaught(&c, &callFunction, &f);
  --catchesRunning;
  if (!caught) return std::nullopt;
  restoreInnermostGuard(guard);
  dialogs::restoreActiveRun(run);
  restoreUnwindState(unwound);
  return c.code;
}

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
