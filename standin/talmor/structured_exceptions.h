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

// Counts a call of the entry at `index`, and gives it up when it is the one
// abandonAt chose.
void countCall(unsigned index);

// Where a service may be given up (abandonAt): at its start.
template <host::Ordinal entry>
void abandonPoint() {
  constexpr unsigned index = entryIndex(entry);
  countCall(index);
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
