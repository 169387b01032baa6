// What the user sees, as layers: the register at the bottom, a dialog while
// the plug-in runs one, a message box while the host shows a message. Each
// layer draws itself over those below on every redraw, so a resize redraws
// them all at the new size. The host's message and dialog services are
// served here: they wait for the user's keys.
#pragma once

#include <functional>
#include <vector>

#include "standin/harness/entry_box.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialogs/session.h"
#include "standin/terminal/keys.h"
#include "standin/terminal/screen.h"

namespace term {

// Where the screen goes and the keys come from.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual void show(const Screen& s) = 0;
  virtual Key read() = 0;  // waits for the next key
};

class Ui {
 public:
  // Draws over the layers below; false when it did not fit (and drew a
  // notice instead).
  using Layer = std::function<bool(Screen&)>;

  explicit Ui(Terminal& t) : t_(t) {}

  // The layer shows until the guard goes.
  class Raised {
   public:
    explicit Raised(Ui& ui) : ui_(ui) {}
    ~Raised() { ui_.layers_.pop_back(); }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

   private:
    Ui& ui_;
  };
  [[nodiscard]] Raised raise(Layer layer) {
    layers_.push_back(std::move(layer));
    return Raised(*this);
  }

  int width() const { return t_.width(); }
  int height() const { return t_.height(); }

  // Draws every layer; whether the top one fitted.
  bool redraw();

  // The next key for the top layer. A resize redraws and is passed on; while
  // the top layer does not fit, other keys are dropped. After the input has
  // ended, Closed at once.
  Key key();
  bool closed() const { return closed_; }

  // The host's message services: the box waits for a key. For the
  // installation notice, Enter leaves the flag set (acknowledged), Esc leaves
  // it as it was.
  void showMessage(const talmor::Message& m);

  // The platform's missing-entry box: it waits for A, R or I (either case)
  // and answers Abort, Retry or Ignore; after the input has ended, Abort, as
  // no answer was given.
  harness::BoxAnswer askEntryBox(const harness::EntryBox& box);

  // RunDialog: the dialog runs from the keys until it closes.
  talmor::dialogs::RunResult runDialog(const talmor::dialogs::Dialog& dialog, void* data,
                                       talmor::dialogs::ListCallbacks* list);

 private:
  Terminal& t_;
  std::vector<Layer> layers_;
  bool closed_ = false;
};

}  // namespace term
