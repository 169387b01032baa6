// DOWODY.TXT as read by the reader, shown: a table for a person, CSV and JSON
// for tools, and the verdict. Every text is UTF-8; the file's bytes are shown
// as by dowody::shown().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/dowody.h"

namespace dowody {

// A header and one row per line; a line without its 18 fields is shown as it
// is after its number. A '!' after a line's number marks a line with faults.
// Cells longer than 30 characters are cut with "…". Empty for no lines.
std::string table(const Reading& reading);

// Every fault, one to a line, as describe() gives it.
std::string faultList(const Reading& reading);

// One line: the name, the lines, and the number of faults or that there are none.
std::string summary(const Reading& reading, std::string_view name);

// What a person is shown of a file: the table, every fault and the summary,
// one text a line.
std::vector<std::string> report(const Reading& reading, std::string_view name);

// RFC 4180: a header, then per line its number and its fields, CR LF.
std::string csv(const Reading& reading);

// {"file", "bytes", "valid", "lines": [{"line", "fields": [...]}],
//  "faults": [{"line", "field" (null for the line), "name", "message"}]}
std::string json(const Reading& reading, std::string_view name, std::size_t bytes);

}  // namespace dowody
