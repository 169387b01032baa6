// An ordinal export table in memory: what a PE export directory gives a
// Windows loader, for the native build.
#pragma once

#include "standin/talmor/control.h"

namespace talmor {

struct OrdinalExport {
  unsigned ordinal;  // 0 ends the table
  void* address;     // null: the entry is missing
};

}  // namespace talmor

extern "C" TALMOR_API talmor::OrdinalExport OrdinalExports[];
