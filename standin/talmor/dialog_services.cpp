// RunDialog, DialogControlData and DialogRefresh over the dialog engine.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "standin/talmor/dialog_base.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/dialogs/picture.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/exports.h"
#include "standin/talmor/state.h"
#include "standin/talmor/structured_exceptions.h"

namespace talmor {
namespace {
struct Dialogs {
  std::deque<dialogs::Script> scripts;
  std::vector<DialogRun> runs;
  std::vector<NestedCommand> nested;
  std::function<void(const DialogRun&)> after;
  DialogDriver driver;
};
Dialogs& dialogState() {
  static Dialogs d;
  return d;
}

// A script's steps as the host's dialog loop takes them: a command step is
// delivered to table 44's handler, with the register's descriptor, while the
// dialog stays open; a give-up step raises the host's own exception from
// inside the loop, as its error handling would, where a catch of the host's
// (catchHostException) is there to take it; every other step goes to the
// dialog.
class HostScript : public dialogs::StepSource {
 public:
  HostScript(dialogs::Script& script, host::u16 dialog) : script_(script), dialog_(dialog) {}
  void show(const dialogs::RunView&) override {}
  std::optional<dialogs::Step> next() override {
    while (script_.next < script_.steps.size()) {
      const dialogs::Step step = script_.steps[script_.next++];
      if (step.kind == dialogs::Step::Kind::GiveUp && hostCatchRunning()) raiseHostException();
      if (step.kind != dialogs::Step::Kind::Command) return step;
      deliver(step);
    }
    return std::nullopt;
  }

 private:
  void deliver(const dialogs::Step& step) {
    host::TableDescriptor* t = table(host::kDocumentTable);
    NestedCommand n;
    n.dialog = dialog_;
    n.command = {step.event, step.reg, 103, 104, 105, t, 107, 108, 109, 110, 111};
    if (t && t->commandHandler) n.result = n.command.passTo(t->commandHandler);
    dialogState().nested.push_back(n);
  }

  dialogs::Script& script_;
  host::u16 dialog_;
};
}  // namespace

std::deque<dialogs::Script>& dialogScripts() { return dialogState().scripts; }
std::vector<DialogRun>& dialogRuns() { return dialogState().runs; }
std::vector<NestedCommand>& nestedCommands() { return dialogState().nested; }
std::function<void(const DialogRun&)>& afterDialog() { return dialogState().after; }
DialogDriver& dialogDriver() { return dialogState().driver; }
void resetDialogs() {
  DialogDriver driver = std::move(dialogState().driver);  // the program's, not the run's
  dialogState() = {};
  dialogState().driver = std::move(driver);
}

dialogs::RunResult runScripted(const dialogs::Dialog& dialog, void* data, dialogs::Script& script,
                               dialogs::ListCallbacks* list) {
  HostScript source(script, dialog.id);
  return dialogs::run(dialog, data, source, list);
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
    else if (word == "!GIVEUP")
      script.steps.push_back(dialogs::Step::giveUp());
    else if (word[0] == '!') {
      int event = 0;
      unsigned reg = 0;
      char end = 0;
      if (std::sscanf(word.c_str(), "!%d:%u%c", &event, &reg, &end) != 2 || reg > 0xFFFF) {
        error = "a command is !EVENT:REGISTER: " + word;
        return false;
      }
      script.steps.push_back(dialogs::Step::command(event, static_cast<std::uint16_t>(reg)));
    } else if (word == "@")
      script.steps.push_back(dialogs::Step::picture());
    // The terminal's stand-ins, so a script takes the keys a user presses there.
    else if (word == "F9")
      script.steps.push_back(dialogs::Step::key("Ctrl-INS"));
    else if (word == "Backspace")
      script.steps.push_back(dialogs::Step::erase());
    else if (dialogs::keyCode(word))
      script.steps.push_back(dialogs::Step::key(word));
    else if (const std::size_t slash = word.find('/');
             slash != std::string::npos && dialogs::keyCode(word.substr(0, slash))) {
      // NAME/kind: the key sent with that event kind.
      const std::string kind = word.substr(slash + 1);
      const bool digits = !kind.empty() && kind.size() <= 5 &&
                          std::all_of(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; });
      const unsigned long value = digits ? std::stoul(kind) : 0;
      if (!digits || value > 0xFFFF) {
        error = "not an event kind of 0 to 65535: " + word;
        return false;
      }
      script.steps.push_back(dialogs::Step::key(word.substr(0, slash), static_cast<std::uint16_t>(value)));
    } else {
      error = "unknown key " + word;
      return false;
    }
    i = end;
  }
  return true;
}

}  // namespace talmor

using namespace host;

namespace {

// One RunDialog, as its loop works on it.
struct DialogCall {
  const talmor::dialogs::Dialog* dialog;
  void* data;
  talmor::dialogs::ListCallbacks* callbacks;
  talmor::DialogRun run;
};

// The dialog loop, under the host's registration (runDialogFrame).
i16 runDialogLoop(void* context) {
  DialogCall& call = *static_cast<DialogCall*>(context);
  const talmor::dialogs::Dialog& dialog = *call.dialog;
  talmor::dialogs::RunResult result;
  if (talmor::dialogDriver()) {
    result = talmor::dialogDriver()(dialog, call.data, call.callbacks);
  } else {
    talmor::dialogs::Script script;
    if (!talmor::dialogScripts().empty()) {
      script = std::move(talmor::dialogScripts().front());
      talmor::dialogScripts().pop_front();
    }
    result = talmor::runScripted(dialog, call.data, script, call.callbacks);
  }
  talmor::DialogRun& run = call.run;
  run.code = result.code;
  run.pictures = std::move(result.pictures);
  run.pictures.push_back(talmor::dialogs::picture(dialog, call.data, call.callbacks ? &result.list : nullptr));
  run.error = result.error;
  run.scriptRanOut = result.scriptRanOut;
  run.rows = result.list.count;
  run.keys = std::move(result.keys);
  run.refused = std::move(result.refused);
  talmor::dialogRuns().push_back(std::move(run));
  if (talmor::afterDialog()) talmor::afterDialog()(talmor::dialogRuns().back());
  return result.code;
}

}  // namespace

extern "C" i16 MERDAL_CDECL RunDialog(const void* block, u16 dialogId, void* data, ...) {
  talmor::abandonPoint<Ordinal::RunDialog>();
  DialogCall call{};
  call.run.seq = talmor::nextShown();
  call.run.dialog = dialogId;
  const talmor::dialogs::ParseResult parsed = talmor::dialogs::findDialog(block, dialogId);
  if (!parsed.dialog) {
    call.run.error = parsed.error;
    talmor::dialogRuns().push_back(call.run);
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
  call.dialog = &dialog;
  call.data = data;
  call.callbacks = hasList ? &callbacks : nullptr;
  return talmor::runDialogFrame(&runDialogLoop, &call);
}

extern "C" i16* MERDAL_STDCALL DialogControlData(u16 controlId) { return talmor::dialogs::controlData(controlId); }

extern "C" void MERDAL_STDCALL DialogRefresh(i32, i32, i32) { talmor::dialogs::requestRefresh(); }
