// What the host's user would see, printed: messages, the missing-entry box
// with its answer, dialogs as character-cell pictures with the script's keys,
// and every call of the delivery step, in the order the host showed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "standin/harness/entry_box.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"

namespace runner {

#if defined(__MINGW_PRINTF_FORMAT)
#define MERDAL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define MERDAL_PRINTF_FORMAT printf
#endif

// fprintf, but the text reaches the stream in one write. The Windows build's
// fprintf hands the C library one character at a time, and Wine's C library
// writes out at every line end (on a console, at every character): a line, or
// a character, a system call and a redraw.
__attribute__((format(MERDAL_PRINTF_FORMAT, 2, 3))) void writef(std::FILE* to, const char* format, ...);

// How one dialog's script was used, kept by the runner's dialog driver.
struct ScriptUse {
  bool scripted = false;  // a script of the command was taken
  std::vector<talmor::dialogs::Step> steps;
  std::size_t used = 0;  // steps run before the dialog closed
  bool hasList = false;
};

// Steps from..to of a script as the options give them, separated by blanks.
std::string joined(const std::vector<talmor::dialogs::Step>& steps, std::size_t from, std::size_t to);

// Everything the host showed since the last call, in the order shown.
class Screen {
 public:
  // `marked`: the host's folder is one of the runner's own, so a DOWODY.TXT
  // in it when the run begins is one a refused delivery left. `boxes`: the
  // missing-entry boxes, as they are answered.
  Screen(std::FILE* out, const std::map<std::size_t, ScriptUse>& uses, const harness::EntryBoxes& boxes,
         bool acknowledge, bool marked)
      : out_(out), uses_(uses), boxes_(boxes), acknowledgeLeft_(acknowledge), hostLeft_(marked) {}

  // Keys of the scripts that no dialog used, since the run began.
  std::size_t unusedKeys() const { return unusedKeys_; }

  void printNew();

 private:
  void print(const talmor::Message& m);
  void print(const harness::EntryBox& b);
  void picture(const std::string& when, const std::string& picture);
  void keys(const std::vector<talmor::dialogs::Step>& steps, std::size_t from, std::size_t to,
            const std::vector<talmor::dialogs::Refusal>& refused);
  void print(const talmor::DialogRun& r, const ScriptUse* use);
  void print(const talmor::DeliveryAttempt& a);
  void print(const talmor::FileClosing& c);
  void keep(talmor::Delivery& d);

  std::FILE* out_;
  const std::map<std::size_t, ScriptUse>& uses_;
  const harness::EntryBoxes& boxes_;
  bool acknowledgeLeft_;
  bool legendShown_ = false;
  bool hostLeft_;  // the DOWODY.TXT in the host's folder, if any, is one the host left
  std::size_t unusedKeys_ = 0;
  unsigned kept_ = 0;
  std::size_t message_ = 0, box_ = 0, run_ = 0, attempt_ = 0, delivery_ = 0, closing_ = 0;
};

}  // namespace runner
