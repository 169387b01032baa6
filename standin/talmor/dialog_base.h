// How the dialog engine reaches a dialog object through its callback values.
#pragma once

#include <cstdint>

#include "host/host_types.h"

namespace talmor {

// Calls the member bound by the callback object behind `value`; false when
// the value is no live callback.
bool callKeyCallback(std::intptr_t value, host::u16 key, host::u16 kind, host::i32& result);
bool callRowCallback(std::intptr_t value, host::i32 row, void*& result);

}  // namespace talmor
