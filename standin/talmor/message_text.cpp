#include "standin/talmor/message_text.h"

#include <cstdlib>

#include "support/mazovia.h"

namespace talmor {
namespace {

struct Stop {
  bool right;
  int column;
};

std::vector<Stop> parseStops(const std::string& spec) {
  std::vector<Stop> stops;
  for (std::size_t i = 0; i < spec.size();) {
    const char kind = spec[i++];
    char* end = nullptr;
    const long column = std::strtol(spec.c_str() + i, &end, 10);
    const std::size_t used = static_cast<std::size_t>(end - (spec.c_str() + i));
    if (used == 0) break;
    i += used;
    stops.push_back({kind == 'p', static_cast<int>(column)});
  }
  return stops;
}

// Cells of a text: markup bytes dropped, one cell per byte otherwise.
std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    if (c > 0x05) out += static_cast<char>(c);
  return out;
}

std::string layOut(const std::string& line, const std::vector<Stop>& stops) {
  std::string out;
  std::size_t field = 0, start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    std::string part = visible(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (field == 0 || field > stops.size()) {
      out += part;
    } else {
      const Stop& s = stops[field - 1];
      const int at = s.right ? s.column - static_cast<int>(part.size()) : s.column;
      if (static_cast<int>(out.size()) < at)
        out.append(static_cast<std::size_t>(at) - out.size(), ' ');
      else
        out += ' ';
      out += part;
    }
    if (tab == std::string::npos) break;
    start = tab + 1;
    ++field;
  }
  return out;
}

}  // namespace

std::vector<std::string> renderMessage(const std::string& text) {
  std::vector<std::string> lines;
  std::vector<Stop> stops;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (line.size() > 2 && line[0] == '\x01' && line[1] == 't') {
      const std::size_t close = line.find('\x01', 2);
      if (close != std::string::npos) {
        stops = parseStops(line.substr(2, close - 2));
        line = line.substr(close + 1);
      }
    }
    lines.push_back(mazovia::toUtf8(layOut(line, stops)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace talmor
