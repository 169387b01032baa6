#include "format/dowody_view.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "support/csv.h"
#include "support/utf8.h"

namespace dowody {
namespace {

constexpr std::size_t kCellAtMost = 30;      // characters of a cell
constexpr std::size_t kRawLineAtMost = 100;  // characters of a line shown whole

// The narrow form's columns before the last, and how wide each may grow: a
// number and a date the export writes fit whole; a longer name is cut.
struct NarrowColumn {
  std::size_t field;
  std::size_t atMost;
};
constexpr NarrowColumn kNarrowColumns[] = {{kNumber, 20}, {kDate, 10}, {kName, 24}};
constexpr const char* kAtFaultHead = "at fault";
// The last column has at least this room: the name gives way to it.
constexpr std::size_t kAtFaultAtLeast = 24;

std::size_t cellAtMost(TableForm form, std::size_t field) {
  if (form == TableForm::Wide) return kCellAtMost;
  for (const NarrowColumn& c : kNarrowColumns)
    if (c.field == field) return c.atMost;
  return 0;
}

// Characters of a UTF-8 text (every character here takes one cell).
std::size_t width(std::string_view text) { return utf8::characters(text); }

// The width of a field's cell of at most `n` characters.
std::size_t cellWidth(std::string_view field, std::size_t n, bool narrow) {
  if (narrow) return std::min(field.size(), n);
  std::size_t w = 0;
  for (char c : field)
    if ((w += kShownBytes[static_cast<unsigned char>(c)].width) > n) return n;
  return w;
}

// A field as a cell of at most `n` characters (n from 1), "…" the last of a
// longer one, written at `o`; shown from its first n + 1 bytes only, so a
// long field costs nothing. Returns the end of what is written, its width in
// `width`; needs room for 4 * (n + 1) + 3 bytes, and 32, at `o`. `plain`:
// every byte is shown as itself; `readable`: the bytes that may be read from
// the field's first on (a short plain field is copied 32 bytes at once).
char* putCell(char* o, std::string_view field, std::size_t n, bool plain, std::size_t readable, std::size_t& width) {
  if (plain) {
    if (field.size() <= n) {
      if (field.size() <= 32 && readable >= 32)
        std::memcpy(o, field.data(), 32);
      else
        std::memcpy(o, field.data(), field.size());
      width = field.size();
      return o + field.size();
    }
    std::memcpy(o, field.data(), n - 1);
    std::memcpy(o + n - 1, "…", 3);
    width = n;
    return o + n + 2;
  }
  const std::size_t take = std::min(field.size(), n + 1);
  std::size_t w = 0;
  char* const from = o;
  for (std::size_t i = 0; i < take; ++i) {
    const ShownByte& s = kShownBytes[static_cast<unsigned char>(field[i])];
    std::memcpy(o, s.bytes, 4);
    o += s.size;
    w += s.width;
  }
  if (w <= n) {
    width = w;
    return o;
  }
  // Too wide: the first n - 1 characters again, and "…". A byte shown as
  // several characters is ASCII: its first ones can be kept.
  o = from;
  w = 0;
  for (std::size_t i = 0;; ++i) {
    const ShownByte& s = kShownBytes[static_cast<unsigned char>(field[i])];
    std::memcpy(o, s.bytes, 4);
    if (w + s.width > n - 1) {
      o += n - 1 - w;
      break;
    }
    o += s.size;
    w += s.width;
  }
  std::memcpy(o, "…", 3);
  width = n;
  return o + 3;
}

// Writes n blanks at o, in blocks of 32 (room for 32 more); the end.
char* putBlanks(char* o, std::size_t n) {
  static constexpr char kBlanks[33] = "                                ";
  char* const end = o + n;
  for (; o < end; o += 32) std::memcpy(o, kBlanks, 32);
  return end;
}

// Writes the decimal digits of n at o; the end.
char* putNumber(char* o, std::uint64_t n) { return std::to_chars(o, o + 20, n).ptr; }

void appendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

std::size_t digits(std::uint64_t n) {
  std::size_t d = 1;
  while (n >= 10) n /= 10, ++d;
  return d;
}

void appendBlanks(std::string& out, std::size_t n) { out.append(n, ' '); }

bool inCells(const Line& line, const Fields& fields) {
  return fields.count == kFieldCount && line.length > 0 && !line.cut();
}

void appendCsvCell(std::string& out, std::string_view text) {
  out += ',';
  csv::appendCell(out, text);
}

// A fault in a line's own cell or object: without the line's number.
std::string faultInLine(const Fault& f) {
  if (f.field == 0) return f.message;
  return "field " + std::to_string(f.field) + " (" + fieldName(f.field - 1) + "): " + f.message;
}

// Mazovia bytes as a JSON string of their characters.
void appendJsonBytes(std::string& out, std::string_view mazovia) {
  out += '"';
  for (char c : mazovia) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      utf8::appendJsonEscape(out, b);
    } else {
      utf8::append(out, codePoint(b));
    }
  }
  out += '"';
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool Output::flush() {
  if (file_ == nullptr && sink_ == nullptr) return !failed_;
  const std::size_t size = open_ ? used_ : text_.size();
  if (size > 0 && !failed_ &&
      !(sink_ != nullptr ? sink_->write(std::string_view(text_.data(), size))
                         : std::fwrite(text_.data(), 1, size, file_) == size))
    failed_ = true;
  if (open_)
    used_ = 0;  // the room stays
  else
    text_.clear();
  return !failed_;
}

TableMeasure::TableMeasure(TableForm form) {
  widths_.form = form;
  for (std::size_t f = 0; f < kFieldCount; ++f)
    if (cellAtMost(form, f) > 0) widths_.cells[f] = width(kFields[f].head);
  widths_.number = width("line");
}

void TableMeasure::line(const Line& line, const Fields& fields, std::span<const Fault>) {
  if (line.number >= nextDigit_) {
    widths_.number = std::max(widths_.number, digits(line.number) + 1);
    nextDigit_ = nextDigit_ > UINT64_MAX / 10 ? UINT64_MAX : nextDigit_ * 10;
  }
  if (!inCells(line, fields)) return;
  for (std::size_t f = 0; f < kFieldCount; ++f)
    if (const std::size_t atMost = cellAtMost(widths_.form, f); atMost > 0)
      widths_.cells[f] = std::max(widths_.cells[f], cellWidth(fields.at[f], atMost, fields.narrow));
}

TableWriter::TableWriter(Output& out, const TableWidths& widths) : out_(out), widths_(widths) {
  if (widths_.form == TableForm::Narrow) {
    // The name gives way to the last column; the widest line number and
    // every column at its widest still leave it room.
    std::size_t used = widths_.number + 1;
    for (const NarrowColumn& c : kNarrowColumns)
      if (c.field != kName) used += widths_.cells[c.field] + 1;
    const std::size_t nameRoom = kNarrowWidth - std::min(kNarrowWidth, used + 1 + kAtFaultAtLeast);
    std::size_t& name = widths_.cells[kName];
    name = std::max(width(kFields[kName].head), std::min(name, nameRoom));
    faultWidth_ = kNarrowWidth - std::min(kNarrowWidth - width(kAtFaultHead), used + name + 1);
    std::size_t cells = 0;
    for (const NarrowColumn& c : kNarrowColumns) cells += 3 + 4 * (c.atMost + 1) + 3 + c.atMost;
    cells += 3 + 4 * (faultWidth_ + 1) + 3;
    const std::size_t raw = 3 + 20 + 9 + 4 * (kNarrowWidth + 1) + 3;
    rowRoom_ = widths_.number + 21 + std::max(cells, raw) + 1 + 32;
    return;
  }
  // A row at most: the number, its mark, and every cell at its widest (each
  // byte of the first n + 1 as four, and the "…") with its padding; or the
  // raw row.
  std::size_t cells = 0;
  for (std::size_t w : widths_.cells) cells += 3 + 4 * (kCellAtMost + 1) + 3 + w;
  const std::size_t raw = 3 + 20 + 9 + 4 * (kRawLineAtMost + 1) + 3;
  rowRoom_ = widths_.number + 21 + std::max(cells, raw) + 1 + 32;  // and putBlanks()'s
}

void TableWriter::head() {
  std::string& out = out_.text();
  const std::size_t start = out.size();
  appendBlanks(out, widths_.number - std::min(widths_.number, width("line")));
  out += "line";
  const bool narrow = widths_.form == TableForm::Narrow;
  const auto column = [&](const char* head, std::size_t w) {
    out += "│";
    out += head;
    appendBlanks(out, w - std::min(w, width(head)));
  };
  if (narrow) {
    for (const NarrowColumn& c : kNarrowColumns) column(kFields[c.field].head, widths_.cells[c.field]);
    column(kAtFaultHead, 0);
  } else {
    for (std::size_t f = 0; f < kFieldCount; ++f) column(kFields[f].head, widths_.cells[f]);
  }
  while (out.size() > start && out.back() == ' ') out.pop_back();
  out += '\n';
  appendBlanks(out, widths_.number);
  const auto rule = [&](std::size_t w) {
    out += "┼";
    for (std::size_t i = 0; i < w; ++i) out += "─";
  };
  if (narrow) {
    for (const NarrowColumn& c : kNarrowColumns) rule(widths_.cells[c.field]);
    rule(width(kAtFaultHead));
  } else {
    for (std::size_t f = 0; f < kFieldCount; ++f) rule(widths_.cells[f]);
  }
  out += '\n';
}

// The steps of a row are kept inline in line(), as emit()'s are in it.
[[gnu::always_inline]] inline char* TableWriter::putLineNumber(char* o, std::uint64_t number) {
  // The last one's digits counted on when this line follows it.
  if (number == number_ + 1 && number_ != 0) {
    char* d = numberDigits_ + kNumberDigits;
    while (*--d == '9') *d = '0';
    if (d < numberDigits_ + numberFrom_) {
      *d = '1';
      --numberFrom_;
    } else {
      ++*d;
    }
  } else {
    char text[20];
    const std::size_t n = static_cast<std::size_t>(putNumber(text, number) - text);
    numberFrom_ = kNumberDigits - n;
    std::memset(numberDigits_, '0', numberFrom_);
    std::memcpy(numberDigits_ + numberFrom_, text, n);
  }
  number_ = number;
  const std::size_t numberSize = kNumberDigits - numberFrom_;
  o = putBlanks(o, widths_.number - std::min(widths_.number, numberSize + 1));
  std::memcpy(o, numberDigits_ + numberFrom_, kNumberDigits);  // a copy of fixed size, cut after
  return o + numberSize;
}

[[gnu::always_inline]] inline char* TableWriter::putRaw(char* o, const Line& line) {
  if (line.length == 0) {
    std::memcpy(o, "(empty)", 7);
    return o + 7;
  }
  const std::uint64_t count = line.colons + 1;
  char* const from = o;
  o = putNumber(o, count);
  const std::string_view what = count == 1 ? " field: " : " fields: ";
  std::memcpy(o, what.data(), what.size());
  o += what.size();
  // The narrow form: the rest of its width.
  std::size_t room = kRawLineAtMost;
  if (widths_.form == TableForm::Narrow) {
    const std::size_t used = widths_.number + 1 + static_cast<std::size_t>(o - from);
    room = kNarrowWidth - std::min(kNarrowWidth - 1, used);
  }
  std::size_t w = 0;
  return putCell(o, line.text, room, false, 0, w);
}

[[gnu::always_inline]] inline char* TableWriter::putCells(char* o, const Line& line, const Fields& fields) {
  const char* const textEnd = line.text.data() + line.text.size();
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (f > 0) {
      std::memcpy(o, "│", 3);
      o += 3;
    }
    char* const at = o;
    const std::string_view field = fields.at[f];
    std::size_t w = 0;
    o = putCell(o, field, kCellAtMost, fields.plain, static_cast<std::size_t>(textEnd - field.data()), w);
    const std::size_t blanks = widths_.cells[f] - std::min(widths_.cells[f], w);
    if (kFields[f].align == Align::Right) {
      std::memmove(at + blanks, at, static_cast<std::size_t>(o - at));
      std::memset(at, ' ', blanks);  // not putBlanks(): the cell follows
      o += blanks;
    } else {
      o = putBlanks(o, blanks);
    }
  }
  return o;
}

// The narrow form's cells: the columns that find the line, each as wide as
// the table has it, then every field at fault (once, in order) with its text,
// "7 price: 12.3; 10 quantity: 2.5", and a fault of the line as a whole by its
// words, within the last column.
char* TableWriter::putNarrowCells(char* o, const Line& line, const Fields& fields, std::span<const Fault> faults) {
  const char* const textEnd = line.text.data() + line.text.size();
  for (const NarrowColumn& c : kNarrowColumns) {
    const std::size_t n = widths_.cells[c.field];
    const std::string_view field = fields.at[c.field];
    std::size_t w = 0;
    o = putCell(o, field, n, fields.plain, static_cast<std::size_t>(textEnd - field.data()), w);
    o = putBlanks(o, n - std::min(n, w));
    std::memcpy(o, "│", 3);
    o += 3;
  }
  atFault_.clear();
  std::size_t last = kFieldCount + 1;
  for (const Fault& f : faults) {
    if (f.field == last) continue;
    last = f.field;
    if (!atFault_.empty()) atFault_ += "; ";
    if (f.field == 0) {
      atFault_ += f.message;
      continue;
    }
    appendNumber(atFault_, f.field);
    atFault_ += ' ';
    atFault_ += fieldName(f.field - 1);
    atFault_ += ": ";
    if (f.field <= kFieldCount) appendShown(atFault_, fields.at[f.field - 1]);
  }
  // Whole characters up to the column's width, the last a "…" if it is cut.
  const std::size_t chars = width(atFault_);
  std::size_t take = atFault_.size();
  if (chars > faultWidth_) {
    std::size_t kept = 0;
    for (take = 0; take < atFault_.size(); ++take)
      if ((static_cast<unsigned char>(atFault_[take]) & 0xC0) != 0x80 && kept++ == faultWidth_ - 1) break;
  }
  std::memcpy(o, atFault_.data(), take);
  o += take;
  if (take < atFault_.size()) {
    std::memcpy(o, "…", 3);
    o += 3;
  }
  return o;
}

void TableWriter::line(const Line& line, const Fields& fields, std::span<const Fault> faults) {
  if (!headed_) {
    headed_ = true;
    head();
  }
  char* const start = out_.room(rowRoom_);
  char* o = putLineNumber(start, line.number);
  // '!' faults, '?' warnings only.
  char mark = faults.empty() ? ' ' : '!';
  if (mark == '!' && faults.front().warning) {
    mark = '?';
    for (const Fault& f : faults)
      if (!f.warning) mark = '!';
  }
  *o++ = mark;
  std::memcpy(o, "│", 3);
  o += 3;
  if (!inCells(line, fields)) {
    o = putRaw(o, line);
  } else {
    o = widths_.form == TableForm::Narrow ? putNarrowCells(o, line, fields, faults) : putCells(o, line, fields);
    while (o > start && o[-1] == ' ') --o;
  }
  *o++ = '\n';
  out_.commit(o);
  out_.spill();
}

CsvWriter::CsvWriter(Output& out) : out_(out) {
  std::string& text = out_.text();
  text += "line";
  for (const FieldInfo& f : kFields) appendCsvCell(text, f.head);
  text += ",faults,warnings\r\n";
}

void CsvWriter::line(const Line& line, const Fields& fields, std::span<const Fault> faults) {
  std::string& out = out_.text();
  appendNumber(out, line.number);
  std::string cell;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    cell.clear();
    if (f < fields.held()) appendShown(cell, fields.at[f]);
    appendCsvCell(out, cell);
  }
  for (const bool warnings : {false, true}) {
    cell.clear();
    for (const Fault& fault : faults) {
      if (fault.warning != warnings) continue;
      if (!cell.empty()) cell += '\n';
      cell += faultInLine(fault);
    }
    appendCsvCell(out, cell);
  }
  out += "\r\n";
  out_.spill();
}

JsonWriter::JsonWriter(Output& out, std::string_view name) : out_(out) {
  std::string& text = out_.text();
  text += "{\"file\": ";
  utf8::appendJsonText(text, name);
  text += ",\n \"lines\": [";
}

void JsonWriter::line(const Line& line, const Fields&, std::span<const Fault> faults) {
  std::string& out = out_.text();
  out += first_ ? "\n  {\"line\": " : ",\n  {\"line\": ";
  first_ = false;
  appendNumber(out, line.number);
  if (line.cut()) {
    out += ", \"length\": ";
    appendNumber(out, line.length);
    out += ", \"cut\": true";
  }
  out += ", \"fields\": [";
  for (std::size_t at = 0;;) {
    const std::size_t colon = line.text.find(':', at);
    appendJsonBytes(out, line.text.substr(at, colon == std::string_view::npos ? colon : colon - at));
    if (colon == std::string_view::npos) break;
    out += ", ";
    at = colon + 1;
  }
  for (const bool warnings : {false, true}) {
    out += warnings ? "], \"warnings\": [" : "], \"faults\": [";
    bool first = true;
    for (const Fault& f : faults) {
      if (f.warning != warnings) continue;
      out += first ? "{\"field\": " : ", {\"field\": ";
      first = false;
      if (f.field == 0) {
        out += "null, \"name\": null";
      } else {
        appendNumber(out, f.field);
        out += ", \"name\": ";
        utf8::appendJsonText(out, fieldName(f.field - 1));
      }
      out += ", \"message\": ";
      utf8::appendJsonText(out, f.message);
      out += '}';
    }
  }
  out += "]}";
  out_.spill();
}

void JsonWriter::finish(const Tally& t) {
  std::string& out = out_.text();
  out += first_ ? "],\n \"bytes\": " : "\n ],\n \"bytes\": ";
  appendNumber(out, t.bytes);
  out += ", \"faultCount\": ";
  appendNumber(out, t.faults);
  out += ", \"linesWithFaults\": ";
  appendNumber(out, t.linesWithFaults);
  out += ", \"linesWithoutDate\": ";
  appendNumber(out, t.linesWithoutDate);
  out += ", \"warningCount\": ";
  appendNumber(out, t.warnings);
  out += ", \"linesWithWarnings\": ";
  appendNumber(out, t.linesWithWarnings);
  out += t.faults == 0 ? ", \"valid\": true}\n" : ", \"valid\": false}\n";
}

std::string table(const Reading& r) {
  TableMeasure measure;
  {
    Reader reader(measure, false);
    reader.feed(r.bytes);
    reader.finish();
  }
  std::string text;
  Output out(text);
  TableWriter writer(out, measure.widths());
  Reader reader(writer);
  reader.feed(r.bytes);
  reader.finish();
  out.text();  // cut to what is written
  return text;
}

std::string faultList(const std::vector<Fault>& faults, const std::vector<Fault>& warnings) {
  std::string out;
  // By line and field, a fault before a warning of its field.
  auto before = [](const Fault& w, const Fault& f) {
    return w.line < f.line || (w.line == f.line && w.field < f.field);
  };
  std::size_t next = 0;
  for (const Fault& f : faults) {
    for (; next < warnings.size() && before(warnings[next], f); ++next) out += describe(warnings[next]) + "\n";
    out += describe(f) + "\n";
  }
  for (; next < warnings.size(); ++next) out += describe(warnings[next]) + "\n";
  return out;
}

std::string faultList(const Reading& r) { return faultList(r.faults, r.warnings); }

std::string summary(const Tally& t, std::size_t listed, std::size_t warned, std::string_view name) {
  std::string out(name);
  if (t.lines == 0) return out + ": empty, no lines (the export writes such a file when no marked document has items)";
  out += ": " + counted(t.lines, "line", "lines");
  if (t.faults == 0)
    out += ", no faults";
  else
    out += ", " + counted(t.faults, "fault", "faults") + " in " + counted(t.linesWithFaults, "line", "lines");
  if (t.faults > listed)
    out += " (the first " + std::to_string(listed) + " listed, " + std::to_string(t.faults - listed) + " more not)";
  if (t.warnings > 0)
    out += ", " + counted(t.warnings, "warning", "warnings") + " in " + counted(t.linesWithWarnings, "line", "lines");
  if (t.warnings > warned)
    out += " (the first " + std::to_string(warned) + " listed, " + std::to_string(t.warnings - warned) + " more not)";
  if (t.linesWithoutDate > 0) out += "; " + counted(t.linesWithoutDate, "line", "lines") + " without a date";
  if (t.linesEndingInCr > 0) out += "; " + counted(t.linesEndingInCr, "line ends", "lines end") + " with CR without LF";
  return out;
}

std::string summary(const Reading& r, std::string_view name) {
  return summary(r.tally, r.faults.size(), r.warnings.size(), name);
}

std::vector<std::string> report(const Reading& r, std::string_view name) {
  const std::string all = table(r) + faultList(r) + summary(r, name);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; at < all.size(); at = end + 1) {
    end = std::min(all.find('\n', at), all.size());
    lines.push_back(all.substr(at, end - at));
  }
  return lines;
}

std::string csv(const Reading& r) {
  std::string text;
  Output out(text);
  CsvWriter writer(out);
  Reader reader(writer);
  reader.feed(r.bytes);
  reader.finish();
  return text;
}

std::string json(const Reading& r, std::string_view name) {
  std::string text;
  Output out(text);
  JsonWriter writer(out, name);
  Reader reader(writer);
  reader.feed(r.bytes);
  reader.finish();
  writer.finish(reader.tally());
  return text;
}

}  // namespace dowody
