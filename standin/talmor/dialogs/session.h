// A dialog run from a script instead of a keyboard: the stand-in host's
// RunDialog. The steps stand for what a user does (press a key, type into the
// selected field, take back its last character, clear it) plus taking a
// picture of the screen; the run ends when a key closes the dialog or the
// script runs out, which counts as Esc. An interactive host runs the same
// dialog from a StepSource instead, which is shown the dialog before each step
// and asked for the next one.
//
// A dialog with a list asks its rows through ListCallbacks::row and hands the
// keys it does not use itself to ListCallbacks::key, as the host's dialog
// engine calls a plug-in's dialog object. While run() is inside a callback,
// controlData() and requestRefresh() serve the host's DialogControlData and
// DialogRefresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_values.h"
#include "standin/talmor/dialogs/template_reader.h"

namespace talmor::dialogs {

inline constexpr std::int16_t kAccepted = host::kClosedByOk;
inline constexpr std::int16_t kCancelled = host::kClosedByEsc;
inline constexpr std::uint16_t kKeyEvent = host::kKeyPressKind;
inline constexpr std::int32_t kKeyHandled = host::kKeyHandled;
// Rows are addressed with a signed 16-bit index; a longer list shows its
// first 32767 rows.
inline constexpr std::int32_t kMaxRows = 32767;

struct ListCallbacks {
  // Row -1: the number of rows. Any other row: address of its zero-ended
  // Mazovia text (read up to 256 bytes), or 0 for an empty row.
  std::function<std::intptr_t(std::int32_t row)> row;
  // Returns kKeyHandled when the key was acted on.
  std::function<std::int32_t(std::uint16_t key, std::uint16_t kind)> key;
};

struct ListState {
  std::int16_t current = 0;       // DialogControlData(list id) points here
  std::int32_t top = 0;           // first visible row
  std::int32_t count = 0;         // as the row callback last said
  std::vector<std::string> rows;  // visible rows from top, as last fetched
};

struct Step {
  enum class Kind { Key, Type, Erase, Clear, Picture };
  Kind kind = Kind::Key;
  std::string text;  // key name, or UTF-8 text to type

  static Step key(std::string_view name) { return {Kind::Key, std::string(name)}; }
  static Step type(std::string_view utf8) { return {Kind::Type, std::string(utf8)}; }
  static Step erase() { return {Kind::Erase, {}}; }  // the field's last character
  static Step clear() { return {Kind::Clear, {}}; }
  static Step picture() { return {Kind::Picture, {}}; }
};

// One script may serve several dialogs in turn: each run goes on from `next`.
struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
};

struct RunResult {
  std::int16_t code = kCancelled;     // id of the closing control, 0 for Esc
  bool scriptRanOut = false;          // closed as Esc for want of steps
  std::string error;                  // a step or callback that failed; closed as Esc
  ListState list;                     // the list when the dialog closed
  std::vector<std::string> pictures;  // one per Picture step
  std::vector<std::string> notes;     // steps that changed nothing, characters refused
};

// Key names: F2..F8, F12, Esc, Enter, INS, Ctrl-INS, Up, Down, PgUp, PgDn,
// Home, End. The code is the host's key code.
std::optional<std::uint16_t> keyCode(std::string_view name);

RunResult run(const Dialog& dialog, void* data, Script& script, ListCallbacks* list);

// The dialog as it stands between two steps. Valid until the source is asked
// for the next step.
struct RunView {
  const Dialog* dialog = nullptr;
  const void* data = nullptr;       // the data block, as RunDialog was given it
  const ListState* list = nullptr;  // null when the dialog has no list
  std::optional<std::size_t> selected;  // index in dialog->controls of the selected field or list
};

class StepSource {
 public:
  virtual ~StepSource() = default;
  // Called when the dialog opens and after every step.
  virtual void show(const RunView& now) = 0;
  // The next step; nullopt when there are no more, which closes the run as
  // Esc for want of steps.
  virtual std::optional<Step> next() = 0;
};

RunResult run(const Dialog& dialog, void* data, StepSource& source, ListCallbacks* list);

// The running dialog's value of a control: the list's current row for the
// list's id; null for any other id and outside a run.
std::int16_t* controlData(std::uint16_t controlId);

// Asks the running dialog to fetch its list again once the current callback
// returns. Nothing outside a run.
void requestRefresh();

}  // namespace talmor::dialogs
