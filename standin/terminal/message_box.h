// A message the host shows, as a box over the screen: the caption on the top
// edge, the text laid out as the host lays out message texts (tab stops,
// markup taking no cell), and on the bottom edge the keys that close it.
#pragma once

#include <string>
#include <vector>

#include "standin/harness/entry_box.h"
#include "standin/talmor/control.h"
#include "standin/terminal/screen.h"

namespace term {

struct MessageBox {
  std::string caption;             // UTF-8
  std::vector<std::string> lines;  // UTF-8
  std::string keys;                // UTF-8, on the bottom edge
  bool stop = false;
};

MessageBox boxOf(const talmor::Message& m);
// The platform's missing-entry box, with its three answers' keys.
MessageBox boxOf(const harness::EntryBox& b);

// False, with a notice in its place, when the box does not fit.
bool drawMessage(Screen& s, const MessageBox& box);

}  // namespace term
