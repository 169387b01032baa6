// The calling thread's exception chain (support/exception_chain.h) as the
// platform layer reaches it: the head, and setting it.
#pragma once

#include "support/exception_chain.h"

namespace platform::chain {

using namespace exception_chain;

Registration* head();
void setHead(Registration* head);

}  // namespace platform::chain
