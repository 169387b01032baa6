// The reader of DOWODY.TXT, the export file: Mazovia bytes, one line per item,
// 18 colon-separated fields, CR LF. It splits a file into lines and fields and
// checks each line against what the export writes, naming every fault by line
// and field, and every warning: what the export can write but a person should
// look at. merdal-check, the runner and the tests read the file through it.
//
// The reader works on a stream: the file's bytes are fed in pieces of any
// size and every line is handed to a sink as soon as it has ended, with its
// faults. What it keeps does not grow with the file: a line's first
// kKeptLine bytes, the first kFaultsListed faults and as many warnings, and
// counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/export_line.h"

namespace dowody {

inline constexpr std::size_t kFieldCount = 18;

// A line is kept, shown and split into fields up to this many bytes; of a
// longer line only its length, colons and control bytes are counted.
inline constexpr std::size_t kKeptLine = 65536;

// Faults kept to be listed, and warnings apart; of the rest only counts.
inline constexpr std::size_t kFaultsListed = 1000;

// Fields by position, from 0.
inline constexpr std::size_t kFirm = 0, kDate = 1, kTextA = 2, kTextC = 3, kName = 4, kKind = 5, kPrice = 6,
                             kEmpty8 = 7, kTextB = 8, kQuantity = 9, kVat = 10, kNumber = 11, kPlus = 12, kLetter = 13,
                             kBranch = 14, kTwo = 15, kEmpty17 = 16, kEmpty18 = 17;

// What the export writes in a field, and so what the check holds it to:
// Text, the bytes of a record's text, each from 0x20 up (the colon never
// reaches one); Name, such a text whose blanks come one at a time (the export
// collapses them); Option, an option's text, without a double quote too (the
// options turn each into an apostrophe before the export runs); Date, "%04d%02d%02d" of the host's three signed
// 16-bit numbers; Kind, "T", or "O" when the VAT text is "OP"; Price, what
// "%.2f" prints of an amount a double holds over the money scale; Quantity,
// what "%.3f" prints of a 32-bit integer in thousandths; Empty, nothing;
// Plus, Letter and Two, "+", "V" or "D", "2".
enum class Rule { Text, Name, Option, Date, Kind, Price, Empty, Quantity, Plus, Letter, Two };
enum class Align { Left, Right };

// The rules whose field holds a text of the records or the options.
constexpr bool isText(Rule rule) { return rule == Rule::Text || rule == Rule::Name || rule == Rule::Option; }

// A field: its short name (messages, CSV and JSON), the head of its column in
// the table, how its cells are aligned there, its rule, and the most bytes the
// export writes in it (of a text, its room; the rule of every other field
// keeps within it). The full check, the quick path for lines that look sound,
// and every view read this one table.
struct FieldInfo {
  const char* name;
  const char* head;
  Align align;
  Rule rule;
  std::size_t longest;
};

inline constexpr std::array<FieldInfo, kFieldCount> kFields{{
    {"firm", "firm", Align::Left, Rule::Option, export_line::kFirm},
    {"date", "date", Align::Left, Rule::Date, export_line::kDate},
    {"text A", "text A", Align::Left, Rule::Text, export_line::kTextA},
    {"text C", "text C", Align::Left, Rule::Text, export_line::kTextC},
    {"name", "name", Align::Left, Rule::Name, export_line::kName},
    {"O/T", "O/T", Align::Left, Rule::Kind, 1},
    {"price", "price", Align::Right, Rule::Price, export_line::kPrice},
    {"empty", "8", Align::Left, Rule::Empty, 0},
    {"text B", "text B", Align::Left, Rule::Text, export_line::kTextB},
    {"quantity", "quantity", Align::Right, Rule::Quantity, export_line::kQuantity},
    {"VAT", "VAT", Align::Left, Rule::Text, export_line::kVatText},
    {"number", "number", Align::Left, Rule::Text, export_line::kNumber},
    {"+", "+", Align::Left, Rule::Plus, 1},
    {"V/D", "V/D", Align::Left, Rule::Letter, 1},
    {"branch", "branch", Align::Left, Rule::Option, export_line::kBranch},
    {"2", "2", Align::Left, Rule::Two, 1},
    {"empty", "17", Align::Left, Rule::Empty, 0},
    {"empty", "18", Align::Left, Rule::Empty, 0},
}};

// The export's longest line, without its line end: every field at its
// longest, and the colons between them (846 bytes: the price of the largest
// double takes 309 of them, the VAT text 259). A longer line is not one the
// export wrote.
inline constexpr std::size_t kLongestLine = [] {
  std::size_t bytes = kFieldCount - 1;
  for (const FieldInfo& f : kFields) bytes += f.longest;
  return bytes;
}();

// The short name of a field (from 0), as messages and tables show it.
const char* fieldName(std::size_t field);

// The date the export writes when the host cannot read a document's date.
inline constexpr std::string_view kNoDate = "00000000";

enum class LineEnd {
  CrLf,
  Lf,       // LF without CR before it
  CrAlone,  // CR without LF, and the next line follows
  Cr,       // the file ends after a CR
  None,     // the file ends inside the line
};

struct Line {
  std::uint64_t number = 0;  // from 1
  std::uint64_t offset = 0;  // of its first byte in the file
  std::uint64_t length = 0;  // its bytes without the line end
  std::string_view text;     // without its line end; a longer line's first kKeptLine bytes
  LineEnd end = LineEnd::CrLf;
  std::uint64_t colons = 0;  // in the whole line

  // Longer than kKeptLine: `text` holds its beginning only.
  bool cut() const { return length > text.size(); }
  // The text split at every colon: 18 fields in a sound line.
  std::vector<std::string_view> fields() const;
};

// The text of a line in at most 18 fields: the 18th holds the rest of a line
// with more, colons included. Only the first held() are the line's.
struct Fields {
  std::string_view at[kFieldCount];
  std::size_t count = 0;  // fields in the whole text: its colons and one
  // Every byte of the text is shown as one character (see shown()): none
  // below 0x20, no 0x7F and no backslash.
  bool narrow = false;
  // Every byte is printable ASCII but the backslash: shown as itself.
  bool plain = false;
  std::size_t held() const { return count < kFieldCount ? count : kFieldCount; }  // in `at`
};

// A fault, or a warning: a line the export can write but that a person
// should look at (a date that is no calendar day, the signs of a file saved
// again by an editor). A warning leaves the file sound.
struct Fault {
  std::uint64_t line = 0;  // from 1
  std::size_t field = 0;   // from 1; 0 for the line as a whole
  std::string message;     // UTF-8; the line's bytes shown as by shown()
  bool warning = false;
};

// "line 3, field 7 (price): ..." or "line 3: ..."; a warning
// "warning: line 3, field 2: ...".
std::string describe(const Fault& fault);

// What a reading counts, whatever it keeps.
struct Tally {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t faults = 0;
  std::uint64_t linesWithFaults = 0;
  std::uint64_t linesWithoutDate = 0;  // sound dates of kNoDate
  std::uint64_t linesEndingInCr = 0;   // CR without LF, within the file or at its end
  std::uint64_t notCrLf = 0;           // lines without CR LF
  std::uint64_t notRecords = 0;        // lines that are not 18 fields, CR LF and no byte below 0x20
  std::uint64_t warnings = 0;
  std::uint64_t linesWithWarnings = 0;
};

// Where the reader hands each line, once it has ended, with its fields (of
// its kept text) and its faults and warnings in order of field (0, the line
// as a whole, first; a field's faults before its warnings). The line's text
// lives until the call returns.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void line(const Line& line, const Fields& fields, std::span<const Fault> faults) = 0;
};

// The streaming reader. Without checks (for a pass that only measures) it
// names no fault.
class Reader {
 public:
  explicit Reader(LineSink& sink, bool check = true);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The file's next bytes.
  void feed(std::string_view bytes);
  // The file has ended: its last line, if it has no line end, goes out now.
  void finish();

  // Every line through the full check, none through the quick path for
  // lines that look sound, and every line looked at for the signs of a file
  // saved again (the tests and the fuzz target hold the two ways to each
  // other).
  void fullCheckOnly() { quick_ = false; }

  const Tally& tally() const { return tally_; }
  // The first kFaultsListed faults, in order.
  const std::vector<Fault>& listed() const { return listed_; }
  // The first kFaultsListed warnings, in order.
  const std::vector<Fault>& warned() const { return warned_; }

 private:
  void take(std::string_view piece, bool fromStart);
  void endLine(LineEnd end);
  // A line has ended: made, counted, checked, listed and handed on.
  void emit(std::string_view text, std::uint64_t length, LineEnd end);
  Line makeLine(std::string_view text, std::uint64_t length, LineEnd end);
  bool countLine(const Line& line, bool control);  // true: a record
  void checkLineAsAWhole(const Line& line);
  void checkShape(const Line& line);  // of a line that does not split into its 18 fields
  void checkFields();
  void warn(const Line& line);
  void warnResaved(std::string_view text, bool firstLine);
  void listFaults();
  // The pooled faults of the line: the next one, its message to be written.
  Fault& nextFault(std::size_t field, bool warning = false);
  void fault(std::size_t field, std::string_view message);
  template <std::size_t N>
  void faultLiteral(std::size_t field, const char (&message)[N]);

  LineSink& sink_;
  bool check_;
  bool quick_ = true;
  Tally tally_;
  std::vector<Fault> listed_, warned_;
  // The faults of the line being handed on: the first `used_`, their texts
  // rooms kept from line to line.
  std::vector<Fault> pool_;
  std::vector<const char*> poolLiteral_;  // the literal each pooled text holds, or null
  std::size_t used_ = 0;
  Fields split_;  // of the line being handed on, made once for every line
  // The line being read when it began in an earlier piece: its kept bytes,
  // its length so far, and what is counted of its bytes beyond the kept ones.
  std::string carry_;
  bool inLine_ = false;
  std::uint64_t lineStart_ = 0, lineLength_ = 0, lineColons_ = 0;
  std::uint64_t beyondControls_ = 0, beyondFirstControl_ = 0;  // column from 1
  unsigned char beyondFirstByte_ = 0;
  bool pendingCr_ = false;        // the last piece ended with a CR
  std::uint64_t lineNumber_ = 0;  // of the line being checked
  bool control_ = false;          // it holds a byte below 0x20
  // The signs of a file saved again, each named once: its first line.
  bool warnedUtf8_ = false, warned1250_ = false;
  bool lineWarned_ = false;  // the line being checked has a warning
};

// A whole file read in memory, through the same reader.
struct Reading {
  std::string_view bytes;       // the file, as given to read()
  std::vector<Line> lines;      // views into `bytes`
  std::vector<Fault> faults;    // the first kFaultsListed, by line, then field
  std::vector<Fault> warnings;  // the first kFaultsListed, likewise
  Tally tally;

  bool valid() const { return tally.faults == 0; }
  // Every line ends with CR LF (what any reader of the file needs first).
  bool wholeLines() const { return tally.notCrLf == 0; }
  // Every line ends with CR LF, splits into its 18 fields and holds no other
  // byte below 0x20: what the export writes whatever its texts hold.
  bool wholeRecords() const { return tally.notRecords == 0; }
};

// The views in the result point into `bytes`. `quick`: lines that look sound
// through the quick path, as usual.
Reading read(std::string_view bytes, bool quick = true);

// Mazovia bytes for a person: printable ASCII as it is, a backslash as \\,
// every byte above 0x7F as its Mazovia character in UTF-8, and bytes below
// 0x20 and 0x7F as \xNN. The text's bytes can be told back from it.
std::string shown(std::string_view mazovia);
void appendShown(std::string& out, std::string_view mazovia);

// How each byte is shown, as by shown(): its UTF-8 bytes (`size` of the
// four) and the characters they make.
struct ShownByte {
  char bytes[4];
  unsigned char size;
  unsigned char width;
};
extern const std::array<ShownByte, 256> kShownBytes;

// The Unicode character of a Mazovia byte (a byte below 0x80 is itself).
char32_t codePoint(unsigned char mazovia);

}  // namespace dowody
