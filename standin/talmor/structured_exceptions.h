// The host's side of structured exceptions raised in code it calls: a guarded
// call that a structured exception ends (as when the plug-in abandons a call
// the host made through one of its thunks) comes back as a C++ exception of the
// host's own, after the host's translator has seen the code.
#pragma once

#include <functional>

namespace talmor {

struct StructuredException {
  unsigned code;
};

// Runs f; a structured exception raised inside it is thrown as
// StructuredException once f's frames are left.
void guardedCall(const std::function<void()>& f);

}  // namespace talmor
