// The export command, Ctrl+1 (event 231) in registers 805 and 811: the work the
// plug-in does before a register command is handed on.
#pragma once

#include <optional>

#include "export/document_list.h"
#include "host/host_types.h"

namespace merdal {

// One call of the register's command handler. The export object is made at
// entry, for every command, and destroyed by handOn, after the command was
// handed on. Nothing here throws.
class RegisterCommand {
 public:
  RegisterCommand();
  // The command's own work; the caller then hands the command on.
  void run(host::i32 event, host::u16 reg, host::TableDescriptor* table);
  // Hands the command on (call(context), the host's own handler) and then
  // destroys the export object; the handler's result. Under a frame of its
  // own: a host that gives up inside its handler gets the object's block and
  // host part back on its unwind.
  host::i32 handOn(host::i32 (*call)(void*), void* context);

  // true while run() is inside an export, its frames on the stack: a command
  // that arrives then (from inside one of its dialogs) is handed on at once,
  // without an object of its own. An export the host abandoned is not running.
  static bool exportRunning();

 private:
  std::optional<CZrobListeDokumentow> list_;
};

}  // namespace merdal
