#include "check/dowody_report.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace dowody_report {
namespace {

// Feeds the file to the reader in pieces; "" or why it cannot be read.
std::string readThrough(std::FILE* f, const std::string& name, dowody::Reader& reader) {
  std::vector<char> buffer(1 << 16);
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) reader.feed(std::string_view(buffer.data(), n));
  if (std::ferror(f)) return "cannot read " + name + ": " + std::strerror(errno);
  reader.finish();
  return "";
}

}  // namespace

Outcome report(std::FILE* f, const std::string& name, Form form, dowody::Output& out) {
  Outcome o;
  const bool table = form == Form::Table || form == Form::Wide;
  dowody::TableWidths widths;
  if (table) {
    // The widths of the columns first: every cell of the file measured.
    dowody::TableMeasure measure(form == Form::Wide ? dowody::TableForm::Wide : dowody::TableForm::Narrow);
    dowody::Reader reader(measure, false);
    if (o.unread = readThrough(f, name, reader); !o.unread.empty()) return o;
    if (std::fseek(f, 0, SEEK_SET) != 0) {
      o.unread = "cannot read " + name + " again: " + std::strerror(errno);
      return o;
    }
    widths = measure.widths();
  }
  std::optional<dowody::TableWriter> tableWriter;
  std::optional<dowody::CsvWriter> csv;
  std::optional<dowody::JsonWriter> json;
  dowody::LineSink* sink = nullptr;
  switch (form) {
    case Form::Table:
    case Form::Wide: sink = &tableWriter.emplace(out, widths); break;
    case Form::Csv: sink = &csv.emplace(out); break;
    case Form::Json: sink = &json.emplace(out, name); break;
  }
  dowody::Reader reader(*sink);
  if (o.unread = readThrough(f, name, reader); !o.unread.empty()) return o;
  if (json) json->finish(reader.tally());
  o.tally = reader.tally();
  o.summary = dowody::summary(o.tally, reader.listed().size(), reader.warned().size(), name) + "\n";
  o.verdict = dowody::faultList(reader.listed(), reader.warned()) + o.summary;
  return o;
}

}  // namespace dowody_report
