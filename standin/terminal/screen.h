// The terminal's screen as a model: a grid of cells, each one character and
// one display attribute, drawn by the screens of this folder and handed whole
// to the terminal. Nothing here knows the terminal library, so what goes in
// which cell can be tested as text.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace term {

enum class Attr : std::uint8_t {
  Ground,   // the register screen's background and its rows
  Bar,      // title, column header and key lines
  Current,  // the register's current row
  Dialog,   // a dialog's body, frame and normal text
  Markup2,  // what the markup bytes 0x02..0x05 switch to
  Markup3,
  Markup4,
  Markup5,
  Field,          // an input field
  FieldSelected,  // the input field that takes the typing
  ListCurrent,    // the list's current row
  Message,        // a message box
  Stop,           // a message box with the host's STOP flags
  Notice,         // "the terminal is too small"
};

struct Cell {
  char32_t ch = U' ';
  Attr attr = Attr::Ground;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  Screen(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const Cell& at(int x, int y) const;

  // Cells outside the screen are left alone.
  void put(int x, int y, char32_t ch, Attr attr);
  void fill(int x, int y, int w, int h, Attr attr);
  // At most `room` cells of `text` from (x, y); the cells written.
  int write(int x, int y, std::u32string_view text, Attr attr, int room = INT_MAX);
  // A frame round the rectangle, in single or double lines.
  void frame(int x, int y, int w, int h, Attr attr, bool doubleLine = false);

  // Where the terminal's cursor shows; hidden when x is negative.
  struct Cursor {
    int x = -1, y = -1;
  } cursor;

  // Row y as UTF-8, trailing blanks dropped.
  std::string rowText(int y) const;
  // Every row, each ending with '\n'.
  std::string text() const;

 private:
  int width_, height_;
  std::vector<Cell> cells_;
};

std::u32string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u32string_view cells);

// The character a Mazovia byte shows as; '?' for a byte that is no character
// of the code page (control bytes included), so every byte takes one cell.
char32_t shownAs(unsigned char mazovia);
// What a cell shows in a locale without the Polish letters, one cell for one:
// a Polish letter as its plain letter (ó as o, Ł as L), a frame's lines as
// - | +, the list's marks « » as < >, any other character beyond ASCII as ?.
// Left out or blank, as the terminal library would draw them, they would
// shift the columns or hide what a field holds.
char32_t plainForm(char32_t ch);

// A Mazovia text without markup, one cell a byte; markup bytes take none.
std::u32string fromMazovia(std::string_view mazovia);

// A template text with its markup: 0x01 switches back to `normal`, 0x02..0x05
// to Markup2..Markup5; the markup bytes take no cell. The cells written.
int writeMarked(Screen& s, int x, int y, std::string_view mazovia, Attr normal, int room);

// Lines centred on a cleared screen, wrapped at blanks to its width: what
// shows instead of a screen that does not fit.
void drawNotice(Screen& s, const std::vector<std::string>& utf8Lines);

}  // namespace term
