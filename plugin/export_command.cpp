#include "plugin/export_command.h"

#include <cstring>
#include <optional>

#include "export/document_list.h"
#include "export/export_registers.h"
#include "export/export_writer.h"
#include "export/records.h"
#include "host/host_api.h"
#include "host/host_values.h"
#include "platform/platform.h"
#include "plugin/compatibility.h"
#include "support/messages.h"

namespace merdal {
namespace {

// The commanded table's current record as it was when the command arrived,
// put back when the run ends, on every path: the export's scans move it. While
// it is held, `registered` points at it, for the host's unwind to find.
class SavedRecord {
 public:
  SavedRecord(host::TableDescriptor* table, SavedRecord*& registered) : table_(table), registered_(registered) {
    std::memcpy(bytes_, table_->currentRecord, sizeof bytes_);
    registered_ = this;
  }
  SavedRecord(const SavedRecord&) = delete;
  SavedRecord& operator=(const SavedRecord&) = delete;
  ~SavedRecord() {
    registered_ = nullptr;
    putBack();
  }
  void putBack() const {
    if (table_->currentRecord) std::memcpy(table_->currentRecord, bytes_, sizeof bytes_);
  }

 private:
  host::TableDescriptor* table_;
  SavedRecord*& registered_;
  unsigned char bytes_[doc::kSize];
};

// One command, as its frames hold it. The host may abandon the command from
// inside one of its services (its error handling turns a fault into an
// exception of its own, caught in its command loop): then none of the
// command's C++ unwinding runs, and the frame's unwind handler does what must
// not be lost.
struct CommandRun {
  CZrobListeDokumentow& list;
  host::u16 reg = 0;
  host::TableDescriptor* table = nullptr;
  SavedRecord* saved = nullptr;
};

void runExport(CommandRun& run) {
  host::TableDescriptor* items = host::GetTableDescriptor(host::kItemTable);
  if (!items) {
    host::show(messages::kDiskErrorAtCommand, messages::kPluginName);
    return;
  }
  host::SetTableOption(items, host::kItemTableOption);
  if (!run.table || !run.table->currentRecord) return;  // no record to protect: the scans would move it for good

  const SavedRecord saved(run.table, run.saved);
  if (run.list.AskExportOptions() != 0) return;
  if (run.list.BuildList(run.reg) != 0) return;
  if (run.list.SelectDocuments() != 0) return;
  ExportDocuments(run.list, run.reg);  // a failed export ends the same way
}

// An abandoned host call of the plug-in's (or any other exception) ends the
// run as a stop, after the record was put back by unwinding. Nothing leaves
// for the host.
void runExportFrame(void* context) {
  try {
    runExport(*static_cast<CommandRun*>(context));
  } catch (...) {
  }
}

void closeAbandoned(void* context);

// The closings, in the order the command's own way out takes them: the
// scans, the callback objects, the record as the command found it, the file,
// the list block and the object. Each is taken off before the host is asked
// to close it; they run under a frame of their own, so that when the host
// gives up once more inside one of them, its unwind does the rest.
void runClosings(void* context) {
  CommandRun& run = *static_cast<CommandRun*>(context);
  run.list.endOpenScans();
  run.list.destroyOpenCallbacks();
  if (SavedRecord* saved = run.saved) {
    run.saved = nullptr;
    saved->putBack();
  }
  run.list.abandonedByHost();
}

void closeAbandoned(void* context) { platform::runAbandonable(&runClosings, &closeAbandoned, context); }

// The host is unwinding over the export. The export no longer counts as
// running once its frame is off the chain; the command is not handed on from
// here, the host having given it up.
void onExportAbandoned(void* context) { closeAbandoned(context); }

struct HandOn {
  CommandRun& run;
  std::optional<CZrobListeDokumentow>& list;
  host::i32 (*call)(void*);
  void* context;
  host::i32 result = 0;
};

// The host is unwinding over its own handler, to which the command was
// handed on, or over the object's destruction after it: the export object
// still holds the list block and its host part.
void onHandOnAbandoned(void* context) { closeAbandoned(&static_cast<HandOn*>(context)->run); }

void runHandOn(void* context) {
  HandOn& h = *static_cast<HandOn*>(context);
  h.result = h.call(h.context);
  h.list.reset();  // after the hand-on, as the command's own way out has it
}

}  // namespace

RegisterCommand::RegisterCommand() {
  try {
    list_.emplace();
  } catch (...) {
    // The host could not make the dialog object: the command is only handed on.
  }
}

void RegisterCommand::run(host::i32 event, host::u16 reg, host::TableDescriptor* table) {
  if (!list_ || event != host::kCtrl1Event || !isExportRegister(reg)) return;
  CommandRun running{*list_, reg, table};
  platform::runAbandonable(&runExportFrame, &onExportAbandoned, &running);
}

host::i32 RegisterCommand::handOn(host::i32 (*call)(void*), void* context) {
  if (!list_) return call(context);
  CommandRun running{*list_};
  HandOn h{running, list_, call, context};
  platform::runAbandonable(&runHandOn, &onHandOnAbandoned, &h);
  return h.result;
}

// A command that a host delivers from inside the export's dialogs arrives
// while the export's frame is on the chain. One that comes after the host
// abandoned an export does not: that export no longer runs.
bool RegisterCommand::exportRunning() { return platform::abandonableRunning(&onExportAbandoned); }

}  // namespace merdal
