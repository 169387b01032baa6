// RunDialog, DialogControlData and DialogRefresh over the dialog engine.
#include <cstdarg>

#include "standin/talmor/dialog_base.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/dialogs/picture.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"

namespace talmor {
namespace {
struct Dialogs {
  std::deque<dialogs::Script> scripts;
  std::vector<DialogRun> runs;
  std::function<void(const DialogRun&)> after;
  DialogDriver driver;
};
Dialogs& dialogState() {
  static Dialogs d;
  return d;
}
}  // namespace

std::deque<dialogs::Script>& dialogScripts() { return dialogState().scripts; }
std::vector<DialogRun>& dialogRuns() { return dialogState().runs; }
std::function<void(const DialogRun&)>& afterDialog() { return dialogState().after; }
DialogDriver& dialogDriver() { return dialogState().driver; }
void resetDialogs() {
  DialogDriver driver = std::move(dialogState().driver);  // the program's, not the run's
  dialogState() = {};
  dialogState().driver = std::move(driver);
}

dialogs::RunResult runScripted(const dialogs::Dialog& dialog, void* data, dialogs::Script& script,
                               dialogs::ListCallbacks* list) {
  return dialogs::run(dialog, data, script, list);
}

bool parseScript(const std::string& line, dialogs::Script& script, std::string& error) {
  script = {};
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    if (line[i] == '"' || line[i] == '\'') {
      const std::size_t close = line.find(line[i], i + 1);
      if (close == std::string::npos) {
        error = "a text without its closing quote: " + line.substr(i);
        return false;
      }
      script.steps.push_back(dialogs::Step::type(line.substr(i + 1, close - i - 1)));
      i = close + 1;
      continue;
    }
    const std::size_t end = std::min(line.find(' ', i), line.size());
    const std::string word = line.substr(i, end - i);
    if (word == "~")
      script.steps.push_back(dialogs::Step::clear());
    else if (word == "@")
      script.steps.push_back(dialogs::Step::picture());
    // The terminal's stand-ins, so a script takes the keys a user presses there.
    else if (word == "F9")
      script.steps.push_back(dialogs::Step::key("Ctrl-INS"));
    else if (word == "Tab")
      script.steps.push_back(dialogs::Step::key("Enter"));
    else if (word == "Backspace")
      script.steps.push_back(dialogs::Step::erase());
    else if (dialogs::keyCode(word))
      script.steps.push_back(dialogs::Step::key(word));
    else {
      error = "unknown key " + word;
      return false;
    }
    i = end;
  }
  return true;
}

}  // namespace talmor

using namespace host;

extern "C" i16 MERDAL_CDECL RunDialog(const void* block, u16 dialogId, void* data, ...) {
  talmor::DialogRun run;
  run.seq = talmor::nextShown();
  run.dialog = dialogId;
  const talmor::dialogs::ParseResult parsed = talmor::dialogs::findDialog(block, dialogId);
  if (!parsed.dialog) {
    run.error = parsed.error;
    talmor::dialogRuns().push_back(run);
    return 0;
  }
  const talmor::dialogs::Dialog& dialog = *parsed.dialog;
  bool hasList = false;
  for (const auto& c : dialog.controls) hasList |= c.type == 6;

  // A list dialog takes the row callback's value, then the key callback's.
  talmor::dialogs::ListCallbacks callbacks;
  if (hasList) {
    va_list values;
    va_start(values, data);
    const std::intptr_t rowValue = va_arg(values, std::intptr_t);
    const std::intptr_t keyValue = va_arg(values, std::intptr_t);
    va_end(values);
    callbacks.row = [rowValue](std::int32_t row) -> std::intptr_t {
      void* text = nullptr;
      if (!talmor::callRowCallback(rowValue, row, text)) throw std::runtime_error("no live row callback");
      return reinterpret_cast<std::intptr_t>(text);
    };
    callbacks.key = [keyValue](std::uint16_t key, std::uint16_t kind) -> std::int32_t {
      i32 handled = 0;
      if (!talmor::callKeyCallback(keyValue, key, kind, handled)) throw std::runtime_error("no live key callback");
      return handled;
    };
  }

  talmor::dialogs::RunResult result;
  if (talmor::dialogDriver()) {
    result = talmor::dialogDriver()(dialog, data, hasList ? &callbacks : nullptr);
  } else {
    talmor::dialogs::Script script;
    if (!talmor::dialogScripts().empty()) {
      script = std::move(talmor::dialogScripts().front());
      talmor::dialogScripts().pop_front();
    }
    result = talmor::dialogs::run(dialog, data, script, hasList ? &callbacks : nullptr);
  }
  run.code = result.code;
  run.pictures = std::move(result.pictures);
  run.pictures.push_back(talmor::dialogs::picture(dialog, data, hasList ? &result.list : nullptr));
  run.error = result.error;
  run.scriptRanOut = result.scriptRanOut;
  run.rows = result.list.count;
  talmor::dialogRuns().push_back(std::move(run));
  if (talmor::afterDialog()) talmor::afterDialog()(talmor::dialogRuns().back());
  return result.code;
}

extern "C" i16* MERDAL_STDCALL DialogControlData(u16 controlId) { return talmor::dialogs::controlData(controlId); }

extern "C" void MERDAL_STDCALL DialogRefresh(i32, i32, i32) { talmor::dialogs::requestRefresh(); }
