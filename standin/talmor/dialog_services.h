// The host's dialogs as the runner and the tests drive them: every RunDialog
// takes the next script, and every run is kept with its pictures.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "standin/talmor/control.h"
#include "standin/talmor/dialogs/session.h"

namespace talmor {

struct DialogRun {
  std::uint64_t seq = 0;  // order among everything the host showed
  host::u16 dialog = 0;
  std::int16_t code = 0;              // id of the closing control; 0 for Esc
  std::vector<std::string> pictures;  // the Picture steps, then the dialog as it closed
  std::string error;                  // a malformed block, a failed step or callback
  bool scriptRanOut = false;
  std::int32_t rows = 0;                  // the list's rows as it closed
  std::vector<dialogs::KeyCall> keys;     // every key the list's key callback got, and its answer
  std::vector<dialogs::Refusal> refused;  // steps the dialog refused, by their number in the run
};

// A register command that a script delivered to table 44's handler while its
// dialog ran, with what the handler returned.
struct NestedCommand {
  host::u16 dialog = 0;  // the dialog it was delivered from
  Command command{};
  std::int32_t result = 0;
};

// Scripts for the coming RunDialog calls, one per call, in order; a call with
// no script left closes at once, as Esc.
TALMOR_API std::deque<dialogs::Script>& dialogScripts();
TALMOR_API std::vector<DialogRun>& dialogRuns();
// Every command a script delivered, in order.
TALMOR_API std::vector<NestedCommand>& nestedCommands();

// Called after each dialog closes, before RunDialog returns: lets a test change
// the register while the plug-in waits for the user.
TALMOR_API std::function<void(const DialogRun&)>& afterDialog();

// Replaces the scripted runs: a driver that runs each dialog itself (for
// example from a terminal's keys). Unset: the scripts above.
using DialogDriver =
    std::function<dialogs::RunResult(const dialogs::Dialog&, void* data, dialogs::ListCallbacks* list)>;
TALMOR_API DialogDriver& dialogDriver();

// Runs a dialog from a script with the host's own engine, as RunDialog does
// (command steps delivered on the way); for a driver that wants to look at a
// run on its way.
TALMOR_API dialogs::RunResult runScripted(const dialogs::Dialog& dialog, void* data, dialogs::Script& script,
                                          dialogs::ListCallbacks* list);

// Parses a script line: steps separated by blanks; "text" or 'text' types it, `~`
// clears the field, `@` takes a picture, `!EVENT:REGISTER` delivers that
// register command to table 44's handler, anything else is a key name, or a
// key name, `/` and an event kind (`INS/0`) for a key sent with that kind. The
// terminal's keys are taken as it takes them: F9 is Ctrl-INS, Tab the next
// field (as Enter), Backspace takes back the field's last character.
TALMOR_API bool parseScript(const std::string& line, dialogs::Script& script, std::string& error);

}  // namespace talmor
