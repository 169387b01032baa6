#include "format/dowody_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <vector>

namespace dowody {
namespace {

// Column heads of the table: the empty fields by their number.
constexpr std::array<const char*, kFieldCount> kHeads{
    "firm", "date", "text A", "text C", "name", "O/T", "price", "8", "text B",
    "quantity", "VAT", "number", "+", "V/D", "branch", "2", "17", "18",
};

constexpr std::size_t kCellAtMost = 30;     // characters of a cell
constexpr std::size_t kRawLineAtMost = 100;  // characters of a line shown whole

// Characters of a UTF-8 text (every character here takes one cell).
std::size_t width(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `n` characters of a UTF-8 text, with "…" when it was longer.
std::string cut(const std::string& utf8, std::size_t n) {
  if (width(utf8) <= n) return utf8;
  std::size_t chars = 0, at = 0;
  for (; at < utf8.size(); ++at)
    if ((static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80 && chars++ == n - 1) break;
  return utf8.substr(0, at) + "…";
}

// Shown, cut before conversion so a long field costs nothing.
std::string cell(std::string_view field, std::size_t n) {
  return cut(shown(field.substr(0, n + 1)), n);
}

void pad(std::string& out, const std::string& text, std::size_t to, bool right) {
  const std::string blanks(to - std::min(to, width(text)), ' ');
  out += right ? blanks + text : text + blanks;
}

std::set<std::size_t> linesWithFaults(const Reading& r) {
  std::set<std::size_t> out;
  for (const Fault& f : r.faults) out.insert(f.line);
  return out;
}

std::string csvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string table(const Reading& r) {
  if (r.lines.empty()) return "";
  const std::set<std::size_t> faulty = linesWithFaults(r);
  // Cells first, to size the columns.
  struct Row {
    std::string number;
    std::vector<std::string> cells;  // empty: the line is shown whole in `raw`
    std::string raw;
  };
  std::vector<Row> rows;
  rows.reserve(r.lines.size());
  std::array<std::size_t, kFieldCount> widths{};
  for (std::size_t f = 0; f < kFieldCount; ++f) widths[f] = width(kHeads[f]);
  std::size_t numberWidth = width("line");
  for (const Line& line : r.lines) {
    Row row;
    row.number = std::to_string(line.number) + (faulty.count(line.number) ? "!" : " ");
    numberWidth = std::max(numberWidth, row.number.size());
    const std::vector<std::string_view> fields = line.fields();
    if (fields.size() == kFieldCount && !line.text.empty()) {
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        row.cells.push_back(cell(fields[f], kCellAtMost));
        widths[f] = std::max(widths[f], width(row.cells.back()));
      }
    } else {
      row.raw = line.text.empty() ? std::string("(empty)")
                                  : std::to_string(fields.size()) + (fields.size() == 1 ? " field: " : " fields: ") +
                                        cell(line.text, kRawLineAtMost);
    }
    rows.push_back(std::move(row));
  }

  const bool right[kFieldCount] = {false, false, false, false, false, false, true, false, false,
                                   true,  false, false, false, false, false, false, false, false};
  std::string out;
  pad(out, "line", numberWidth, true);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    out += "│";
    pad(out, kHeads[f], widths[f], false);
  }
  out.erase(out.find_last_not_of(' ') + 1);
  out += '\n';
  out.append(numberWidth, ' ');
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    out += "┼";
    for (std::size_t i = 0; i < widths[f]; ++i) out += "─";
  }
  out += "\n";
  for (const Row& row : rows) {
    pad(out, row.number, numberWidth, true);
    if (row.cells.empty()) {
      ((out += "│") += row.raw) += '\n';
      continue;
    }
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      out += "│";
      pad(out, row.cells[f], widths[f], right[f]);
    }
    out.erase(out.find_last_not_of(' ') + 1);
    out += "\n";
  }
  return out;
}

std::string faultList(const Reading& r) {
  std::string out;
  for (const Fault& f : r.faults) out += describe(f) + "\n";
  return out;
}

std::string summary(const Reading& r, std::string_view name) {
  std::string out(name);
  if (r.lines.empty()) return out + ": empty, no lines (the export writes such a file when no marked document has items)";
  out += ": " + std::to_string(r.lines.size()) + (r.lines.size() == 1 ? " line" : " lines");
  if (r.faults.empty()) return out + ", no faults";
  const std::size_t lines = linesWithFaults(r).size();
  return out + ", " + std::to_string(r.faults.size()) + (r.faults.size() == 1 ? " fault" : " faults") + " in " +
         std::to_string(lines) + (lines == 1 ? " line" : " lines");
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
  std::string out = "line";
  for (std::size_t f = 0; f < kFieldCount; ++f) (out += ',') += csvCell(kHeads[f]);
  out += "\r\n";
  for (const Line& line : r.lines) {
    out += std::to_string(line.number);
    for (std::string_view field : line.fields()) (out += ',') += csvCell(shown(field));
    out += "\r\n";
  }
  return out;
}

std::string json(const Reading& r, std::string_view name, std::size_t bytes) {
  std::string out = "{\"file\": " + jsonText(name) + ", \"bytes\": " + std::to_string(bytes) +
                    ", \"valid\": " + (r.valid() ? "true" : "false") + ",\n \"lines\": [";
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"line\": " + std::to_string(r.lines[i].number) + ", \"fields\": [";
    const std::vector<std::string_view> fields = r.lines[i].fields();
    for (std::size_t f = 0; f < fields.size(); ++f) out += (f == 0 ? "" : ", ") + jsonText(shown(fields[f]));
    out += "]}";
  }
  out += r.lines.empty() ? "],\n \"faults\": [" : "\n ],\n \"faults\": [";
  for (std::size_t i = 0; i < r.faults.size(); ++i) {
    const Fault& f = r.faults[i];
    out += i == 0 ? "\n" : ",\n";
    out += "  {\"line\": " + std::to_string(f.line) + ", \"field\": " +
           (f.field == 0 ? std::string("null") : std::to_string(f.field)) + ", \"name\": " +
           (f.field == 0 ? std::string("null") : jsonText(fieldName(f.field - 1))) +
           ", \"message\": " + jsonText(f.message) + "}";
  }
  out += r.faults.empty() ? "]}\n" : "\n ]}\n";
  return out;
}

}  // namespace dowody
