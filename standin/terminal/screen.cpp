#include "standin/terminal/screen.h"

#include <algorithm>
#include <utility>

#include "support/mazovia.h"

namespace term {

Screen::Screen(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      cells_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

const Cell& Screen::at(int x, int y) const {
  return cells_.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x));
}

void Screen::put(int x, int y, char32_t ch, Attr attr) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  cells_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = {ch, attr};
}

void Screen::fill(int x, int y, int w, int h, Attr attr) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) put(i, j, U' ', attr);
}

int Screen::write(int x, int y, std::u32string_view text, Attr attr, int room) {
  const int n = std::clamp(static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX)), 0, std::max(0, room));
  for (int i = 0; i < n; ++i) put(x + i, y, text[static_cast<std::size_t>(i)], attr);
  return n;
}

void Screen::frame(int x, int y, int w, int h, Attr attr, bool doubleLine) {
  if (w < 2 || h < 2) return;
  const char32_t* c = doubleLine ? U"═║╔╗╚╝" : U"─│┌┐└┘";
  for (int i = x + 1; i < x + w - 1; ++i) {
    put(i, y, c[0], attr);
    put(i, y + h - 1, c[0], attr);
  }
  for (int j = y + 1; j < y + h - 1; ++j) {
    put(x, j, c[1], attr);
    put(x + w - 1, j, c[1], attr);
  }
  put(x, y, c[2], attr);
  put(x + w - 1, y, c[3], attr);
  put(x, y + h - 1, c[4], attr);
  put(x + w - 1, y + h - 1, c[5], attr);
}

std::string Screen::rowText(int y) const {
  std::u32string row;
  for (int x = 0; x < width_; ++x) row += at(x, y).ch;
  row.erase(row.find_last_not_of(U' ') + 1);
  return toUtf8(row);
}

std::string Screen::text() const {
  std::string out;
  for (int y = 0; y < height_; ++y) out += rowText(y) + '\n';
  return out;
}

char32_t plainForm(char32_t ch) {
  if (ch < 0x80) return ch;
  static constexpr std::pair<std::u32string_view, char32_t> kPlain[] = {
      {U"ą", U'a'},  {U"ć", U'c'},  {U"ę", U'e'}, {U"ł", U'l'}, {U"ń", U'n'},  {U"ó", U'o'},  {U"śš", U's'},
      {U"źż", U'z'}, {U"Ą", U'A'},  {U"Ć", U'C'}, {U"Ę", U'E'}, {U"Ł", U'L'},  {U"Ń", U'N'},  {U"Ó", U'O'},
      {U"Ś", U'S'},  {U"ŹŻ", U'Z'}, {U"«", U'<'}, {U"»", U'>'}, {U"─═", U'-'}, {U"│║", U'|'}, {U"┌┐└┘╔╗╚╝", U'+'},
  };
  for (const auto& [from, to] : kPlain)
    if (from.find(ch) != std::u32string_view::npos) return to;
  return U'?';
}

std::u32string fromUtf8(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) out += mazovia::decodeUtf8(utf8, i);
  return out;
}

std::string toUtf8(std::u32string_view cells) {
  std::string out;
  for (char32_t c : cells) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

char32_t shownAs(unsigned char b) {
  if (b >= 0x20 && b < 0x7F) return b;
  for (const mazovia::Letter& l : mazovia::kLetters)
    if (l.mazovia == b) return l.code;
  return U'?';
}

namespace {
bool isMarkup(unsigned char b) { return b >= 0x01 && b <= 0x05; }
}  // namespace

std::u32string fromMazovia(std::string_view mz) {
  std::u32string out;
  for (unsigned char b : mz)
    if (!isMarkup(b)) out += shownAs(b);
  return out;
}

int writeMarked(Screen& s, int x, int y, std::string_view mz, Attr normal, int room) {
  static constexpr Attr kSwitch[] = {Attr::Markup2, Attr::Markup3, Attr::Markup4, Attr::Markup5};
  Attr attr = normal;
  int n = 0;
  for (unsigned char b : mz) {
    if (b == 0x01) {
      attr = normal;
    } else if (isMarkup(b)) {
      attr = kSwitch[b - 0x02];
    } else {
      if (n >= room) break;
      s.put(x + n++, y, shownAs(b), attr);
    }
  }
  return n;
}

void drawNotice(Screen& s, const std::vector<std::string>& text) {
  s.fill(0, 0, s.width(), s.height(), Attr::Notice);
  s.cursor = {};
  // Each line wrapped at blanks to the screen's width.
  std::vector<std::u32string> lines;
  for (const std::string& utf8 : text) {
    const std::u32string line = fromUtf8(utf8);
    std::u32string out;
    for (std::size_t i = 0; i <= line.size();) {
      const std::size_t blank = std::min(line.find(U' ', i), line.size());
      const std::u32string word = line.substr(i, blank - i);
      if (!out.empty() && static_cast<int>(out.size() + 1 + word.size()) > s.width()) {
        lines.push_back(out);
        out.clear();
      }
      out += (out.empty() ? U"" : U" ") + word;
      i = blank + 1;
    }
    lines.push_back(out);
  }
  const int top = std::max(0, (s.height() - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int x = std::max(0, (s.width() - static_cast<int>(lines[i].size())) / 2);
    s.write(x, top + static_cast<int>(i), lines[i], Attr::Notice, s.width() - x);
  }
}

}  // namespace term
