// The host's side of structured exceptions raised in code it calls: a guarded
// call that a structured exception ends (as when the plug-in abandons a call
// the host made through one of its thunks) comes back as a C++ exception of the
// host's own, after the host's translator has seen the code.
#pragma once

#include <cstdint>
#include <functional>

#include "host/talmor_ordinals.h"

namespace talmor {

struct StructuredException {
  unsigned code;
};

// Runs f; a structured exception raised inside it is thrown as
// StructuredException once f's frames are left. The host's own exceptions
// (kHostExceptionCode, kHostNoticeCode) are not taken: they are for the
// host's catch further out.
void guardedCall(const std::function<void()>& f);

// The innermost guard of guardedCall, and putting it back: a catch of the
// host's that leaves guarded calls without returning through them puts back
// the guard it found.
void* innermostGuard();
void restoreInnermostGuard(void* guard);

// An entry's place in the list.
constexpr unsigned entryIndex(host::Ordinal entry) {
  unsigned i = 0;
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) \
  if (entry == host::Ordinal::name) return i;                   \
  ++i;
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
  return i;
}

inline constexpr unsigned kEntryCount = 0
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) +1
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
    ;

// The calls counted and the one to give up (abandonAt) or to raise a
// notice at that the host's catch resumes (noticeAt).
struct Abandonment {
  unsigned calls[kEntryCount] = {};
  unsigned entry = kEntryCount;  // the entry whose call is given up
  unsigned at = 0;               // the count of its calls at which it is
  bool notice = false;           // a notice the catch resumes, not a give-up
  // The give-up chosen to follow it (thenAbandonAt): its entry and how many
  // of its calls after the first give-up.
  unsigned thenEntry = kEntryCount;
  unsigned thenAt = 0;
  unsigned noticesResumed = 0;
};
extern Abandonment abandonment;

// Raises the host's own exception (or the notice) chosen, for
// catchHostException; the choice is used up, and the one to follow it
// (thenAbandonAt) chosen.
void giveUp();
// Raises the host's own exception. Never returns.
[[noreturn]] void raiseHostException();
// Whether the calling thread is inside catchHostException.
bool hostCatchRunning();

// Where a service may be given up (abandonAt): at its start. Inline, so a
// service costs a count and a comparison more.
template <host::Ordinal entry>
void abandonPoint() {
  constexpr unsigned index = entryIndex(entry);
  Abandonment& a = abandonment;
  if (++a.calls[index] == a.at && index == a.entry) giveUp();
}

// Runs a dialog under a registration of the host's own on the thread's
// exception chain, as a compiled host's dialog loop has one: when the host
// gives up from inside the dialog (a service the plug-in's callback calls,
// the callback's dispatch, a script's !GIVEUP), the dialog loop's own frames
// are left without their cleanup, and the registration's handler puts back
// what the host's dialog state would otherwise hold of them.
std::int16_t runDialogFrame(std::int16_t (*run)(void*), void* context);

// Forgets the calls counted and the call to give up.
void resetAbandonment();

}  // namespace talmor
