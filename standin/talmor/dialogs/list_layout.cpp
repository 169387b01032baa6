#include "standin/talmor/dialogs/list_layout.h"

#include <algorithm>

namespace talmor::dialogs {

std::vector<Column> columnsOf(std::string_view layout, int total) {
  std::vector<Column> cols;
  std::size_t i = 0;
  while (i < layout.size()) {
    Column c;
    const char letter = layout[i++];
    if (letter != 'l' && letter != 'p' && letter != 'z') return {};
    const bool negative = i < layout.size() && layout[i] == '-';
    if (negative) ++i;
    int width = 0, digits = 0;
    for (; i < layout.size() && layout[i] >= '0' && layout[i] <= '9'; ++i, ++digits)
      width = std::min(width * 10 + (layout[i] - '0'), 9999);
    if (digits == 0) return {};
    c.width = negative ? -1 : width;
    c.right = letter == 'p';
    if (letter != 'z') {
      const std::size_t end = std::min(layout.find('\r', i), layout.size());
      c.title = std::string(layout.substr(i, end - i));
      i = end < layout.size() ? end + 1 : end;
    }
    cols.push_back(std::move(c));
  }
  int fixed = 0;
  for (const Column& c : cols) fixed += std::max(0, c.width);
  bool restGiven = false;
  int start = 0;
  for (Column& c : cols) {
    if (c.width < 0) {
      c.width = restGiven ? 0 : std::max(0, total - fixed);
      restGiven = true;
    }
    c.start = start;
    c.width = std::clamp(c.width, 0, std::max(0, total - start));
    start += c.width;
  }
  return cols;
}

CellSpan placeIn(const Column& c, bool last, int cells) {
  const int room = std::max(0, last ? c.width : c.width - 1);
  const int shown = std::clamp(cells, 0, room);
  return {c.start + (c.right ? room - shown : 0), shown};
}

std::size_t headerOf(const Dialog& d, const Control& list) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    if (c.type == kStaticText && c.y + 1 == list.y && c.x == list.x && !columnsOf(c.text, list.width).empty()) return i;
  }
  return d.controls.size();
}

std::vector<std::string_view> splitRow(std::string_view row) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t cr = row.find('\r', from);
    parts.push_back(row.substr(from, cr == std::string_view::npos ? std::string_view::npos : cr - from));
    if (cr == std::string_view::npos) return parts;
    from = cr + 1;
  }
}

}  // namespace talmor::dialogs
