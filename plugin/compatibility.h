// The compatibility gate: the host's interface version and the record sizes of
// the two tables the plug-in reads in place, and the report of a refusal.
#pragma once

#include <cstdint>

namespace merdal {

// One node of the mismatch list.
struct RecordSizeCheck {
  std::int32_t pluginSize;
  std::int32_t programSize;  // 0 when the host has no descriptor for the table
  const char* tableName;
  RecordSizeCheck* next;
};

inline constexpr std::int32_t kApiVersion = 0x70;

// 0 when the host speaks this plug-in's interface and its record sizes agree.
std::int32_t CheckHostCompatibility();

// Number of tables whose sizes differ, after both gate checks.
std::int32_t CheckRecordSizes();

// -1 after linking the node at the end of the list (once).
std::int32_t AppendRecordSizeCheck(RecordSizeCheck* node);
std::int32_t AddIfSizesDiffer(RecordSizeCheck* node);
std::int32_t CountRecordSizeMismatches();

// The hook's own check of table 44, filled by the register hook on refusal.
RecordSizeCheck& hookHeaderCheck();

// Shows why the plug-in refuses this host.
void ShowRecordSizeReport();

// The part of a path after its last backslash, or the whole path.
const char* fileNameOf(const char* path);

}  // namespace merdal
