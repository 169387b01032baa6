// The text a label, a button or a static text shows, the one rule of every
// screen that draws a dialog (the runner's pictures, the terminal): the
// markup bytes 0x01..0x05 take no cell, and the text stops at its control's
// width.
#pragma once

#include <cstddef>
#include <string_view>

#include "standin/talmor/dialogs/template_reader.h"

namespace talmor::dialogs {

// The control's text with its markup, up to as many cells as the control is
// wide.
inline std::string_view shownText(const Control& c) {
  std::size_t end = 0;
  for (int cells = 0; end < c.text.size(); ++end) {
    const auto b = static_cast<unsigned char>(c.text[end]);
    if (b >= 0x01 && b <= 0x05) continue;
    if (cells == c.width) break;
    ++cells;
  }
  return std::string_view(c.text).substr(0, end);
}

}  // namespace talmor::dialogs
