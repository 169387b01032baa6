// A plug-in's dialog on the terminal, drawn from its parsed template as the
// run stands: centred, framed in double lines with the title on the top edge,
// labels and buttons with their markup attributes, input fields with the
// values of the data block, the list under its column header with the
// current row marked, a line of keys below the dialog when there is room, and
// above it the status line when the last key was refused.
#pragma once

#include "standin/talmor/dialogs/session.h"
#include "standin/terminal/screen.h"

namespace term {

// Draws the dialog over what the screen holds; false, with a notice in its
// place, when the screen is smaller than the dialog.
bool drawDialog(Screen& s, const talmor::dialogs::RunView& view);

// The terminal's keys, for the line below a dialog with input fields and
// below one with a list.
inline constexpr const char* kFieldKeys = "F2-F8 field  Backspace erase  Tab next field  F12 OK  Esc cancel";
inline constexpr const char* kListKeys = "arrows PgUp PgDn Home End  INS mark  F9 or * = Ctrl-INS  F12 OK  Esc cancel";

}  // namespace term
