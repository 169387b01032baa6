#include "standin/terminal/curses_terminal.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string_view>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace term {
namespace {

// Keys the terminal describes only by their escape sequences: xterm's
// modified keys for Ctrl-INS and Ctrl+1 (modifyOtherKeys and CSI u), and
// ESC 1 for Alt+1. A sequence the terminal's description already names keeps
// that code.
struct Sequence {
  const char* bytes;
  Key::Name name;
};
constexpr Sequence kSequences[] = {
    {"\033[2;5~", Key::Name::CtrlIns},
    {"\033[27;5;49~", Key::Name::Ctrl1},
    {"\033[49;5u", Key::Name::Ctrl1},
    {"\0331", Key::Name::Alt1},
};
constexpr int kFirstOwnCode = 0x2000;
int keyCodes[std::size(kSequences)];

void defineSequences() {
  for (std::size_t i = 0; i < std::size(kSequences); ++i) {
    const int known = key_defined(kSequences[i].bytes);
    if (known > 0) {
      keyCodes[i] = known;
    } else {
      keyCodes[i] = kFirstOwnCode + static_cast<int>(i);
      define_key(kSequences[i].bytes, keyCodes[i]);
    }
  }
}

Key fromCode(int c) {
  using N = Key::Name;
  for (std::size_t i = 0; i < std::size(kSequences); ++i)
    if (c == keyCodes[i]) return Key::named(kSequences[i].name);
  if (c >= KEY_F(1) && c <= KEY_F(12)) return Key::named(static_cast<N>(static_cast<int>(N::F1) + (c - KEY_F(1))));
  switch (c) {
    case KEY_UP: return Key::named(N::Up);
    case KEY_DOWN: return Key::named(N::Down);
    case KEY_LEFT: return Key::named(N::Left);
    case KEY_RIGHT: return Key::named(N::Right);
    case KEY_PPAGE: return Key::named(N::PageUp);
    case KEY_NPAGE: return Key::named(N::PageDown);
    case KEY_HOME: return Key::named(N::Home);
    case KEY_END: return Key::named(N::End);
    case KEY_IC: return Key::named(N::Ins);
    case KEY_BACKSPACE: return Key::named(N::Backspace);
    case KEY_ENTER: return Key::named(N::Enter);
    case KEY_RESIZE: return Key::named(N::Resize);
    default: return Key::named(N::None);
  }
}

Key fromChar(wint_t c) {
  using N = Key::Name;
  switch (c) {
    case 27: return Key::named(N::Esc);
    case '\r':
    case '\n': return Key::named(N::Enter);
    case '\t': return Key::named(N::Tab);
    case 8:
    case 127: return Key::named(N::Backspace);
    default: return c < 0x20 ? Key::named(N::None) : Key::character(static_cast<char32_t>(c));
  }
}

// Colour pairs, numbered from 1 as curses counts them.
constexpr short kBar = 1, kCurrent = 2, kDialog = 3, kMark2 = 4, kMark3 = 5, kMark4 = 6, kField = 7, kSelected = 8,
                kMessage = 9, kStop = 10, kNotice = 11;

struct Look {
  short pair;
  attr_t colour;  // with colours
  attr_t mono;    // without
};

Look lookOf(Attr a) {
  switch (a) {
    case Attr::Ground: return {0, A_NORMAL, A_NORMAL};
    case Attr::Bar: return {kBar, A_NORMAL, A_REVERSE};
    case Attr::Current: return {kCurrent, A_BOLD, A_REVERSE | A_BOLD};
    case Attr::Dialog: return {kDialog, A_NORMAL, A_NORMAL};
    case Attr::Markup2:
    case Attr::Markup5: return {kMark2, A_BOLD, A_BOLD};
    case Attr::Markup3: return {kMark3, A_NORMAL, A_UNDERLINE};
    case Attr::Markup4: return {kMark4, A_NORMAL, A_BOLD | A_UNDERLINE};
    case Attr::Field: return {kField, A_NORMAL, A_UNDERLINE};
    case Attr::FieldSelected: return {kSelected, A_NORMAL, A_REVERSE};
    case Attr::ListCurrent: return {kField, A_NORMAL, A_REVERSE};
    case Attr::Message: return {kMessage, A_NORMAL, A_NORMAL};
    case Attr::Stop: return {kStop, A_BOLD, A_BOLD};
    case Attr::Notice: return {kNotice, A_BOLD, A_BOLD};
  }
  return {0, A_NORMAL, A_NORMAL};
}

bool useColours = false;

}  // namespace

bool CursesTerminal::start(std::string& error) {
  if (started_) return true;
  std::setlocale(LC_ALL, "");
  polish_ = true;
  for (
      const wchar_t c : std::wstring_view(
          L"\u0105\u0107\u0119\u0142\u0144\u00F3\u015B\u017A\u017C\u0104\u0106\u0118\u0141\u0143\u00D3\u015A\u0179\u017B")) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    polish_ &= std::wcrtomb(bytes, c, &state) != static_cast<std::size_t>(-1);
  }
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    error = "cannot work with this terminal (is TERM set?)";
    return false;
  }
  started_ = true;
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);
  defineSequences();
  useColours = has_colors();
  if (useColours) {
    start_color();
    use_default_colors();
    init_pair(kBar, COLOR_BLACK, COLOR_CYAN);
    init_pair(kCurrent, COLOR_WHITE, COLOR_BLUE);
    init_pair(kDialog, COLOR_WHITE, COLOR_BLUE);
    init_pair(kMark2, COLOR_YELLOW, COLOR_BLUE);
    init_pair(kMark3, COLOR_CYAN, COLOR_BLUE);
    init_pair(kMark4, COLOR_GREEN, COLOR_BLUE);
    init_pair(kField, COLOR_BLACK, COLOR_CYAN);
    init_pair(kSelected, COLOR_BLACK, COLOR_WHITE);
    init_pair(kMessage, COLOR_BLACK, COLOR_WHITE);
    init_pair(kStop, COLOR_WHITE, COLOR_RED);
    init_pair(kNotice, COLOR_YELLOW, -1);
  }
  return true;
}

void CursesTerminal::stop() {
  if (!started_) return;
  endwin();
  started_ = false;
}

int CursesTerminal::width() const { return started_ ? getmaxx(stdscr) : 0; }
int CursesTerminal::height() const { return started_ ? getmaxy(stdscr) : 0; }

void CursesTerminal::show(const Screen& s) {
  erase();
  for (int y = 0; y < s.height() && y < height(); ++y) {
    for (int x = 0; x < s.width() && x < width(); ++x) {
      const Cell& c = s.at(x, y);
      const Look look = lookOf(c.attr);
      // A character the locale has no bytes for would be left out or drawn
      // blank, and the row's columns would shift.
      const wchar_t ch[2] = {static_cast<wchar_t>(polish_ ? c.ch : plainForm(c.ch)), L'\0'};
      cchar_t cc;
      setcchar(&cc, ch, useColours ? look.colour : look.mono, useColours ? look.pair : 0, nullptr);
      mvadd_wch(y, x, &cc);  // the bottom-right cell is drawn though the cursor cannot move past it
    }
  }
  if (s.cursor.x >= 0) {
    curs_set(1);
    move(s.cursor.y, s.cursor.x);
  } else {
    curs_set(0);
  }
  refresh();
}

Key CursesTerminal::read() {
  for (;;) {
    wint_t c = 0;
    const int r = get_wch(&c);
    if (r == ERR) {
      // Input gone (end of file, a hung-up terminal): a read that keeps failing.
      if (++errors_ >= 100) return Key::named(Key::Name::Closed);
      continue;
    }
    errors_ = 0;
    const Key k = r == KEY_CODE_YES ? fromCode(static_cast<int>(c)) : fromChar(c);
    if (k.name != Key::Name::None) return k;
  }
}

}  // namespace term
