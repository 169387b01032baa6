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
// DialogRefresh. Every key callback is recorded with the row it left through
// controlData(); a row outside the list is reported, not brought back.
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
  enum class Kind { Key, Type, Erase, Clear, Picture, Command, GiveUp };
  Kind kind = Kind::Key;
  std::string text;  // key name, or UTF-8 text to type
  // The event kind a key is sent with. Any other than kKeyEvent goes straight
  // to the list's key callback, which the host sends for events that are not
  // key presses.
  std::uint16_t eventKind = kKeyEvent;
  // Command: a register command the host delivers to table 44's handler
  // between two steps, as a host's dialog loop may pass one on. The dialog
  // itself has no part in it; the host's script source delivers it.
  std::int32_t event = 0;
  std::uint16_t reg = 0;

  static Step key(std::string_view name, std::uint16_t eventKind = kKeyEvent) {
    return {Kind::Key, std::string(name), eventKind};
  }
  static Step type(std::string_view utf8) { return {Kind::Type, std::string(utf8)}; }
  static Step erase() { return {Kind::Erase, {}}; }  // the field's last character
  static Step clear() { return {Kind::Clear, {}}; }
  static Step picture() { return {Kind::Picture, {}}; }
  static Step command(std::int32_t event, std::uint16_t reg) { return {Kind::Command, {}, kKeyEvent, event, reg}; }
  // GiveUp: the host's error handling ending the dialog from inside its loop;
  // like a command, the host's script source acts on it.
  static Step giveUp() { return {Kind::GiveUp, {}}; }
};

// One script may serve several dialogs in turn: each run goes on from `next`.
struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
};

// One call of the list's key callback.
struct KeyCall {
  std::uint16_t key = 0;
  std::uint16_t kind = 0;
  std::int32_t result = 0;
  // The list's current row as the callback left it, when it took the row
  // through controlData(); nullopt when it did not.
  std::optional<std::int16_t> row;
  bool operator==(const KeyCall&) const = default;
};

// A step the dialog refused, as the host's engine refuses it and says so on
// its status line: a typed character the code page lacks, a control
// character, one past the field's maximum, one that cannot make a date in a
// date field, and OK while a date field holds what is not a date.
struct Refusal {
  std::size_t step = 0;  // the step's number among those the run took, from 0
  std::string why;       // UTF-8, for the status line
  bool operator==(const Refusal&) const = default;
};

struct RunResult {
  std::int16_t code = kCancelled;     // id of the closing control, 0 for Esc
  bool scriptRanOut = false;          // closed as Esc for want of steps
  std::string error;                  // a step or callback that failed, or a row set outside
                                      // the list (left so); closed as Esc
  ListState list;                     // the list when the dialog closed
  std::vector<std::string> pictures;  // one per Picture step
  std::vector<std::string> notes;     // steps that changed nothing
  std::vector<Refusal> refused;       // steps refused, in order
  std::vector<KeyCall> keys;          // every call of the key callback, in order
};

// A typed text as the host's transcripts show it: CR, LF and TAB as \r, \n and
// \t, any other control byte as \xNN, and a backslash as \\ (unless
// `backslashes` is false, for a path, whose backslashes are its own), so that
// neither a line break nor a tab is lost in the showing.
inline std::string escaped(std::string_view utf8, bool backslashes = true) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\\' && backslashes)
      out += "\\\\";
    else if (b < 0x20 || b == 0x7F)
      out.append("\\x").append(1, kHex[b >> 4]).append(1, kHex[b & 15]);
    else
      out += c;
  }
  return out;
}

// Key names: F2..F8, F12, Esc, Enter, Tab (the next field, as Enter), INS,
// Ctrl-INS, Up, Down, PgUp, PgDn, Home, End. The code is the host's key code.
std::optional<std::uint16_t> keyCode(std::string_view name);

RunResult run(const Dialog& dialog, void* data, Script& script, ListCallbacks* list);

// The dialog as it stands between two steps. Valid until the source is asked
// for the next step.
struct RunView {
  const Dialog* dialog = nullptr;
  const void* data = nullptr;           // the data block, as RunDialog was given it
  const ListState* list = nullptr;      // null when the dialog has no list
  std::optional<std::size_t> selected;  // index in dialog->controls of the selected field or list
  std::string status{};                 // UTF-8: why the last step was refused; empty when it was taken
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

// The run that controlData() and requestRefresh() serve, and putting one
// back: a run whose frames the host's unwind leaves without their cleanup
// is no longer served.
const void* activeRun();
void restoreActiveRun(const void* run);

}  // namespace talmor::dialogs
