#include "standin/runner/screen.h"

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <limits>
#include <sstream>
#include <system_error>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "host/host_values.h"
#include "standin/harness/host_folder.h"
#include "standin/harness/missing_entries.h"
#include "standin/runner/options.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/message_text.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register_control.h"

namespace runner {

namespace fs = std::filesystem;
namespace td = talmor::dialogs;

void writef(std::FILE* to, const char* format, ...) {
  char buffer[1024];
  va_list values, again;
  va_start(values, format);
  va_copy(again, values);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, values);
  va_end(values);
  if (n >= static_cast<int>(sizeof buffer)) {
    std::string longer(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(longer.data(), longer.size() + 1, format, again);
    std::fwrite(longer.data(), 1, longer.size(), to);
  } else if (n > 0) {
    std::fwrite(buffer, 1, static_cast<std::size_t>(n), to);
  }
  va_end(again);
}

namespace {

std::string stepText(const td::Step& s) {
  switch (s.kind) {
    case td::Step::Kind::Key: return s.eventKind == td::kKeyEvent ? s.text : s.text + "/" + std::to_string(s.eventKind);
    case td::Step::Kind::Type: {
      const std::string shown = td::escaped(s.text);
      return s.text.find('\'') == std::string::npos ? "'" + shown + "'" : "\"" + shown + "\"";
    }
    case td::Step::Kind::Erase: return "Backspace";
    case td::Step::Kind::Clear: return "~";
    case td::Step::Kind::Picture: return "@";
    case td::Step::Kind::Command: {
      // Appended piece by piece: GCC 12 for 32-bit Windows takes "!" + a
      // number's text for an overlapping copy (-Wrestrict).
      std::string text(1, '!');
      text += std::to_string(s.event);
      text += ':';
      text += std::to_string(s.reg);
      return text;
    }
    case td::Step::Kind::GiveUp: return "!GIVEUP";
  }
  return {};
}

}  // namespace

std::string joined(const std::vector<td::Step>& steps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to && i < steps.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += stepText(steps[i]);
  }
  return out;
}

namespace {

const char* dialogPurpose(unsigned id) {
  if (id == talmor::facts::kOptionsDialog) return ": the export options";
  if (id == talmor::facts::kSelectionDialog) return ": the documents to send";
  return "";
}

}  // namespace

void Screen::printNew() {
  const auto& messages = talmor::messages();
  const auto& runs = talmor::dialogRuns();
  const auto& attempts = talmor::deliveryAttempts();
  const auto& boxes = boxes_.shown();
  const auto& closings = talmor::fileClosings();
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  for (;;) {
    const std::uint64_t m = message_ < messages.size() ? messages[message_].seq : kNone;
    const std::uint64_t b = box_ < boxes.size() ? boxes[box_].seq : kNone;
    const std::uint64_t r = run_ < runs.size() ? runs[run_].seq : kNone;
    const std::uint64_t a = attempt_ < attempts.size() ? attempts[attempt_].seq : kNone;
    const std::uint64_t c = closing_ < closings.size() ? closings[closing_].seq : kNone;
    if (m == kNone && b == kNone && r == kNone && a == kNone && c == kNone) break;
    if (c < m && c < b && c < r && c < a) {
      print(closings[closing_++]);
    } else if (b < m && b < r && b < a) {
      print(boxes[box_++]);
    } else if (m < r && m < a) {
      print(messages[message_++]);
    } else if (r < a) {
      const auto use = uses_.find(run_);
      print(runs[run_], use != uses_.end() ? &use->second : nullptr);
      ++run_;
    } else {
      print(attempts[attempt_++]);
    }
  }
}

void Screen::print(const talmor::Message& m) {
  if (m.service == "RunBuiltinDialog" && m.flags == host::kInstallNoticeDialog) {
    writef(out_, "\n[the host's notice dialog %u: the plug-in's installation notice, %s]\n", m.flags,
           acknowledgeLeft_ ? "acknowledged, so it is not shown again"
                            : "not acknowledged, so it shows again at the next start");
    acknowledgeLeft_ = false;
  } else if (m.service == "RunBuiltinDialog") {
    writef(out_, "\n[the host's dialog %u]\n", m.flags);
  } else if (m.service == "ShowMessage" || m.service == "ShowMessageF" || m.service == "ShowError") {
    writef(out_, "\n[message box \"%s\", shown by the plug-in through %s]\n", talmor::toUtf8(m.caption).c_str(),
           m.service.c_str());
  } else {
    writef(out_, "\n[message box \"%s\", the host's own: %s failed]\n", talmor::toUtf8(m.caption).c_str(),
           m.service.c_str());
  }
  for (const std::string& line : talmor::renderMessage(m.text)) writef(out_, "  | %s\n", line.c_str());
}

// The platform's box, not the host's: its text as the box showed it, then
// the answer, scripted or the runner's own default.
void Screen::print(const harness::EntryBox& b) {
  writef(out_, "\n[message box \"%s\", the platform's (MessageBoxA), shown by the plug-in: a host entry is missing]\n",
         b.caption.c_str());
  std::istringstream lines(b.text);
  for (std::string line; std::getline(lines, line);) writef(out_, "  | %s\n", line.c_str());
  const char* answer = boxAnswerName(b.answer);
  if (b.defaulted)
    writef(out_, "  answered %s: the runner's default, as no answer was scripted (--box-answer, \"boxAnswers\")\n",
           answer);
  else
    writef(out_, "  answered %s, as the script asks\n", answer);
}

void Screen::picture(const std::string& when, const std::string& picture) {
  writef(out_, "  picture %s:\n", when.c_str());
  std::istringstream lines(picture);
  for (std::string line; std::getline(lines, line);) writef(out_, "  %s\n", line.c_str());
}

// The keys from..to, then what the dialog's status line said of those it
// refused. A refusal names its step by its number among the steps the
// dialog took: command steps never reach it.
void Screen::keys(const std::vector<td::Step>& steps, std::size_t from, std::size_t to,
                  const std::vector<td::Refusal>& refused) {
  if (from >= to) return;
  writef(out_, "  the script's keys: %s\n", joined(steps, from, to).c_str());
  std::size_t taken = 0;
  for (std::size_t i = 0; i < to && i < steps.size(); ++i) {
    if (steps[i].kind == td::Step::Kind::Command) continue;
    for (const td::Refusal& x : refused)
      if (i >= from && x.step == taken) writef(out_, "  refused, the dialog's status line says: %s\n", x.why.c_str());
    ++taken;
  }
}

void Screen::print(const talmor::DialogRun& r, const ScriptUse* use) {
  writef(out_, "\n[dialog %u%s]\n", r.dialog, dialogPurpose(r.dialog));
  if (use != nullptr && use->hasList && !legendShown_) {
    writef(out_,
           "  In the list, \xC2\xAB stands before a document that is not marked, \xC2\xBB before a marked one.\n");
    legendShown_ = true;
  }
  // The script's keys, each run of them before the picture it leads to.
  const std::vector<td::Step> none;
  const std::vector<td::Step>& steps = use != nullptr ? use->steps : none;
  const std::size_t used = use != nullptr ? use->used : 0;
  std::size_t from = 0, shown = 0;
  for (std::size_t i = 0; i < used && i < steps.size(); ++i) {
    if (steps[i].kind != td::Step::Kind::Picture || shown + 1 >= r.pictures.size()) continue;
    keys(steps, from, i, r.refused);
    const char* when = from < i ? "after these keys" : i == 0 ? "as the dialog opened" : "again";
    picture(when, r.pictures[shown]);
    ++shown;
    from = i + 1;
  }
  keys(steps, from, used, r.refused);
  if (shown < r.pictures.size())
    picture(from < used ? "as the dialog closed, after these keys" : "as the dialog closed", r.pictures.back());
  if (!r.error.empty()) writef(out_, "  (the dialog failed: %s)\n", r.error.c_str());
  const auto code = static_cast<unsigned>(static_cast<std::uint16_t>(r.code));
  if (r.code == host::kClosedByOk)
    writef(out_, "  closed with 0x%04X: OK, accepted\n", code);
  else if (r.scriptRanOut)
    writef(out_, "  closed with 0x%04X: %s, as with Esc\n", code,
           use != nullptr && use->scripted ? "its script ended" : "no script was given for it");
  else
    writef(out_, "  closed with 0x%04X: cancelled\n", code);
  if (used < steps.size()) {
    writef(out_, "  not used, the dialog had closed: %s\n", joined(steps, used, steps.size()).c_str());
    unusedKeys_ += steps.size() - used;
  }
}

// A call of the host's delivery step: a delivered file as its receiver
// reads it (through the format's reader, as a table of its fields in UTF-8,
// with every fault the reader names), and kept in the outbox under a number
// of its own; a file not taken with the reason, and whether it stayed.
void Screen::print(const talmor::DeliveryAttempt& a) {
  using Outcome = talmor::DeliveryAttempt::Outcome;
  if (a.outcome == Outcome::Taken) {
    talmor::Delivery& d = talmor::deliveries()[delivery_++];
    const dowody::Reading file = dowody::read(d.bytes);
    writef(out_,
           "\n[delivery: the host's delivery step took %s (kind %d), %zu bytes in Mazovia with CR LF; "
           "here as its reader sees it, in UTF-8]\n",
           d.name.c_str(), d.kind, d.bytes.size());
    for (const std::string& line : dowody::report(file, d.name)) writef(out_, "  %s\n", line.c_str());
    keep(d);
    return;
  }
  writef(out_, "\n[delivery: the host's delivery step did NOT take %s (kind %d): ", a.name.c_str(), a.kind);
  switch (a.outcome) {
    case Outcome::Refused: writef(out_, "refused, as --refuse-delivery asks]\n"); break;
    case Outcome::FileUnreadable: writef(out_, "the file cannot be read: %s]\n", a.reason.c_str()); break;
    case Outcome::OutboxFailed: writef(out_, "the outbox (outbox/) cannot take it: %s]\n", a.reason.c_str()); break;
    case Outcome::Taken: break;
  }
  hostLeft_ = talmor::entryKind(a.name) == talmor::EntryKind::File;
  if (hostLeft_)
    writef(out_, "  %s is left in the host's folder\n", a.name.c_str());
  else
    writef(out_, "  %s is not in the host's folder\n", a.name.c_str());
}

// The host's FileClose of a file written: what it wrote over, when it
// finished the file in the place of another; when it could not finish it,
// why, and that no file of the name is left (or why the older one is).
void Screen::print(const talmor::FileClosing& c) {
  if (c.finished) {
    if (c.replaced && hostLeft_)
      writef(out_, "\nhost: the export wrote %s over the one a refused delivery had left in the host's folder\n",
             c.name.c_str());
    else if (c.replaced)
      writef(out_,
             "\nhost: the export wrote %s over the file of that name that was in the folder when the run began "
             "(not one the host made)\n",
             c.name.c_str());
    hostLeft_ = true;  // what is there now is the host's
    return;
  }
  writef(out_, "\n[file: the host's FileClose could NOT finish %s: %s]\n", c.name.c_str(), c.reason.c_str());
  if (c.olderRemoved)
    writef(out_, "  the %s it was to replace is removed too: no older one is left to be delivered\n", c.name.c_str());
  else if (!c.olderLeft.empty())
    writef(out_, "  the %s it was to replace could not be removed: %s\n", c.name.c_str(), c.olderLeft.c_str());
  else if (const talmor::EntryKind kind = talmor::entryKind(c.name); kind != talmor::EntryKind::Nothing)
    writef(out_, "  %s in the host's folder is %s, not removed\n", c.name.c_str(), talmor::entryKindName(kind));
  else
    writef(out_, "  no %s is left in the host's folder\n", c.name.c_str());
  hostLeft_ = talmor::entryKind(c.name) == talmor::EntryKind::File;
}

// A copy of the delivered file in the outbox under the next free number
// (001-DOWODY.TXT, ..., from the 1,000th on in a folder for each thousand:
// harness::keptCopyName()), made as a new file, never over anything that is
// there nor in a folder that is a link; its name goes into the folder's
// mark, so that a later run clears it, and so does the outbox's DOWODY.TXT
// the delivery placed. Then the host's record lets go of its bytes, so a
// long run's memory does not grow with every delivery.
void Screen::keep(talmor::Delivery& d) {
  const fs::path outbox = talmor::config().outboxDirectory;
  constexpr unsigned kMostKept = 999999;
  std::string name, why;
  std::FILE* copy = nullptr;
  while (!copy && kept_ < kMostKept) {
    name = harness::keptCopyName(++kept_, d.name);
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
      const fs::path folder = outbox / name.substr(0, slash);
      talmor::EntryKind kind = talmor::entryKind(folder.string());
      std::error_code made;
      if (kind == talmor::EntryKind::Nothing && fs::create_directory(folder, made)) kind = talmor::EntryKind::Folder;
      if (kind != talmor::EntryKind::Folder) {
        why = kind == talmor::EntryKind::Nothing ? made.message()
                                                 : std::string("its folder is ") + talmor::entryKindName(kind);
        break;
      }
    }
    errno = 0;
    copy = talmor::createNewFile((outbox / name).string());
    if (!copy && errno != EEXIST) break;
  }
  bool written = false;
  std::string error;
  bool listed = true;
  if (copy) {
    written = std::fwrite(d.bytes.data(), 1, d.bytes.size(), copy) == d.bytes.size();
    listed = harness::recordMade(".", "outbox/" + name, copy, error);
    written = std::fclose(copy) == 0 && written;
  }
  listed = listed && harness::recordMade(".", "outbox/" + d.name, error);
  if (written)
    writef(out_, "  (kept as outbox/%s)\n", name.c_str());
  else if (!why.empty())
    writef(out_, "  (could not be kept as outbox/%s: %s)\n", name.c_str(), why.c_str());
  else
    writef(out_, "  (could not be kept as outbox/%s)\n", name.c_str());
  if (!listed) writef(out_, "  (not listed in the host's folder's mark, so not cleared later: %s)\n", error.c_str());
  std::string().swap(d.bytes);
}

}  // namespace runner
