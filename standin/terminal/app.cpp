#include "standin/terminal/app.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "standin/harness/host_folder.h"
#include "host/host_values.h"
#include "standin/harness/plugin_module.h"
#include "standin/talmor/control.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register_control.h"
#include "standin/terminal/curses_terminal.h"
#include "standin/terminal/file_view.h"
#include "standin/terminal/register_screen.h"

namespace term {
namespace {

namespace fs = std::filesystem;
using N = Key::Name;

constexpr const char* kExportFile = talmor::facts::kExportFile;

// The host's side of the session: its start-up and shut-down calls of the
// plug-in, and the register screen with the keys that work it.
class HostSession {
 public:
  // `showsPolish`: whether the terminal can show the Polish letters, which
  // the status line after the start warns of. `marked`: the host's folder is
  // the terminal's own, so a DOWODY.TXT in it is one a refused delivery left.
  HostSession(Ui& ui, harness::PluginModule& plugin, std::uint16_t reg, bool showsPolish, bool marked)
      : ui_(ui), plugin_(plugin), showsPolish_(showsPolish), hostLeft_(marked) {
    show(reg);
  }

  Ui::Layer layer() {
    return [this](Screen& s) { return drawRegister(s, screen_); };
  }

  void start() {
    screen_.status = "Starting the plug-in...";
    char description[512] = {};
    static int context = 0;
    const std::int32_t verdict = plugin_.connect(&context, description);
    const std::int32_t started = plugin_.start(verdict == 0 ? 0 : 1);
    running_ = verdict == 0 && started == 0;
    screen_.status = startStatus(running_       ? StartOutcome::Started
                                 : verdict != 0 ? StartOutcome::Refused
                                                : StartOutcome::NotStarted,
                                 showsPolish_);
  }

  void stop() {
    plugin_.notify();
    plugin_.connect(nullptr, nullptr);
  }

  void work() {
    for (;;) {
      const Key k = ui_.key();
      const int h = ui_.height();
      switch (k.name) {
        case N::Closed:
        case N::F10: return;
        case N::Char:
          if (k.ch == U'q') return;
          break;
        case N::Up: screen_.move(RegisterScreen::Move::Up, h); break;
        case N::Down: screen_.move(RegisterScreen::Move::Down, h); break;
        case N::PageUp: screen_.move(RegisterScreen::Move::PageUp, h); break;
        case N::PageDown: screen_.move(RegisterScreen::Move::PageDown, h); break;
        case N::Home: screen_.move(RegisterScreen::Move::Home, h); break;
        case N::End: screen_.move(RegisterScreen::Move::End, h); break;
        case N::Resize: screen_.keepVisible(h); break;
        case N::Tab:
          show(screen_.reg == host::kRegister805 ? host::kRegister811 : host::kRegister805);
          screen_.status = "Register " + std::to_string(screen_.reg) + " shown" +
                           (running_ ? ": Ctrl+1 (F1, Alt+1) sends its documents in a file."
                                     : "; the plug-in is not loaded.");
          break;
        case N::F5: viewFile(); break;
        default:
          if (k.isCtrl1()) command(host::kCtrl1Event);
          break;
      }
    }
  }

 private:
  void show(std::uint16_t reg) {
    screen_.reg = reg;
    screen_.rows = registerRows(talmor::registers().find(reg), reg);
    screen_.current = screen_.top = 0;
    screen_.keys = "Ctrl+1/F1/Alt+1 send documents  Tab register " +
                   std::to_string(reg == host::kRegister805 ? host::kRegister811 : host::kRegister805) +
                   "  F5 delivered file  F10 quit";
  }

  // The command as the host delivers it: to table 44's handler, with the
  // register's number and its descriptor, the document under the cursor as
  // the table's current record.
  void command(std::int32_t event) {
    host::TableDescriptor* table = talmor::table(host::kDocumentTable);
    if (table == nullptr || table->commandHandler == nullptr) {
      screen_.status = "The host has no table 44 here: no register command can be given.";
      return;
    }
    const talmor::reg::Register* documents = talmor::registers().find(screen_.reg);
    if (documents != nullptr && static_cast<std::size_t>(screen_.current) < documents->size() &&
        table->currentRecord != nullptr &&
        table->recordSize == static_cast<std::int16_t>(talmor::reg::kDocumentRecordSize))
      std::memcpy(table->currentRecord, documents->document(static_cast<std::size_t>(screen_.current)).record.data(),
                  talmor::reg::kDocumentRecordSize);
    const std::size_t handedBefore = talmor::commands().size();
    const std::size_t attemptsBefore = talmor::deliveryAttempts().size();
    const std::size_t closingsBefore = talmor::fileClosings().size();
    const std::size_t runsBefore = talmor::dialogRuns().size();
    screen_.status = "Ctrl+1 in register " + std::to_string(screen_.reg) + "...";
    const std::int32_t result = table->commandHandler(event, screen_.reg, 0, 0, 0, table, 0, 0, 0, 0, 0);
    const bool handedOn = talmor::commands().size() == handedBefore + 1;
    // The export ends at the first dialog not accepted.
    const auto& runs = talmor::dialogRuns();
    const bool cancelled = runs.size() > runsBefore && runs.back().code != talmor::dialogs::kAccepted;
    CommandOutcome outcome;
    outcome.reg = screen_.reg;
    outcome.cancelled = cancelled;
    outcome.handedOn = handedOn;
    outcome.result = result;
    outcome.running = running_;
    // A file the host could not finish: nothing of it was sent.
    const auto& closings = talmor::fileClosings();
    for (std::size_t i = closingsBefore; i < closings.size(); ++i) {
      if (closings[i].finished) continue;
      outcome.unfinished = &closings[i];
      if (closings[i].olderLeft.empty()) hostLeft_ = false;
    }
    const auto& attempts = talmor::deliveryAttempts();
    const bool attempted = attempts.size() > attemptsBefore;
    const bool taken = attempted && attempts.back().outcome == talmor::DeliveryAttempt::Outcome::Taken;
    if (attempted) {
      hostLeft_ = !taken;
      outcome.delivery = &attempts.back();
      outcome.left = talmor::entryKind(attempts.back().name) == talmor::EntryKind::File;
    }
    // What the host placed in the outbox is listed in the folder's mark, so
    // that the runner may clear it there.
    std::string error;
    if (taken && !harness::recordMade(".", "outbox/" + attempts.back().name, error)) outcome.note = error;
    screen_.status = commandStatus(outcome);
  }

  // A DOWODY.TXT in the host's folder is one a refused delivery left (the
  // plug-in removes a delivered one), unless it was there, the user's, before
  // any delivery; else the outbox's last delivered file.
  void viewFile() {
    const bool left = hostLeft_ && talmor::entryKind(kExportFile) == talmor::EntryKind::File;
    const std::string path = left ? std::string(kExportFile) : talmor::config().outboxDirectory + "/" + kExportFile;
    FileRead read = readFileView(path, left);
    if (!read.refused.empty()) {
      screen_.status = read.refused;
      return;
    }
    FileView& view = read.view;
    const Ui::Raised shown = ui_.raise([&](Screen& s) {
      drawFile(s, view);
      return true;
    });
    for (;;) {
      const Key k = ui_.key();
      switch (k.name) {
        case N::Closed:
        case N::Esc:
        case N::F5:
        case N::F10: return;
        case N::Up: view.move(FileView::Move::Up, ui_.height()); break;
        case N::Down: view.move(FileView::Move::Down, ui_.height()); break;
        case N::PageUp: view.move(FileView::Move::PageUp, ui_.height()); break;
        case N::PageDown: view.move(FileView::Move::PageDown, ui_.height()); break;
        case N::Home: view.move(FileView::Move::Home, ui_.height()); break;
        case N::End: view.move(FileView::Move::End, ui_.height()); break;
        case N::Left: view.move(FileView::Move::Left, ui_.height()); break;
        case N::Right: view.move(FileView::Move::Right, ui_.height()); break;
        default:
          if (k.name == N::Char && k.ch == U'q') return;
          break;
      }
    }
  }

  Ui& ui_;
  harness::PluginModule& plugin_;
  RegisterScreen screen_;
  bool running_ = false;
  bool showsPolish_;
  bool hostLeft_;  // a DOWODY.TXT in the host's folder is one the host left
};

}  // namespace

int run(const Options& o) {
  // Paths given are taken before the host's folder becomes the current one.
  const std::string fixture = fs::absolute(o.fixture.empty() ? MERDAL_SAMPLE_FIXTURE : o.fixture).string();
  const std::string pluginPath = o.plugin.empty() ? harness::defaultPluginPath() : fs::absolute(o.plugin).string();
  // Taken once and held to the end: the folder checked is the one worked in.
  const harness::HostFolder folder = harness::prepareHostFolder(o.directory, false, o.keepState, "merdal-terminal");
  if (folder.result != harness::HostFolder::Result::Ready) {
    std::fprintf(stderr, "merdal-terminal: %s\n", folder.error.c_str());
    return folder.result == harness::HostFolder::Result::BadFolder ? 2 : 1;
  }
  std::string entering;
  if (!harness::enterHostFolder(folder, entering)) {
    std::fprintf(stderr, "merdal-terminal: cannot work in %s: %s\n", harness::shownName(o.directory).c_str(),
                 entering.c_str());
    return 1;
  }

  std::string error;
  if (!harness::setUpHost(o, fixture, error)) {
    std::fprintf(stderr, "merdal-terminal: %s\n", error.c_str());
    return 1;
  }

  harness::PluginModule plugin;
  if (!plugin.load(pluginPath, error)) {
    std::fprintf(stderr, "merdal-terminal: %s\n", error.c_str());
    return 1;
  }
  CursesTerminal terminal;
  if (!terminal.start(error)) {
    std::fprintf(stderr, "merdal-terminal: %s\n", error.c_str());
    return 1;
  }
  Ui ui(terminal);
  talmor::messageShown() = [&](const talmor::Message& m) { ui.showMessage(m); };
  const harness::EntryBoxes boxes([&ui](const harness::EntryBox& b) { return ui.askEntryBox(b); });
  talmor::dialogDriver() = [&](const talmor::dialogs::Dialog& d, void* data, talmor::dialogs::ListCallbacks* list) {
    return ui.runDialog(d, data, list);
  };

  {
    HostSession session(ui, plugin, o.reg, terminal.showsPolish(), folder.marked);
    const Ui::Raised shown = ui.raise(session.layer());
    session.start();
    harness::afterStart(o);
    session.work();
    session.stop();
  }
  talmor::messageShown() = nullptr;
  talmor::dialogDriver() = nullptr;
  terminal.stop();
  plugin.unload();
  return 0;
}

}  // namespace term
