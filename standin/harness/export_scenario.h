// A fixture for runs of the export command: the plug-in started in a host with
// register data, and every command checked for what must hold on every path:
// the host's handler got it once with its eleven arguments and its result came
// back, the register's current record holds its 980 bytes again, nothing of
// the run is left behind (memory, callbacks, files, scans, dialog objects),
// every message shown is one of the plug-in's and none twice (nor a binding
// box), "DOWODY.TXT" is left only after a refused delivery, and every file
// delivered or left is whole lines of 18 fields. A command that a dialog
// script delivered while the run was inside a dialog must have reached the
// host's handler once, unchanged, with the host's result coming back.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "standin/harness/scenario.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/register_control.h"

namespace talmor {
// For failure messages: the message in UTF-8.
inline void PrintTo(const Message& m, std::ostream* os) {
  *os << m.service << " [" << toUtf8(m.caption) << "] \"" << toUtf8(m.text) << "\" flags " << m.flags;
}
}  // namespace talmor

namespace harness {

class ExportScenario : public Scenario {
 protected:
  void TearDown() override;  // also lets go of a dialog driver the test set

  // Loads the plug-in, connects and starts it (notice acknowledged before),
  // with this register data.
  void startWith(const std::string& fixtureJson);

  // Ctrl+1 (or any event) in a register, one script per dialog it opens.
  void runCommand(host::u16 reg, const std::vector<std::string>& dialogs, std::int32_t event = 231);

  // What was shown during the last command.
  std::vector<talmor::Message> shown() const;
  std::vector<talmor::DialogRun> dialogsShown() const;
  // The file the host took, or nullopt.
  std::optional<std::string> delivered() const;
  // DOWODY.TXT as left in the current directory, or nullopt.
  static std::optional<std::string> leftOnDisk();

  // Makes the host lack an entry from now on (until the next startWith). A host
  // without HostFree, ScanEnd, DestroyCallback, FileClose or the WDialogBase
  // constructor or destructor cannot balance what it hands out, so the
  // leftover checks that depend on the entry are not made.
  void hostLacks(unsigned ordinal);

  // A fault may end a run before every scripted dialog opened: the scripts
  // left over are then dropped instead of failing the command (until the
  // next startWith).
  void dialogsMayStayClosed() { scriptsMayRemain_ = true; }

 private:
  bool lacks(unsigned ordinal) const { return lacking_.count(ordinal) != 0; }

  std::size_t messagesBefore_ = 0, runsBefore_ = 0, deliveriesBefore_ = 0, boxesBefore_ = 0;
  std::set<unsigned> lacking_;
  bool scriptsMayRemain_ = false;
};

// Every message the export shows on some path.
const std::vector<talmor::Message>& exportMessages();

// A message as the plug-in shows it.
talmor::Message message(const char* service, const std::string& caption, const std::string& text);

}  // namespace harness
