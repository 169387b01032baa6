// The export command, Ctrl+1 (event 231) in registers 805 and 811: the work the
// plug-in does before a register command is handed on.
#pragma once

#include "host/host_types.h"

namespace merdal {

inline constexpr host::i32 kExportEvent = 231;

// Runs the command's own work; never throws. The caller hands the command on.
void RunRegisterCommand(host::i32 event, host::u16 reg, host::TableDescriptor* table);

}  // namespace merdal
