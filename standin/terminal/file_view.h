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

// The pane of the file at `path`, read from the disk through the format's
// streaming reader: only a regular file is read, never through a link, at most
// the bytes it held when it was opened; of its table the first kShownRows
// rows (and kShownTableBytes bytes) are kept, with a line that says how many
// more it has, and the faults and the summary count the whole file. Anything
// else at the name (a link, a folder, a FIFO, a device) is not read: `refused`
// then says why, for the status line. No file there: the pane that says
// nothing was delivered.
inline constexpr std::size_t kShownRows = 5000;
inline constexpr std::size_t kShownTableBytes = 4u << 20;
struct FileRead {
  FileView view;
  std::string refused;  // UTF-8; empty when the view is to be shown
};
FileRead readFileView(const std::string& path, bool left = false);

void drawFile(Screen& s, const FileView& v);

}  // namespace term
