// The reader of DOWODY.TXT and its three views under a fuzzer: the input is a
// file. Every run checks what must hold of any file: a file that reads as
// sound is whole records, each field within its longest; the lines cover the
// file, byte for byte; the faults come in order of line and field; the quick
// path for lines that look sound gives every line the verdict the full check
// gives it; the file read in pieces reads as it reads whole; the JSON parses
// and tells what the reading tells; every CSV row has the same cells; the
// table has a row a line. A failed check aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "support/utf8.h"

namespace {

void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "check_case: %s\n", what);
    std::abort();
  }
}

std::size_t endBytes(dowody::LineEnd end) {
  switch (end) {
    case dowody::LineEnd::CrLf: return 2;
    case dowody::LineEnd::None: return 0;
    default: return 1;
  }
}

// Mazovia bytes as UTF-8, as the JSON gives a field.
std::string shownUtf8(std::string_view mazovia) {
  std::string out;
  for (char c : mazovia) {
    utf8::append(out, dowody::codePoint(static_cast<unsigned char>(c)));
  }
  return out;
}

// RFC 4180 rows: cells, quoted ones with doubled quotes, rows ended by CR LF.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string cell;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      require(cell.empty(), "CSV: a quote inside an unquoted cell");
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(cell);
      cell.clear();
    } else if (c == '\r') {
      require(i + 1 < text.size() && text[i + 1] == '\n', "CSV: CR without LF outside a quoted cell");
      rows.back().push_back(cell);
      cell.clear();
      rows.emplace_back();
      ++i;
    } else {
      require(c != '\n', "CSV: LF outside a quoted cell");
      cell += c;
    }
  }
  require(!quoted && cell.empty() && rows.back().empty(), "CSV: the text does not end with a whole row");
  rows.pop_back();
  return rows;
}

std::string transcript(const std::vector<dowody::Line>& lines, const std::vector<dowody::Fault>& faults,
                       const std::vector<dowody::Fault>& warnings, const dowody::Tally& t) {
  std::string out;
  for (const dowody::Line& l : lines)
    out += std::to_string(l.offset) + "+" + std::to_string(l.length) + "/" + std::to_string(static_cast<int>(l.end)) +
           "/" + std::to_string(l.colons) + ":" + std::string(l.text) + "\n";
  return out + dowody::faultList(faults, warnings) + dowody::summary(t, faults.size(), warnings.size(), "F");
}

// Every line's faults and warnings as the reader hands them on.
struct Verdicts : dowody::LineSink {
  std::vector<std::string> lines;
  void line(const dowody::Line&, const dowody::Fields&, std::span<const dowody::Fault> faults) override {
    std::string v;
    for (const dowody::Fault& f : faults) v += dowody::describe(f) + "\n";
    lines.push_back(std::move(v));
  }
};

// Keeps the lines of a reading in pieces, their texts copied.
struct Keep : dowody::LineSink {
  std::vector<dowody::Line> lines;
  std::vector<std::string> texts;
  void line(const dowody::Line& l, const dowody::Fields&, std::span<const dowody::Fault>) override {
    texts.emplace_back(l.text);
    lines.push_back(l);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const dowody::Reading r = dowody::read(file);
  const dowody::Tally& t = r.tally;

  // The lines cover the file.
  require(t.bytes == size && t.lines == r.lines.size(), "the counts are not the file's");
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const dowody::Line& l = r.lines[i];
    require(l.number == i + 1 && l.offset == at, "a line does not begin where the one before it ended");
    require(l.text.size() == std::min<std::uint64_t>(l.length, dowody::kKeptLine), "a line keeps the wrong bytes");
    require(file.compare(at, l.text.size(), l.text) == 0, "a line's text is not the file's");
    require(l.text.find_first_of("\r\n") == std::string_view::npos, "a line holds its line end");
    at += l.length + endBytes(l.end);
    require(l.end != dowody::LineEnd::None || at == size, "a line without an end is not the last");
  }
  require(at == size, "the lines do not reach the end of the file");

  // A sound file is whole records.
  if (r.valid()) {
    require(r.wholeRecords() && r.wholeLines(), "a sound file is not whole records");
    for (const dowody::Line& l : r.lines) {
      require(l.end == dowody::LineEnd::CrLf && l.colons == dowody::kFieldCount - 1 && l.length <= dowody::kLongestLine,
              "a sound line is not a record");
      // Every rule keeps its field within the most the export writes there.
      const std::vector<std::string_view> fields = l.fields();
      for (std::size_t f = 0; f < dowody::kFieldCount; ++f)
        require(fields[f].size() <= dowody::kFields[f].longest, "a sound field is longer than the export writes it");
    }
  }

  // Faults and warnings in order, and counted.
  require(r.faults.size() == std::min<std::uint64_t>(t.faults, dowody::kFaultsListed), "faults not kept as counted");
  require(r.warnings.size() == std::min<std::uint64_t>(t.warnings, dowody::kFaultsListed),
          "warnings not kept as counted");
  for (const std::vector<dowody::Fault>* list : {&r.faults, &r.warnings})
    for (std::size_t i = 0; i < list->size(); ++i) {
      const dowody::Fault& f = (*list)[i];
      require(f.line >= 1 && f.line <= t.lines && f.field <= dowody::kFieldCount && !f.message.empty() &&
                  f.warning == (list == &r.warnings),
              "a fault out of place");
      if (i > 0) {
        const dowody::Fault& p = (*list)[i - 1];
        require(p.line < f.line || (p.line == f.line && p.field <= f.field), "faults out of order");
      }
    }

  // The quick path and the full check: the same faults and warnings on every
  // line.
  {
    Verdicts quick, full;
    dowody::Reader usual(quick), fully(full);
    fully.fullCheckOnly();
    for (dowody::Reader* reader : {&usual, &fully}) {
      reader->feed(file);
      reader->finish();
    }
    require(quick.lines == full.lines, "the quick path gives a line another verdict than the full check");
  }

  // In pieces as whole: the piece size from the input's length.
  {
    Keep keep;
    dowody::Reader reader(keep);
    const std::size_t piece = size % 61 + 1;
    for (std::size_t i = 0; i < size; i += piece) reader.feed(std::string_view(file).substr(i, piece));
    reader.finish();
    for (std::size_t i = 0; i < keep.lines.size(); ++i) keep.lines[i].text = keep.texts[i];
    require(transcript(keep.lines, reader.listed(), reader.warned(), reader.tally()) ==
                transcript(r.lines, r.faults, r.warnings, t),
            "the file read in pieces reads otherwise than whole");
  }

  // The JSON.
  const nlohmann::json j = nlohmann::json::parse(dowody::json(r, "F"), nullptr, false);
  require(!j.is_discarded(), "the JSON does not parse");
  require(j["bytes"] == size && j["valid"] == r.valid() && j["faultCount"] == t.faults &&
              j["linesWithFaults"] == t.linesWithFaults && j["linesWithoutDate"] == t.linesWithoutDate &&
              j["warningCount"] == t.warnings && j["linesWithWarnings"] == t.linesWithWarnings,
          "the JSON's counts are not the reading's");
  require(j["lines"].size() == r.lines.size(), "the JSON's lines are not the reading's");
  std::size_t fault = 0, warning = 0;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    const nlohmann::json& line = j["lines"][i];
    const dowody::Line& l = r.lines[i];
    require(line["line"] == l.number && line["fields"].size() == l.fields().size(), "a JSON line is not the reading's");
    const std::vector<std::string_view> fields = l.fields();
    for (std::size_t f = 0; f < fields.size(); ++f)
      require(line["fields"][f] == shownUtf8(fields[f]), "a JSON field is not the file's");
    require(line.contains("cut") == l.cut(), "the JSON does not tell a cut line");
    for (const nlohmann::json& jf : line["faults"]) {
      if (fault < r.faults.size()) {
        const dowody::Fault& f = r.faults[fault];
        require(f.line == l.number && jf["message"] == f.message &&
                    (f.field == 0 ? jf["field"].is_null() : jf["field"] == f.field),
                "a JSON fault is not the reading's");
      }
      ++fault;
    }
    for (const nlohmann::json& jw : line["warnings"]) {
      if (warning < r.warnings.size()) {
        const dowody::Fault& w = r.warnings[warning];
        require(w.line == l.number && jw["message"] == w.message &&
                    (w.field == 0 ? jw["field"].is_null() : jw["field"] == w.field),
                "a JSON warning is not the reading's");
      }
      ++warning;
    }
  }
  require(fault == t.faults, "the JSON's faults are not the reading's");
  require(warning == t.warnings, "the JSON's warnings are not the reading's");

  // The CSV: a header and a row a line, every one of 21 cells.
  const auto rows = csvRows(dowody::csv(r));
  require(rows.size() == r.lines.size() + 1, "the CSV has not a row a line");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    require(rows[i].size() == dowody::kFieldCount + 3, "a CSV row of another size");
    require(i == 0 ? rows[i][0] == "line" : rows[i][0] == std::to_string(i), "a CSV row without its line's number");
  }

  // The table: a header of two lines and a row a line.
  const std::string table = dowody::table(r);
  std::size_t breaks = 0;
  for (char c : table) breaks += c == '\n';
  require(breaks == (r.lines.empty() ? 0 : r.lines.size() + 2), "the table has not a row a line");
  return 0;
}
