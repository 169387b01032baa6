#include "plugin/compatibility.h"

#include <cstdio>
#include <cstring>

#include "host/host_api.h"
#include "host/host_values.h"
#include "plugin/description.h"
#include "plugin/module_state.h"
#include "support/bounded_text.h"
#include "support/format_check.h"
#include "support/messages.h"

namespace merdal {
namespace {

// Sizes the plug-in is built for; the rest is filled at first use.
RecordSizeCheck gateHeader{host::kDocumentRecordSize, 0, nullptr, nullptr};
RecordSizeCheck gateItem{host::kItemRecordSize, 0, nullptr, nullptr};
RecordSizeCheck hookHeader{host::kDocumentRecordSize, 0, nullptr, nullptr};

RecordSizeCheck* recordSizeMismatches = nullptr;

void fillOnce(RecordSizeCheck& node, const host::TableDescriptor* d, const char* name) {
  if (node.tableName) return;
  node.programSize = d ? d->recordSize : 0;
  node.tableName = name;
  node.next = nullptr;
}

}  // namespace

RecordSizeCheck& hookHeaderCheck() { return hookHeader; }

std::int32_t AppendRecordSizeCheck(RecordSizeCheck* node) {
  if (!recordSizeMismatches) {
    recordSizeMismatches = node;
    return -1;
  }
  RecordSizeCheck* last = recordSizeMismatches;
  for (;;) {
    if (last == node) return -1;
    if (!last->next) break;
    last = last->next;
  }
  last->next = node;
  return -1;
}

std::int32_t AddIfSizesDiffer(RecordSizeCheck* node) {
  return node->pluginSize == node->programSize ? 0 : AppendRecordSizeCheck(node);
}

std::int32_t CountRecordSizeMismatches() {
  std::int32_t n = 0;
  for (const RecordSizeCheck* p = recordSizeMismatches; p; p = p->next) ++n;
  return n;
}

std::int32_t CheckRecordSizes() {
  fillOnce(gateHeader, host::GetTableDescriptor(host::kDocumentTable), host::kDocumentTableName);
  AddIfSizesDiffer(&gateHeader);
  fillOnce(gateItem, host::GetTableDescriptor(host::kItemTable), host::kItemTableName);
  AddIfSizesDiffer(&gateItem);
  return CountRecordSizeMismatches();
}

std::int32_t CheckHostCompatibility() {
  if (host::HostApiVersion() != kApiVersion) return -1;
  return CheckRecordSizes() != 0 ? -1 : 0;
}

const char* fileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

void ShowRecordSizeReport() {
  char description[512];
  text::copy(description, merdal::PluginDescription);

  if (!recordSizeMismatches) {
    host::show(messages::kVersionReport, description, description);
    return;
  }

  // At most three rows and a file name from a 300-byte path: it fits.
  char report[3072];
  int at = format_check::formatInto(report, sizeof report, messages::kRecordSizeReportHead.text, description);
  for (const RecordSizeCheck* p = recordSizeMismatches; p; p = p->next) {
    char program[16];
    if (p->programSize == 0)
      text::copy(program, messages::kNoSuchTable);
    else
      std::snprintf(program, sizeof program, "%d", static_cast<int>(p->programSize));
    at += format_check::formatInto(report + at, sizeof report - at, messages::kRecordSizeReportRow.text, p->tableName,
                                   static_cast<int>(p->pluginSize), program);
  }
  format_check::formatInto(report + at, sizeof report - at, messages::kRecordSizeReportTail.text,
                           fileNameOf(ownModulePath()));
  host::showComposed(messages::kRecordSizeReportHead, report);
}

}  // namespace merdal
