// Sweeps over the host interface: each entry the host can lack, with the
// answer the user gives the binding box for it.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// The binding box's answers, as MessageBoxA returns them.
inline constexpr int kBoxAbort = 3, kBoxRetry = 4, kBoxIgnore = 5;

struct MissingEntry {
  unsigned ordinal;
  std::string_view name;
  int answer;  // kBoxIgnore or kBoxAbort
};

inline void PrintTo(const MissingEntry& c, std::ostream* os) {
  *os << c.name << (c.answer == kBoxIgnore ? " Ignore" : " Abort");
}

// A test's name: the entry and the answer.
inline std::string caseName(const MissingEntry& c) {
  return std::string(c.name) + (c.answer == kBoxIgnore ? "_Ignore" : "_Abort");
}

// Every entry of the host interface but the one imported at load time, each
// answered Ignore and answered Abort.
inline std::vector<MissingEntry> missingEntries() {
  std::vector<MissingEntry> out;
#define TALMOR_ENTRY(ordinal, name, kind, result, params, args) \
  if (std::string_view(#kind) != "LOADTIME")                    \
    for (int answer : {kBoxIgnore, kBoxAbort}) out.push_back({ordinal, #name, answer});
#include "host/talmor_entries.inc"
#undef TALMOR_ENTRY
  return out;
}

}  // namespace harness
