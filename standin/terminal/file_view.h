// The viewer pane: a delivered export file, Mazovia shown as UTF-8, one line a
// CR LF line, scrolled both ways (its title with it).
#pragma once

#include <string>
#include <vector>

#include "standin/terminal/screen.h"

namespace term {

struct FileView {
  std::string title;               // UTF-8
  std::vector<std::string> lines;  // UTF-8
  int top = 0;
  int left = 0;

  enum class Move { Up, Down, PageUp, PageDown, Home, End, Left, Right };
  void move(Move m, int screenHeight);
};

// The file's bytes as lines; a last line without its CR LF says so. No bytes
// (nullptr): a pane that says nothing was delivered. `left`: the file is one
// a refused delivery left in the host's folder, and the title says so.
FileView viewOf(const std::string& name, const std::string* bytes, bool left = false);

void drawFile(Screen& s, const FileView& v);

}  // namespace term
