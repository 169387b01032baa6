// DOWODY.TXT as read by the reader, shown: a table for a person, CSV and JSON
// for tools, and the verdict. Every text is UTF-8; the file's bytes are shown
// as by dowody::shown() (in JSON, each byte as its Mazovia character).
//
// Each view is a sink of the streaming reader that writes as the lines come,
// to a text in memory or to a file through a bounded buffer; the functions on
// a Reading run the reader over its bytes into such a sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format/dowody.h"

namespace dowody {

// What a program puts between an Output and its stream, in place of the C
// library's fwrite (merdal-check: a console's own calls on Windows, and line
// ends there); false once a write has failed.
class ByteSink {
 public:
  virtual bool write(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// Where a view writes: a text in memory, or a file (or a ByteSink) through a
// buffer that is written out whenever it holds 64 KiB.
class Output {
 public:
  explicit Output(std::string& text) : text_(text) {}
  explicit Output(std::FILE* file) : text_(own_), file_(file) {}
  explicit Output(ByteSink& sink) : text_(own_), sink_(&sink) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // What is written so far (and not yet written out), to be added to.
  std::string& text() {
    close();
    return text_;
  }
  // Room for `n` bytes after what is written, to be written in place and
  // taken with commit(): a row costs no copy. The text grows by at least
  // kSpillAt at a time and keeps its size when written out.
  char* room(std::size_t n) {
    if (!open_) used_ = text_.size(), open_ = true;
    if (text_.size() - used_ < n) text_.resize(used_ + n + kSpillAt);
    return text_.data() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }
  // Writes the buffer out once it is full (nothing for a text in memory).
  void spill() {
    if ((file_ != nullptr || sink_ != nullptr) && (open_ ? used_ : text_.size()) >= kSpillAt) flush();
  }
  // Writes out what is buffered; false once any write has failed.
  bool flush();

 private:
  static constexpr std::size_t kSpillAt = 65536;
  // The text cut to what is written.
  void close() {
    if (open_) text_.resize(used_), open_ = false;
  }
  std::string own_;
  std::string& text_;
  std::FILE* file_ = nullptr;
  ByteSink* sink_ = nullptr;
  bool failed_ = false;
  bool open_ = false;     // the text holds room beyond `used_`
  std::size_t used_ = 0;  // of the text, while open
};

// The table: a header and one row per line; a line without its 18 fields
// (or longer than the reader keeps) is shown as it is after its number. A
// '!' after a line's number marks a line with faults, a '?' one with
// warnings only. Nothing for a file without lines. Two forms:
// - Wide: a column for every field, cells longer than 30 characters cut
//   with "…" (the runner, the terminal, merdal-check --wide);
// - Narrow: within kNarrowWidth characters, for an 80-column console (which
//   wraps a line of 80 at its last column): the line, the fields that find
//   it in the host (the document's number and date, the item's name) and,
//   under "at fault", each field with a fault or a warning and its text;
//   what does not fit is cut with "…" (merdal-check's default).
// Every column but the last is as wide as its widest cell in the file.
enum class TableForm { Narrow, Wide };
inline constexpr std::size_t kNarrowWidth = 79;

struct TableWidths {
  TableForm form = TableForm::Wide;
  std::array<std::size_t, kFieldCount> cells{};  // of the fields the form shows
  std::size_t number = 0;
};

// The first pass: the width of every column.
class TableMeasure : public LineSink {
 public:
  explicit TableMeasure(TableForm form = TableForm::Wide);
  void line(const Line& line, const Fields& fields, std::span<const Fault> faults) override;
  const TableWidths& widths() const { return widths_; }

 private:
  TableWidths widths_;
  std::uint64_t nextDigit_ = 1;  // the next line number with one digit more
};

// The second pass: the rows.
class TableWriter : public LineSink {
 public:
  TableWriter(Output& out, const TableWidths& widths);
  void line(const Line& line, const Fields& fields, std::span<const Fault> faults) override;

 private:
  // The steps of a row, each writing at `o` in the output's room and giving
  // back the end of what it wrote: the number, the raw line or the cells.
  void head();
  char* putLineNumber(char* o, std::uint64_t number);
  char* putRaw(char* o, const Line& line);
  char* putCells(char* o, const Line& line, const Fields& fields);
  char* putNarrowCells(char* o, const Line& line, const Fields& fields, std::span<const Fault> faults);

  Output& out_;
  TableWidths widths_;
  std::size_t faultWidth_ = 0;  // of the narrow form's last column
  std::string atFault_;         // its cell, as it is made
  bool headed_ = false;
  std::size_t rowRoom_ = 0;  // a row at most, made in the output's room
  // The last line's number, its digits from numberFrom_ to kNumberDigits in
  // numberDigits_ (and room after them to copy kNumberDigits from any place).
  static constexpr std::size_t kNumberDigits = 20;
  std::uint64_t number_ = 0;
  char numberDigits_[2 * kNumberDigits] = {};
  std::size_t numberFrom_ = 0;
};

// RFC 4180 (support/csv.h), CR LF: a header, then per line its number, its 18 fields (a line
// with fewer padded with empty cells, the rest of a line with more in the
// last), its faults and its warnings (one a line within each cell): every
// row 21 cells.
class CsvWriter : public LineSink {
 public:
  explicit CsvWriter(Output& out);
  void line(const Line& line, const Fields& fields, std::span<const Fault> faults) override;

 private:
  Output& out_;
};

// {"file", "lines": [{"line", "fields": [...], "faults": [{"field" (null for
// the line), "name", "message"}], "warnings": [the same], and for a line
// longer than the reader keeps "length" and "cut": true}], "bytes",
// "faultCount", "linesWithFaults", "linesWithoutDate", "warningCount",
// "linesWithWarnings", "valid"}. A field's text is its bytes as Mazovia
// characters.
class JsonWriter : public LineSink {
 public:
  JsonWriter(Output& out, std::string_view name);
  void line(const Line& line, const Fields& fields, std::span<const Fault> faults) override;
  // The file has ended: the counts close the text.
  void finish(const Tally& tally);

 private:
  Output& out_;
  bool first_ = true;
};

// The table of a file read in memory.
std::string table(const Reading& reading);

// Every fault and warning listed, one to a line, as describe() gives it, by
// line and field.
std::string faultList(const std::vector<Fault>& faults, const std::vector<Fault>& warnings = {});
std::string faultList(const Reading& reading);

// One line: the name, the lines, the number of faults or that there are none,
// how many faults went unlisted, the warnings and how many went unlisted,
// lines without a date, lines ending in CR without LF.
std::string summary(const Tally& tally, std::size_t listed, std::size_t warned, std::string_view name);
std::string summary(const Reading& reading, std::string_view name);

// What a person is shown of a file: the table, every fault and the summary,
// one text a line.
std::vector<std::string> report(const Reading& reading, std::string_view name);

std::string csv(const Reading& reading);
std::string json(const Reading& reading, std::string_view name);

}  // namespace dowody
