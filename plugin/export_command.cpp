#include "plugin/export_command.h"

#include <cstring>

#include "export/document_list.h"
#include "export/export_registers.h"
#include "export/export_writer.h"
#include "export/records.h"
#include "host/host_api.h"
#include "host/host_values.h"
#include "plugin/compatibility.h"
#include "support/messages.h"

namespace merdal {
namespace {

// The commanded table's current record as it was when the command arrived,
// put back when the run ends, on every path: the export's scans move it.
class SavedRecord {
 public:
  explicit SavedRecord(host::TableDescriptor* table) : table_(table) {
    std::memcpy(bytes_, table_->currentRecord, sizeof bytes_);
  }
  SavedRecord(const SavedRecord&) = delete;
  SavedRecord& operator=(const SavedRecord&) = delete;
  ~SavedRecord() {
    if (table_->currentRecord) std::memcpy(table_->currentRecord, bytes_, sizeof bytes_);
  }

 private:
  host::TableDescriptor* table_;
  unsigned char bytes_[doc::kSize];
};

// Set while an export runs. Its dialogs are modal inside the command handler,
// and a host may deliver a register command from inside its dialog loop.
bool exportInProgress = false;

void runExport(CZrobListeDokumentow& list, host::u16 reg, host::TableDescriptor* table) {
  host::TableDescriptor* items = host::GetTableDescriptor(host::kItemTable);
  if (!items) {
    host::ShowMessageF(messages::kErrorCaption, messages::kDiskErrorAtCommand, host::kPlainMessageFlags,
                       messages::kPluginName);
    return;
  }
  host::SetTableOption(items, host::kItemTableOption);
  if (!table || !table->currentRecord) return;  // no record to protect: the scans would move it for good

  const SavedRecord saved(table);
  if (list.AskExportOptions() != 0) return;
  if (list.BuildList(reg) != 0) return;
  if (list.SelectDocuments() != 0) return;
  ExportDocuments(list, reg);  // a failed export ends the same way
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
  // An abandoned host call (or any other exception) ends the run as a stop,
  // after the record was put back by unwinding. Nothing leaves for the host.
  exportInProgress = true;
  try {
    runExport(*list_, reg, table);
  } catch (...) {
  }
  exportInProgress = false;
}

bool RegisterCommand::exportRunning() { return exportInProgress; }

}  // namespace merdal
