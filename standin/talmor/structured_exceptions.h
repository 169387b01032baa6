// The host's side of structured exceptions raised in code it calls: a guarded
// call that a structured exception ends (as when the plug-in abandons a call
// the host made through one of its thunks) comes back as a C++ exception of the
// host's own, after the host's translator has seen the code.
#pragma once

#include <functional>

#include "host/talmor_ordinals.h"

namespace talmor {

struct StructuredException {
  unsigned code;
};

// Runs f; a structured exception raised inside it is thrown as
// StructuredException once f's frames are left.
void guardedCall(const std::function<void()>& f);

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

// The calls counted and the one to give up (abandonAt).
struct Abandonment {
  unsigned calls[kEntryCount] = {};
  unsigned entry = kEntryCount;  // the entry whose call is given up
  unsigned at = 0;               // the count of its calls at which it is
  unsigned insideDialog = 0;
};
extern Abandonment abandonment;

// Raises the host's own exception, for catchHostException.
void giveUp();

// Where a service may be given up (abandonAt): at its start. Inline, so a
// service costs a count and a comparison more.
template <host::Ordinal entry>
void abandonPoint() {
  constexpr unsigned index = entryIndex(entry);
  Abandonment& a = abandonment;
  if (a.insideDialog) return;
  if (++a.calls[index] == a.at && index == a.entry) giveUp();
}

// Held while one of the plug-in's dialogs runs: no service is given up then.
struct InsidePluginDialog {
  InsidePluginDialog();
  ~InsidePluginDialog();
  InsidePluginDialog(const InsidePluginDialog&) = delete;
  InsidePluginDialog& operator=(const InsidePluginDialog&) = delete;
};

// Forgets the calls counted and the call to give up.
void resetAbandonment();

}  // namespace talmor
