// The plug-in's frames that the host may abandon, one logic on both targets:
// a registration on the thread's exception chain (support/exception_chain.h) whose
// handler does its owner's closing on the unwind pass only.
#include "platform/chain_head.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The registration first: the dispatcher hands its handler the
// registration's address, which is then the frame's.
struct AbandonFrame {
  chain::Registration registration;
  void (*onAbandoned)(void*);
  void* context;
};

// The search pass is the host's business: a catch further out takes the
// exception, or a handler resumes it, and then the frame goes on as if
// nothing had happened. Only the unwind pass leaves the frame for good:
// what its owner must put back is put back then, and the unwind goes on to
// the host's frame. The owner's closing may be entered again, when the host
// raises once more inside one of the services it calls.
int onFrameException(chain::RecordHead* record, void* establisher, void*, void*) {
  if (record->flags & (chain::kUnwinding | chain::kExitUnwind)) {
    auto* frame = static_cast<AbandonFrame*>(establisher);
    frame->onAbandoned(frame->context);
  }
  return chain::kContinueSearch;
}

}  // namespace

__attribute__((noinline)) void runAbandonable(void (*work)(void*), void (*onAbandoned)(void*), void* context) {
  AbandonFrame frame{{chain::head(), &onFrameException}, onAbandoned, context};
  chain::setHead(&frame.registration);
  work(context);
  chain::setHead(frame.registration.next);
}

// The chain alone tells a live frame from one the host gave up: a host that
// leaves the frames without unwinding them still takes them off the chain, or
// nothing of its own exceptions would work afterwards. Every registration is
// looked at, not only the head: the host's own frames (its dialog loop's)
// lie above the plug-in's while a command comes from inside a dialog. The
// walk is bounded.
bool abandonableRunning(void (*onAbandoned)(void*)) {
  const chain::Registration* r = chain::head();
  for (int n = 0; r && r != chain::kChainEnd && n < 4096; ++n, r = r->next)
    if (r->handler == &onFrameException && reinterpret_cast<const AbandonFrame*>(r)->onAbandoned == onAbandoned)
      return true;
  return false;
}

}  // namespace platform
