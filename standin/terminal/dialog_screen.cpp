#include "standin/terminal/dialog_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "standin/talmor/dialogs/control_text.h"
#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/list_layout.h"
#include "support/bounded_text.h"
#include "support/mazovia.h"

namespace term {
namespace td = talmor::dialogs;

namespace {

struct Origin {
  int x, y;
};

void drawField(Screen& s, Origin o, const td::Control& c, const td::FieldBinding* f, const void* data, bool selected) {
  const Attr attr = selected ? Attr::FieldSelected : Attr::Field;
  s.fill(o.x + c.x, o.y + c.y, c.width, 1, attr);
  std::u32string value;
  if (f != nullptr && data != nullptr)
    value = fromMazovia(text::inRoom(static_cast<const unsigned char*>(data) + f->offset, f->maxLength));
  const int shown = s.write(o.x + c.x, o.y + c.y, value, attr, c.width);
  if (selected) s.cursor = {o.x + c.x + std::min(shown, std::max(0, c.width - 1)), o.y + c.y};
}

void drawList(Screen& s, Origin o, const td::Dialog& d, const td::Control& l, const td::ListState* state) {
  const std::size_t h = td::headerOf(d, l);
  const auto cols = h < d.controls.size() ? td::columnsOf(d.controls[h].text, l.width) : std::vector<td::Column>{};
  auto cell = [&](int y, std::size_t k, std::string_view value, Attr attr) {
    const std::u32string text = fromMazovia(value);
    const td::CellSpan at = td::placeIn(cols[k], k + 1 == cols.size(), static_cast<int>(text.size()));
    s.write(o.x + l.x + at.offset, y, text, attr, at.room);
  };
  if (h < d.controls.size())
    for (std::size_t k = 0; k < cols.size(); ++k) cell(o.y + d.controls[h].y, k, cols[k].title, Attr::Dialog);
  if (state == nullptr) return;

  for (std::size_t i = 0; i < state->rows.size() && i < l.height; ++i) {
    const int y = o.y + l.y + static_cast<int>(i);
    const bool current = state->top + static_cast<std::int32_t>(i) == state->current;
    const Attr attr = current ? Attr::ListCurrent : Attr::Dialog;
    s.fill(o.x + l.x, y, l.width, 1, attr);
    if (current) s.put(o.x + l.x - 1, y, U'>', Attr::Dialog);
    const auto fields = td::splitRow(state->rows[i]);
    if (cols.empty()) {
      std::string joined(state->rows[i]);
      std::replace(joined.begin(), joined.end(), '\r', ' ');
      s.write(o.x + l.x, y, fromMazovia(joined), attr, l.width);
      continue;
    }
    for (std::size_t k = 0; k < cols.size() && k < fields.size(); ++k) cell(y, k, fields[k], attr);
  }
  // More rows above or below than the list shows.
  const int edge = o.x + l.x + l.width;
  if (state->top > 0) s.put(edge, o.y + l.y, U'↑', Attr::Dialog);
  if (state->top + l.height < state->count) s.put(edge, o.y + l.y + l.height - 1, U'↓', Attr::Dialog);
}

}  // namespace

bool drawDialog(Screen& s, const td::RunView& v) {
  const td::Dialog& d = *v.dialog;
  if (s.width() < d.width || s.height() < d.height) {
    drawNotice(s, {"The terminal is " + std::to_string(s.width()) + " x " + std::to_string(s.height()) + " cells;",
                   "the dialog \"" + mazovia::toUtf8(d.title) + "\" needs " + std::to_string(d.width) + " x " +
                       std::to_string(d.height) + ".",
                   "Enlarge the window to go on."});
    return false;
  }
  // Centred on the rows above the key line, when there is one.
  const bool keyLine = s.height() >= d.height + 2;
  const Origin o{(s.width() - d.width) / 2, ((keyLine ? s.height() - 1 : s.height()) - d.height) / 2};
  s.cursor = {};
  s.fill(o.x, o.y, d.width, d.height, Attr::Dialog);
  s.frame(o.x, o.y, d.width, d.height, Attr::Dialog, true);
  const std::u32string title = fromMazovia(d.title);
  const int len = std::min(std::max(0, d.width - 4), static_cast<int>(title.size()));
  if (len > 0) {
    const int x = o.x + (d.width - len - 2) / 2;
    s.put(x, o.y, U' ', Attr::Dialog);
    s.write(x + 1, o.y, title, Attr::Dialog, len);
    s.put(x + 1 + len, o.y, U' ', Attr::Dialog);
  }

  const auto fields = td::bindFields(d);
  std::vector<std::size_t> headers;
  for (const td::Control& c : d.controls)
    if (c.type == td::kList) headers.push_back(td::headerOf(d, c));
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const td::Control& c = d.controls[i];
    if (c.height == 0) continue;
    const bool selected = v.selected && *v.selected == i;
    switch (c.type) {
      case td::kButton:
      case td::kLabel: writeMarked(s, o.x + c.x, o.y + c.y, td::shownText(c), Attr::Dialog, c.width); break;
      case td::kStaticText:
        if (std::find(headers.begin(), headers.end(), i) == headers.end())
          writeMarked(s, o.x + c.x, o.y + c.y, td::shownText(c), Attr::Dialog, c.width);
        break;
      case td::kInputField: {
        const auto f = std::find_if(fields.begin(), fields.end(),
                                    [&](const td::FieldBinding& b) { return b.control == i; });
        drawField(s, o, c, f != fields.end() ? &*f : nullptr, v.data, selected);
        break;
      }
      case td::kList: drawList(s, o, d, c, v.list); break;
      case td::kFrame: s.frame(o.x + c.x, o.y + c.y, c.width, c.height, Attr::Dialog); break;
    }
  }
  if (keyLine) {
    const std::u32string keys = fromUtf8(v.list != nullptr ? kListKeys : kFieldKeys);
    s.fill(0, s.height() - 1, s.width(), 1, Attr::Bar);
    s.write(std::max(0, (s.width() - static_cast<int>(keys.size())) / 2), s.height() - 1, keys, Attr::Bar, s.width());
  }
  // The status line, when a step was refused: the row above the key line
  // where the dialog leaves it free, else the screen's last row.
  if (!v.status.empty()) {
    const int y = o.y + d.height <= s.height() - 2 ? s.height() - 2 : s.height() - 1;
    s.fill(0, y, s.width(), 1, Attr::Notice);
    s.write(1, y, fromUtf8(v.status), Attr::Notice, s.width() - 1);
  }
  return true;
}

}  // namespace term
