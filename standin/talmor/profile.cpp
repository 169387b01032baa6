// ProfileAccess: values of ini files in the host's folder.
//
// A read matches the format's conversions against the stored value's items,
// which are separated by commas; an item between double quotes is taken
// without them (and may then hold commas). "%d" stores one 32-bit integer;
// "%Ns" stores at most N characters and the zero byte; a plain "%s" stores the
// whole item. The status is 0 when the key was found and every conversion got
// an item, 1 otherwise. A write formats the values with the format and stores
// the result as the key's value, creating the file and section as needed; its
// status is 1 when the file cannot be written. Only a regular file is an ini
// file: a folder, a device or a link of that name is neither read nor written.
// A write makes a new file and renames it over the old one, so a hard link to
// the old file keeps its bytes.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin/talmor/exports.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/format.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/state.h"

namespace talmor {
namespace {

std::string iniPath(const char* file) { return state().config.iniDirectory + "/" + file; }

// Whether the path names a regular file, or nothing yet.
bool fileOrNothing(const std::string& path) {
  const EntryKind kind = entryKind(path);
  return kind == EntryKind::Nothing || kind == EntryKind::File;
}

// The ini file's lines as stored (CR LF or LF), without their ends; none when
// it is not a regular file.
std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  if (!fileOrNothing(path)) return lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool isSection(const std::string& line, const std::string& name) {
  return line.size() == name.size() + 2 && line.front() == '[' && line.back() == ']' &&
         line.compare(1, name.size(), name) == 0;
}

// Index of the key's line within the section, or -1; `end` receives the line
// after the section's last line (or -1 when there is no such section).
int findKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key, int& end) {
  end = -1;
  bool inside = false;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l.front() == '[') {
      if (inside) return -1;
      inside = isSection(l, section);
      if (inside) end = i + 1;
      continue;
    }
    if (!inside) continue;
    if (!l.empty()) end = i + 1;
    if (l.size() > key.size() && l.compare(0, key.size(), key) == 0 && l[key.size()] == '=') return i;
  }
  return -1;
}

// Splits a stored value into items.
std::vector<std::string> items(const std::string& value) {
  std::vector<std::string> out;
  std::size_t i = 0;
  for (;;) {
    std::string item;
    if (i < value.size() && value[i] == '"') {
      const std::size_t close = value.find('"', i + 1);
      if (close == std::string::npos) {
        item = value.substr(i + 1);
        i = value.size();
      } else {
        item = value.substr(i + 1, close - i - 1);
        i = close + 1;
        // Anything between the closing quote and the next comma belongs to it.
        const std::size_t comma = value.find(',', i);
        item += value.substr(i, (comma == std::string::npos ? value.size() : comma) - i);
        i = comma == std::string::npos ? value.size() : comma;
      }
    } else {
      const std::size_t comma = value.find(',', i);
      item = value.substr(i, (comma == std::string::npos ? value.size() : comma) - i);
      i = comma == std::string::npos ? value.size() : comma;
    }
    out.push_back(item);
    if (i >= value.size()) break;
    ++i;  // the comma
  }
  return out;
}

host::i16 read(const std::string& value, const char* format, va_list values) {
  const std::vector<std::string> parts = items(value);
  std::size_t next = 0;
  bool complete = true;
  for (const char* f = format; *f; ++f) {
    if (*f != '%') continue;
    ++f;
    if (*f == '%') continue;
    long width = -1;
    if (*f >= '0' && *f <= '9') width = std::strtol(f, const_cast<char**>(&f), 10);
    if (*f == 'd') {
      auto* target = va_arg(values, host::i32*);
      if (next < parts.size())
        *target = static_cast<host::i32>(std::strtol(parts[next++].c_str(), nullptr, 10));
      else
        complete = false;
    } else if (*f == 's') {
      auto* target = va_arg(values, char*);
      if (next < parts.size()) {
        const std::string& item = parts[next++];
        const std::size_t n = width < 0 ? item.size() : std::min(item.size(), static_cast<std::size_t>(width));
        std::memcpy(target, item.data(), n);
        target[n] = 0;
      } else {
        complete = false;
      }
    } else {
      return 1;  // a conversion this host does not read
    }
  }
  return complete ? 0 : 1;
}

}  // namespace

std::optional<std::string> profileValue(const std::string& file, const std::string& section, const std::string& key) {
  const auto lines = readLines(iniPath(file.c_str()));
  int end;
  const int at = findKey(lines, section, key, end);
  if (at < 0) return std::nullopt;
  return lines[at].substr(key.size() + 1);
}

bool setProfileValue(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value, std::string* error) {
  const std::string path = iniPath(file.c_str());
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!fileOrNothing(path)) return fail(path + " is " + entryKindName(entryKind(path)) + ", not a file");
  std::vector<std::string> lines = readLines(path);
  int end;
  const int at = findKey(lines, section, key, end);
  const std::string line = key + "=" + value;
  if (at >= 0 && lines[at] == line) return true;  // the file holds the value already: not rewritten
  if (at >= 0) {
    lines[at] = line;
  } else if (end >= 0) {
    lines.insert(lines.begin() + end, line);
  } else {
    lines.push_back("[" + section + "]");
    lines.push_back(line);
  }
  std::string bytes;
  for (const auto& l : lines) bytes.append(l).append("\r\n");
  std::string why;
  if (!replaceWhole(path, bytes, why)) return fail(why);
  return true;
}

}  // namespace talmor

extern "C" host::i16 MERDAL_CDECL ProfileAccess(host::str file, host::u16 mode, host::str section, host::str key,
                                                host::str format, va_list values) {
  // The host keeps its ini files in one folder: a bare file name only.
  if (!file || !section || !key || !format || std::strpbrk(file, "/\\:") || std::strstr(file, "..")) return 1;
  if (mode == 1) {
    const auto value = talmor::profileValue(file, section, key);
    if (!value) return 1;
    return talmor::read(*value, format, values);
  }
  if (mode == 2) {
    return talmor::setProfileValue(file, section, key, talmor::vformat(format, values)) ? 0 : 1;
  }
  return 1;
}
