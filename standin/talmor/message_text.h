// How the host shows a message text on its character cells: highlight marks
// (0x01-0x05) take no cell, and a line that opens with "\x01t<stops>\x01" sets
// tab stops for the lines after it: "l18" a left-aligned stop at column 18,
// "p25" a right-aligned one whose text ends at column 25.
#pragma once

#include <string>
#include <vector>

#include "standin/talmor/control.h"

namespace talmor {

// The text as lines of UTF-8 cells.
TALMOR_API std::vector<std::string> renderMessage(const std::string& mazovia);

}  // namespace talmor
