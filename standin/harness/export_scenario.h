// A fixture for runs of the export command: the plug-in started in a host with
// register data, and every command checked for what must hold on every path
// (RunCheck) and for the dialogs the test scripted having opened.
#pragma once

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "standin/harness/run_check.h"
#include "standin/harness/scenario.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/register_control.h"

namespace talmor {
// For failure messages: the message in UTF-8.
inline void PrintTo(const Message& m, std::ostream* os) { *os << harness::describe(m); }
}  // namespace talmor

namespace harness {

class ExportScenario : public Scenario {
 protected:
  void TearDown() override;  // also lets go of a dialog driver the test set

  // Loads the plug-in, connects and starts it (notice acknowledged before),
  // with this register data.
  void startWith(const std::string& fixtureJson);

  // Ctrl+1 (or any event) in a register, one script per dialog it opens.
  void runCommand(host::u16 reg, const std::vector<std::string>& dialogs, std::int32_t event = host::kCtrl1Event);

  // What became of a command that the host gave up from inside one of its
  // services (talmor::abandonAt), caught outside the plug-in.
  struct Abandoned {
    std::optional<unsigned> caught;  // the exception the host's catch got
    bool recordPutBack = false;      // the current record as the command found it
    bool handedOn = false;           // the host's own handler got the command
  };
  // Ctrl+1 in a register, run as the host's command loop runs it, under its
  // catch (talmor::catchHostException, which unwinds the frames inside it
  // unless `hostUnwinds` is false). The checks of runCommand are not made:
  // the host gave the command up.
  Abandoned runAbandoned(host::u16 reg, const std::vector<std::string>& dialogs, bool hostUnwinds = true);

  // What was shown during the last command.
  std::vector<talmor::Message> shown() const;
  std::vector<talmor::DialogRun> dialogsShown() const;
  // The file the host took, or nullopt.
  std::optional<std::string> delivered() const;
  // DOWODY.TXT as left in the current directory, or nullopt.
  static std::optional<std::string> leftOnDisk();

  // Makes the host lack an entry from now on (until the next startWith); the
  // checks that depend on the entry are not made (RunCheck).
  void hostLacks(unsigned ordinal);

  // A fault may end a run before every scripted dialog opened: the scripts
  // left over are then dropped instead of failing the command (until the
  // next startWith).
  void dialogsMayStayClosed() { scriptsMayRemain_ = true; }

 private:
  // Queues the dialogs' scripts and notes what was shown so far; false (a
  // failure of the test) when a script does not parse.
  bool beginCommand(const std::vector<std::string>& dialogs);

  std::size_t messagesBefore_ = 0, runsBefore_ = 0, deliveriesBefore_ = 0;
  std::set<unsigned> lacking_;
  bool scriptsMayRemain_ = false;
};

}  // namespace harness
