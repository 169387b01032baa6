// The two rules that tie the export to a register, each stated here only: the
// registers whose Ctrl+1 sends documents in a file, and how register 811's
// documents differ from the others'.
#pragma once

#include "host/host_values.h"

namespace merdal {

// Ctrl+1 sends documents in a file in the sales registers 805 and 811; in any
// other register it is handed on.
constexpr bool isExportRegister(host::u16 reg) { return reg == host::kRegister805 || reg == host::kRegister811; }

// Register 811 numbers its documents from vNumber and marks their lines V;
// every other register numbers from dNumber and marks its lines D.
constexpr bool numbersFromVNumber(host::u16 reg) { return reg == host::kRegister811; }

}  // namespace merdal
