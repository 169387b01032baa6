#include "standin/talmor/dialogs/picture.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "standin/talmor/dialogs/control_text.h"
#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/list_layout.h"
#include "support/bounded_text.h"
#include "support/mazovia.h"

namespace talmor::dialogs {
namespace {

// The cells a text takes: markup bytes dropped, anything the screen cannot
// show as one cell (control bytes, bytes outside the code page) as '?'.
std::string cells(std::string_view text) {
  std::string out;
  for (unsigned char b : text) {
    if (b >= 0x01 && b <= 0x05) continue;
    const bool letter = std::any_of(mazovia::kLetters.begin(), mazovia::kLetters.end(),
                                    [&](const mazovia::Letter& l) { return l.mazovia == b; });
    out += (b >= 0x20 && b < 0x7F) || letter ? static_cast<char>(b) : '?';
  }
  return out;
}

class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), rows_(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), ' ')) {}

  void put(int x, int y, char c) {
    if (x >= 0 && y >= 0 && x < width_ && y < static_cast<int>(rows_.size()))
      rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = c;
  }

  // At most `room` cells of `s` from (x, y).
  void text(int x, int y, std::string_view s, int room) {
    for (int i = 0; i < room && i < static_cast<int>(s.size()); ++i) put(x + i, y, s[static_cast<std::size_t>(i)]);
  }

  void box(int x, int y, int w, int h) {
    if (w < 2 || h < 2) return;
    for (int i = 1; i < w - 1; ++i) {
      put(x + i, y, '-');
      put(x + i, y + h - 1, '-');
    }
    for (int j = 1; j < h - 1; ++j) {
      put(x, y + j, '|');
      put(x + w - 1, y + j, '|');
    }
    for (int cx : {x, x + w - 1})
      for (int cy : {y, y + h - 1}) put(cx, cy, '+');
  }

  std::string utf8() const {
    std::string out;
    for (const std::string& row : rows_) out += mazovia::toUtf8(row) + '\n';
    return out;
  }

 private:
  int width_;
  std::vector<std::string> rows_;
};

void cell(Canvas& cv, int x, int y, const Column& c, bool last, std::string_view value) {
  const std::string s = cells(value);
  const CellSpan span = placeIn(c, last, static_cast<int>(s.size()));
  cv.text(x + span.offset, y, s, span.room);
}

void drawList(Canvas& cv, const Dialog& d, const Control& l, const ListState* state) {
  const std::size_t h = headerOf(d, l);
  const auto cols = h < d.controls.size() ? columnsOf(d.controls[h].text, l.width) : std::vector<Column>{};
  if (h < d.controls.size()) {
    const Control& hc = d.controls[h];
    for (std::size_t k = 0; k < cols.size(); ++k) cell(cv, hc.x, hc.y, cols[k], k + 1 == cols.size(), cols[k].title);
  }
  if (state == nullptr) return;
  for (std::size_t i = 0; i < state->rows.size() && i < l.height; ++i) {
    const int y = l.y + static_cast<int>(i);
    const auto fields = splitRow(state->rows[i]);
    if (cols.empty()) {
      std::string joined(state->rows[i]);
      std::replace(joined.begin(), joined.end(), '\r', ' ');
      cv.text(l.x, y, cells(joined), l.width);
      continue;
    }
    for (std::size_t k = 0; k < cols.size() && k < fields.size(); ++k)
      cell(cv, l.x, y, cols[k], k + 1 == cols.size(), fields[k]);
  }
  const std::int32_t at = state->current - state->top;
  if (state->count > 0 && at >= 0 && at < l.height) cv.put(l.x > 0 ? l.x - 1 : l.x, l.y + at, '>');
}

}  // namespace

std::string picture(const Dialog& d, const void* data, const ListState* list) {
  Canvas cv(d.width, d.height);
  cv.box(0, 0, d.width, d.height);
  const std::string title = cells(d.title);
  const int room = std::max(0, d.width - 4);
  const int len = std::min(room, static_cast<int>(title.size()));
  if (len > 0) {
    std::string shown(1, ' ');
    shown.append(title, 0, static_cast<std::size_t>(len)).push_back(' ');
    cv.text((d.width - len - 2) / 2, 0, shown, len + 2);
  }

  const auto fields = bindFields(d);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t nextField = 0;
  std::vector<std::size_t> headers;
  for (const Control& c : d.controls)
    if (c.type == kList) headers.push_back(headerOf(d, c));

  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Control& c = d.controls[i];
    if (c.height == 0) continue;
    switch (c.type) {
      case kButton:
      case kLabel: cv.text(c.x, c.y, cells(shownText(c)), c.width); break;
      case kStaticText:
        if (std::find(headers.begin(), headers.end(), i) == headers.end())
          cv.text(c.x, c.y, cells(shownText(c)), c.width);
        break;
      case kInputField: {
        std::string value;
        if (bytes != nullptr && nextField < fields.size()) {
          const FieldBinding& f = fields[nextField];
          value = cells(text::inRoom(bytes + f.offset, f.maxLength));
        }
        ++nextField;
        value.resize(std::max<std::size_t>(value.size(), c.width), '_');
        cv.text(c.x, c.y, value, c.width);
        break;
      }
      case kList: drawList(cv, d, c, list); break;
      case kFrame: cv.box(c.x, c.y, c.width, c.height); break;
    }
  }
  return cv.utf8();
}

}  // namespace talmor::dialogs
