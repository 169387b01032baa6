#include "format/dowody_view.h"

#include <algorithm>
#include <charconv>

namespace dowody {
namespace {

// Column heads of the table: the empty fields by their number.
constexpr std::array<const char*, kFieldCount> kHeads{
    "firm", "date", "text A", "text C", "name", "O/T", "price", "8", "text B",
    "quantity", "VAT", "number", "+", "V/D", "branch", "2", "17", "18",
};
constexpr bool kRight[kFieldCount] = {false, false, false, false, false, false, true,  false, false,
                                      true,  false, false, false, false, false, false, false, false};

constexpr std::size_t kCellAtMost = 30;     // characters of a cell
constexpr std::size_t kRawLineAtMost = 100;  // characters of a line shown whole

// Characters of a UTF-8 text (every character here takes one cell).
std::size_t width(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The bytes shown as themselves: printable ASCII but the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> out{};
  for (int b = 0x20; b < 0x7F; ++b) out[b] = b != '\\';
  return out;
}();

bool plain(std::string_view s) {
  bool all = true;
  for (char c : s) all &= kPlain[static_cast<unsigned char>(c)];
  return all;
}

// The characters each byte is shown as (see shown()).
constexpr std::array<unsigned char, 256> kShownWidth = [] {
  std::array<unsigned char, 256> out{};
  for (int b = 0; b < 256; ++b) out[b] = b == '\\' ? 2 : b < 0x20 || b == 0x7F ? 4 : 1;
  return out;
}();

// A field as a cell of at most `n` characters, "…" the last of a longer one;
// shown from its first n + 1 bytes only, so a long field costs nothing.
// Returns its width.
std::size_t appendCell(std::string& out, std::string_view field, std::size_t n) {
  if (field.size() <= n && plain(field)) {
    out.append(field);
    return field.size();
  }
  if (field.size() <= n) {
    std::size_t w = 0;
    for (char c : field) w += kShownWidth[static_cast<unsigned char>(c)];
    if (w <= n) {
      appendShown(out, field);
      return w;
    }
  }
  const std::string s = shown(field.substr(0, n + 1));
  const std::size_t w = width(s);
  if (w <= n) {
    out += s;
    return w;
  }
  std::size_t chars = 0, at = 0;
  for (; at < s.size(); ++at)
    if ((static_cast<unsigned char>(s[at]) & 0xC0) != 0x80 && chars++ == n - 1) break;
  out.append(s, 0, at);
  out += "…";
  return n;
}

std::size_t cellWidth(std::string_view field, std::size_t n) {
  if (field.size() <= n && plain(field)) return field.size();
  std::string s;
  return appendCell(s, field, n);
}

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

// The table's raw row: a line not shown in cells.
void appendRaw(std::string& out, const Line& line) {
  if (line.length == 0) {
    out += "(empty)";
    return;
  }
  const std::uint64_t fields = line.colons + 1;
  appendNumber(out, fields);
  out += fields == 1 ? " field: " : " fields: ";
  appendCell(out, line.text, kRawLineAtMost);
}

bool inCells(const Line& line, const Fields& fields) {
  return fields.count == kFieldCount && line.length > 0 && !line.cut();
}

void appendCsvCell(std::string& out, std::string_view text) {
  out += ',';
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A fault in a line's own cell or object: without the line's number.
std::string faultInLine(const Fault& f) {
  if (f.field == 0) return f.message;
  return "field " + std::to_string(f.field) + " (" + fieldName(f.field - 1) + "): " + f.message;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendJsonEscape(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// A UTF-8 text as a JSON string.
void appendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      appendJsonEscape(out, b);
    } else {
      out += c;
    }
  }
  out += '"';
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
      appendJsonEscape(out, b);
    } else {
      appendUtf8(out, codePoint(b));
    }
  }
  out += '"';
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool Output::flush() {
  if (file_ != nullptr && !text_.empty()) {
    if (!failed_ && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) failed_ = true;
    text_.clear();
  }
  return !failed_;
}

TableWidths TableWidths::widest() {
  TableWidths w;
  for (std::size_t f = 0; f < kFieldCount; ++f) w.cells[f] = std::max(width(kHeads[f]), kCellAtMost);
  w.number = digits(UINT64_MAX) + 1;
  return w;
}

TableMeasure::TableMeasure() {
  for (std::size_t f = 0; f < kFieldCount; ++f) widths_.cells[f] = width(kHeads[f]);
  widths_.number = width("line");
}

void TableMeasure::line(const Line& line, const Fields& fields, std::span<const Fault>) {
  widths_.number = std::max(widths_.number, digits(line.number) + 1);
  if (!inCells(line, fields)) return;
  for (std::size_t f = 0; f < kFieldCount; ++f)
    widths_.cells[f] = std::max(widths_.cells[f], cellWidth(fields.at[f], kCellAtMost));
}

void TableWriter::line(const Line& line, const Fields& fields, std::span<const Fault> faults) {
  std::string& out = out_.text();
  if (!headed_) {
    headed_ = true;
    const std::size_t start = out.size();
    appendBlanks(out, widths_.number - std::min(widths_.number, width("line")));
    out += "line";
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      out += "│";
      out += kHeads[f];
      appendBlanks(out, widths_.cells[f] - std::min(widths_.cells[f], width(kHeads[f])));
    }
    while (out.size() > start && out.back() == ' ') out.pop_back();
    out += '\n';
    appendBlanks(out, widths_.number);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      out += "┼";
      for (std::size_t i = 0; i < widths_.cells[f]; ++i) out += "─";
    }
    out += '\n';
  }
  const std::size_t start = out.size();
  const std::size_t numberWidth = digits(line.number) + 1;
  appendBlanks(out, widths_.number - std::min(widths_.number, numberWidth));
  appendNumber(out, line.number);
  out += faults.empty() ? ' ' : '!';
  if (!inCells(line, fields)) {
    out += "│";
    appendRaw(out, line);
  } else {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      out += "│";
      const std::size_t at = out.size();
      const std::size_t cell = appendCell(out, fields.at[f], kCellAtMost);
      const std::size_t blanks = widths_.cells[f] - std::min(widths_.cells[f], cell);
      if (kRight[f])
        out.insert(at, blanks, ' ');
      else
        appendBlanks(out, blanks);
    }
    while (out.size() > start && out.back() == ' ') out.pop_back();
  }
  out += '\n';
  out_.spill();
}

CsvWriter::CsvWriter(Output& out) : out_(out) {
  std::string& text = out_.text();
  text += "line";
  for (const char* head : kHeads) appendCsvCell(text, head);
  text += ",faults\r\n";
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
  cell.clear();
  for (const Fault& fault : faults) {
    if (!cell.empty()) cell += '\n';
    cell += faultInLine(fault);
  }
  appendCsvCell(out, cell);
  out += "\r\n";
  out_.spill();
}

JsonWriter::JsonWriter(Output& out, std::string_view name) : out_(out) {
  std::string& text = out_.text();
  text += "{\"file\": ";
  appendJsonText(text, name);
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
  out += "], \"faults\": [";
  for (std::size_t i = 0; i < faults.size(); ++i) {
    const Fault& f = faults[i];
    out += i == 0 ? "{\"field\": " : ", {\"field\": ";
    if (f.field == 0) {
      out += "null, \"name\": null";
    } else {
      appendNumber(out, f.field);
      out += ", \"name\": ";
      appendJsonText(out, fieldName(f.field - 1));
    }
    out += ", \"message\": ";
    appendJsonText(out, f.message);
    out += '}';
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
  return text;
}

std::string faultList(const std::vector<Fault>& faults) {
  std::string out;
  for (const Fault& f : faults) out += describe(f) + "\n";
  return out;
}

std::string faultList(const Reading& r) { return faultList(r.faults); }

std::string summary(const Tally& t, std::size_t listed, std::string_view name) {
  std::string out(name);
  if (t.lines == 0) return out + ": empty, no lines (the export writes such a file when no marked document has items)";
  out += ": " + counted(t.lines, "line", "lines");
  if (t.faults == 0)
    out += ", no faults";
  else
    out += ", " + counted(t.faults, "fault", "faults") + " in " + counted(t.linesWithFaults, "line", "lines");
  if (t.faults > listed)
    out += " (the first " + std::to_string(listed) + " listed, " + std::to_string(t.faults - listed) + " more not)";
  if (t.linesWithoutDate > 0) out += "; " + counted(t.linesWithoutDate, "line", "lines") + " without a date";
  if (t.linesEndingInCr > 0)
    out += "; " + counted(t.linesEndingInCr, "line ends", "lines end") + " with CR without LF";
  return out;
}

std::string summary(const Reading& r, std::string_view name) { return summary(r.tally, r.faults.size(), name); }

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
