// The plug-in's handler in the command chain of table 44, the sales register.
#pragma once

#include "host/host_types.h"

namespace merdal {

// install != 0 puts the hook in, 0 takes it out. 0 when the hook is in (after
// install) or out (after removal), -1 when installation was refused.
host::i32 SetRegisterHook(host::i32 install);

// Every command of the register passes here first and is handed on unchanged.
host::i32 MERDAL_STDCALL OnRegisterCommand(host::i32 event, host::u16 reg, host::i32 a3, host::i32 a4, host::i32 a5,
                                           host::TableDescriptor* table, host::i32 a7, host::i32 a8, host::i32 a9,
                                           host::u16 a10, host::i32 a11);

}  // namespace merdal
