// A dialog as the character-cell screen would show it, in UTF-8, for logs and
// tests: a frame with the title, every control at its place inside it. Text
// markup takes no cell (the attributes are not shown); input fields show their
// value from the data block padded with '_'; the list shows its column header
// and its visible rows, with '>' in front of the current row.
#pragma once

#include <string>

#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/dialogs/template_reader.h"

namespace talmor::dialogs {

// `data` may be null (fields shown empty), and so may `list` (no rows).
// Lines end with '\n'.
std::string picture(const Dialog& dialog, const void* data, const ListState* list);

}  // namespace talmor::dialogs
