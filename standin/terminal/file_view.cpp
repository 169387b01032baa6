#include "standin/terminal/file_view.h"

#include <algorithm>

#include "format/dowody.h"
#include "format/dowody_view.h"

namespace term {
namespace {
int rowsShown(int screenHeight) { return std::max(1, screenHeight - 2); }
}  // namespace

// The delivered file as its receiver reads it: through the format's reader,
// a table of its fields in UTF-8, every fault it names and a summary.
FileView viewOf(const std::string& name, const std::string* bytes, bool left) {
  FileView v;
  if (bytes == nullptr) {
    v.title = " " + name + ": nothing delivered yet";
    return v;
  }
  const dowody::Reading file = dowody::read(*bytes);
  v.lines = dowody::report(file, name);
  v.title = " " + name + (left ? " (left in the host's folder: its delivery was refused, nothing delivered)" : "") +
            ": " + std::to_string(bytes->size()) + " bytes, " + std::to_string(file.lines.size()) +
            " lines, as its reader sees them, Mazovia shown as UTF-8";
  return v;
}

void FileView::move(Move m, int screenHeight) {
  const int page = rowsShown(screenHeight);
  const int count = static_cast<int>(lines.size());
  switch (m) {
    case Move::Up: top -= 1; break;
    case Move::Down: top += 1; break;
    case Move::PageUp: top -= page; break;
    case Move::PageDown: top += page; break;
    case Move::Home: top = 0, left = 0; break;
    case Move::End: top = count; break;
    case Move::Left: left -= 8; break;
    case Move::Right: left += 8; break;
  }
  top = std::clamp(top, 0, std::max(0, count - page));
  left = std::max(0, left);
}

void drawFile(Screen& s, const FileView& v) {
  const int w = s.width(), h = s.height();
  s.fill(0, 0, w, h, Attr::Ground);
  s.cursor = {};
  s.fill(0, 0, w, 1, Attr::Bar);
  const std::u32string title = fromUtf8(v.title);
  if (static_cast<std::size_t>(v.left) < title.size())
    s.write(0, 0, std::u32string_view(title).substr(static_cast<std::size_t>(v.left)), Attr::Bar, w);
  for (int i = 0; i < rowsShown(h) && v.top + i < static_cast<int>(v.lines.size()); ++i) {
    const std::u32string line = fromUtf8(v.lines[static_cast<std::size_t>(v.top + i)]);
    if (static_cast<std::size_t>(v.left) < line.size())
      s.write(0, 1 + i, std::u32string_view(line).substr(static_cast<std::size_t>(v.left)), Attr::Ground, w);
  }
  s.fill(0, h - 1, w, 1, Attr::Bar);
  s.write(1, h - 1, U"arrows PgUp PgDn Home End scroll   Esc or F5 back to the register", Attr::Bar, w - 1);
}

}  // namespace term
