#include "plugin/register_hook.h"

#include "host/host_api.h"
#include "host/host_values.h"
#include "plugin/compatibility.h"
#include "plugin/export_command.h"

namespace merdal {
namespace {
host::TableDescriptor* hookedDescriptor = nullptr;
host::RegisterCommandHandler savedCommandHandler = nullptr;
}  // namespace

host::i32 SetRegisterHook(host::i32 install) {
  if (!install) {
    // Written back without looking at what the slot holds now.
    if (hookedDescriptor) {
      hookedDescriptor->commandHandler = savedCommandHandler;
      hookedDescriptor = nullptr;
    }
    return 0;
  }
  if (hookedDescriptor) return 0;  // never our own saved handler
  host::TableDescriptor* d = host::GetTableDescriptor(host::kDocumentTable);
  if (!d || d->recordSize != host::kDocumentRecordSize) {
    RecordSizeCheck& check = hookHeaderCheck();
    if (!check.tableName) {
      check.programSize = d ? d->recordSize : 0;
      check.tableName = host::kDocumentTableName;
      check.next = nullptr;
    }
    return AppendRecordSizeCheck(&check);
  }
  savedCommandHandler = d->commandHandler;
  d->commandHandler = &OnRegisterCommand;
  hookedDescriptor = d;
  return 0;
}

host::i32 MERDAL_STDCALL OnRegisterCommand(host::i32 event, host::u16 reg, host::i32 a3, host::i32 a4, host::i32 a5,
                                           host::TableDescriptor* table, host::i32 a7, host::i32 a8, host::i32 a9,
                                           host::u16 a10, host::i32 a11) {
  // No export inside an export: a command that arrives while one runs is
  // handed on at once, unchanged, and the running export goes on undisturbed.
  if (RegisterCommand::exportRunning()) return savedCommandHandler(event, reg, a3, a4, a5, table, a7, a8, a9, a10, a11);

  // The plug-in's own work; whatever happens in it, the host's handler gets
  // the command once, afterwards, and its result is the result. The export
  // object goes after the hand-on.
  RegisterCommand command;
  command.run(event, reg, table);
  host::RegisterCommandCall call{event, reg, a3, a4, a5, table, a7, a8, a9, a10, a11};
  return command.handOn(
      [](void* context) { return static_cast<const host::RegisterCommandCall*>(context)->passTo(savedCommandHandler); },
      &call);
}

}  // namespace merdal
