#include "plugin/export_command.h"

#include <cstring>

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

// One export, as its frame holds it. The host may abandon the export from
// inside one of its services (its error handling turns a fault into an
// exception of its own, caught in its command loop): then none of the
// export's C++ unwinding runs, and the frame's unwind handler does what must
// not be lost.
struct ExportRun {
  CZrobListeDokumentow& list;
  host::u16 reg;
  host::TableDescriptor* table;
  SavedRecord* saved = nullptr;
};

void runExport(ExportRun& run) {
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
    runExport(*static_cast<ExportRun*>(context));
  } catch (...) {
  }
}

// The host is unwinding over the export: the record goes back as the command
// found it, the file and the list block to the host. The export no longer counts as
// running once its frame is off the stack; the command is not handed on from
// here, the host having given it up.
void onExportAbandoned(void* context) {
  ExportRun& run = *static_cast<ExportRun*>(context);
  if (run.saved) {
    run.saved->putBack();
    run.saved = nullptr;
  }
  run.list.abandonedByHost();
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
  ExportRun running{*list_, reg, table};
  platform::runAbandonable(&runExportFrame, &onExportAbandoned, &running);
}

// A command that a host delivers from inside the export's dialogs arrives
// while the export's frame is on the stack. One that comes after the host
// abandoned an export does not: that export no longer runs.
bool RegisterCommand::exportRunning() { return platform::abandonableRunning(); }

}  // namespace merdal
