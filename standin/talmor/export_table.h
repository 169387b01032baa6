// TALMOR's ordinal export table in memory, for the native build: what a PE
// export directory gives a Windows loader, in the form the stand-in's
// procedure lookup reads (standin/winapi/ordinal_export.h).
#pragma once

#include "standin/talmor/control.h"
#include "standin/winapi/ordinal_export.h"

namespace talmor {
using winapi::OrdinalExport;
}  // namespace talmor

extern "C" TALMOR_API talmor::OrdinalExport OrdinalExports[];
