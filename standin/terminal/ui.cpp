#include "standin/terminal/ui.h"

#include "standin/terminal/dialog_screen.h"
#include "standin/harness/missing_entries.h"
#include "standin/terminal/message_box.h"

namespace term {
namespace td = talmor::dialogs;

bool Ui::redraw() {
  Screen s(t_.width(), t_.height());
  bool fits = true;
  for (const Layer& l : layers_) fits = l(s);
  t_.show(s);
  return fits;
}

Key Ui::key() {
  if (closed_) return Key::named(Key::Name::Closed);
  bool fits = redraw();
  for (;;) {
    const Key k = t_.read();
    if (k.name == Key::Name::Closed) {
      closed_ = true;
      return k;
    }
    if (k.name == Key::Name::Resize) {
      fits = redraw();
      return k;
    }
    if (fits) return k;
  }
}

void Ui::showMessage(const talmor::Message& m) {
  const MessageBox box = boxOf(m);
  const Raised shown = raise([&](Screen& s) { return drawMessage(s, box); });
  const bool notice = m.service == "RunBuiltinDialog";
  for (;;) {
    const Key k = key();
    if (k.name == Key::Name::Closed) return;
    if (k.name == Key::Name::Resize) continue;
    if (!notice) return;
    if (k.name == Key::Name::Enter) {
      talmor::builtinDialogAnswers().push_front(1);
      return;
    }
    if (k.name == Key::Name::Esc) return;
  }
}

harness::BoxAnswer Ui::askEntryBox(const harness::EntryBox& e) {
  const MessageBox box = boxOf(e);
  const Raised shown = raise([&](Screen& s) { return drawMessage(s, box); });
  for (;;) {
    const Key k = key();
    if (k.name == Key::Name::Closed) return {harness::kBoxAbort, true};
    if (k.name != Key::Name::Char) continue;
    switch (k.ch) {
      case U'a':
      case U'A': return {harness::kBoxAbort, false};
      case U'r':
      case U'R': return {harness::kBoxRetry, false};
      case U'i':
      case U'I': return {harness::kBoxIgnore, false};
      default: break;
    }
  }
}

namespace {
// The run's steps from the keys; the dialog drawn as the run shows it.
class KeySteps : public td::StepSource {
 public:
  explicit KeySteps(Ui& ui) : ui_(ui) {}
  const td::RunView& now() const { return now_; }

  // Kept for drawing: the next key() redraws with it.
  void show(const td::RunView& now) override { now_ = now; }

  std::optional<td::Step> next() override {
    for (;;) {
      const Key k = ui_.key();
      if (k.name == Key::Name::Closed) return std::nullopt;
      if (auto step = dialogStep(k, now_)) return step;
    }
  }

 private:
  Ui& ui_;
  td::RunView now_;
};
}  // namespace

td::RunResult Ui::runDialog(const td::Dialog& dialog, void* data, td::ListCallbacks* list) {
  KeySteps steps(*this);
  const Raised shown = raise([&](Screen& s) { return steps.now().dialog == nullptr || drawDialog(s, steps.now()); });
  return td::run(dialog, data, steps, list);
}

}  // namespace term
