// The reader of DOWODY.TXT, the export file: Mazovia bytes, one line per item,
// 18 colon-separated fields, CR LF. It splits a file into lines and fields and
// checks each line against what the export writes, naming every fault by line
// and field. merdal-check, the runner and the tests read the file through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dowody {

inline constexpr std::size_t kFieldCount = 18;

// The export's longest line is well below this (texts bounded by their record
// rooms, a price of at most 313 characters, a VAT text of at most 259).
inline constexpr std::size_t kLongestLine = 1024;

// Fields by position, from 0.
enum Field : std::size_t {
  kFirm, kDate, kTextA, kTextC, kName, kKind, kPrice, kEmpty8, kTextB,
  kQuantity, kVat, kNumber, kPlus, kLetter, kBranch, kTwo, kEmpty17, kEmpty18,
};

// The short name of a field (from 0), as messages and tables show it.
const char* fieldName(std::size_t field);

enum class LineEnd {
  CrLf,
  Lf,    // LF without CR before it
  Cr,    // the file ends after a CR
  None,  // the file ends inside the line
};

struct Line {
  std::size_t number = 0;  // from 1
  std::size_t offset = 0;  // of its first byte in the file
  std::string_view text;   // without its line end
  LineEnd end = LineEnd::CrLf;

  // The text split at every colon: 18 fields in a sound line.
  std::vector<std::string_view> fields() const;
};

struct Fault {
  std::size_t line = 0;   // from 1
  std::size_t field = 0;  // from 1; 0 for the line as a whole
  std::string message;    // UTF-8; the line's bytes shown as by shown()
};

// "line 3, field 7 (price): ..." or "line 3: ...".
std::string describe(const Fault& fault);

struct Reading {
  std::vector<Line> lines;
  std::vector<Fault> faults;  // by line, then field

  bool valid() const { return faults.empty(); }
  // Every line ends with CR LF (what any reader of the file needs first).
  bool wholeLines() const;
  // Every line ends with CR LF, splits into its 18 fields and holds no other
  // byte below 0x20: what the export writes whatever its texts hold.
  bool wholeRecords() const;
};

// The views in the result point into `bytes`.
Reading read(std::string_view bytes);

// Mazovia bytes for a person: the Polish letters and marks in UTF-8, printable
// ASCII as it is, every other byte as \xNN.
std::string shown(std::string_view mazovia);

}  // namespace dowody
