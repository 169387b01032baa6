#include "plugin/export_command.h"

namespace merdal {

void RunRegisterCommand(host::i32 event, host::u16 reg, host::TableDescriptor* table) {}

}  // namespace merdal
