// The native build's stand-in for a PE export directory: a module exports by
// ordinal through a table of this form under the name OrdinalExports, and the
// process's procedure lookup (GetProcAddress with an ordinal) reads it.
#pragma once

namespace winapi {

struct OrdinalExport {
  unsigned ordinal;  // 0 ends the table
  void* address;     // null: the entry is missing
};

inline constexpr const char* kOrdinalExportsSymbol = "OrdinalExports";

}  // namespace winapi
