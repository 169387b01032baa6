// How a list control lays out its rows: the column layout text in the
// static text right above it ("z5l17Numer dok.\rl-1Kontrahent\r..."), and the
// rows' fields separated by '\r'. Shared by the text pictures and by
// interactive screens, so both place every column alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "standin/talmor/dialogs/template_reader.h"

namespace talmor::dialogs {

struct Column {
  int start = 0;  // cells from the list's left edge
  int width = 0;  // cells, the gap to the next column included
  bool right = false;
  std::string title;  // Mazovia
};

// A letter (l left, p right, z an untitled column with no separator behind
// it), a signed width (negative: what the others leave), the title up to
// '\r'. Empty when the text is not a column layout text; no column reaches
// past `total` cells.
std::vector<Column> columnsOf(std::string_view layout, int total);

// The cells a value takes in its column: one cell of every column but the last
// stays blank, so that a right-aligned column does not run into the next one.
// Returns the offset from the column's start and the room to draw in.
struct CellSpan {
  int offset = 0;
  int room = 0;
};
CellSpan placeIn(const Column& column, bool last, int cells);

// Index of the list's header: a static text with a column layout text one
// row above the list, in its column; controls.size() when there is none.
std::size_t headerOf(const Dialog& dialog, const Control& list);

// The fields of a row text.
std::vector<std::string_view> splitRow(std::string_view row);

}  // namespace talmor::dialogs
