#include "standin/terminal/register_screen.h"

#include <algorithm>
#include <cstdio>

#include "standin/talmor/dialogs/list_layout.h"
#include "standin/talmor/register/dates.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register/record_layout.h"

namespace term {
namespace reg = talmor::reg;

namespace {
// The columns, laid out the way the plug-in's list lays out its own: a marker
// column for the current row, then number, contractor, amount and date.
constexpr std::string_view kColumns = "z2l17Number\rl-1Contractor\rp15Gross value\rl12Issue date";
}  // namespace

std::vector<RegisterRow> registerRows(const reg::Register* r, std::uint16_t number) {
  std::vector<RegisterRow> rows;
  if (r == nullptr) return rows;
  for (std::size_t i = 0; i < r->size(); ++i) {
    const reg::DocumentBytes& d = r->document(i).record;
    RegisterRow row;
    row.number = std::string(reg::textOf(d, talmor::facts::numberField(number)));
    row.contractor = std::string(reg::textOf(d, reg::doc::contractorName));
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", reg::valueOf<double>(d, reg::doc::grossValue) / 10000.0);
    row.gross = amount;
    // FormatDate reads the text no further than the date form needs.
    char date[13] = {};
    reg::FormatDate(date, reinterpret_cast<const char*>(d.data() + reg::doc::issueDate.offset));
    row.date = date;
    rows.push_back(std::move(row));
  }
  return rows;
}

int registerRowsShown(int screenHeight) { return std::max(1, screenHeight - 4); }

std::string startStatus(StartOutcome outcome, bool showsPolish) {
  // Without UTF-8 the terminal has no cell for a Polish letter or a frame's
  // line: each shows as its plain form (plainForm). Started, the key line says
  // how to send documents, so the warning takes the whole status line.
  if (!showsPolish && outcome == StartOutcome::Started)
    return "Not a UTF-8 locale: Polish letters show as plain letters, frames as + - |.";
  std::string status = outcome == StartOutcome::Started
                           ? "The plug-in is started: Ctrl+1 (F1, Alt+1) sends documents in a file."
                       : outcome == StartOutcome::Refused ? "The plug-in refused this host and is not loaded."
                                                          : "The plug-in did not start.";
  if (!showsPolish) status += " Polish letters show plain.";
  return status;
}

std::string fitStatus(const std::vector<StatusPart>& parts, const std::string& optional, int room) {
  const std::size_t most = static_cast<std::size_t>(std::max(room, 3));
  std::vector<std::u32string> cells;
  std::size_t length = 0;
  for (const StatusPart& p : parts) {
    cells.push_back(fromUtf8(p.text));
    length += cells.back().size();
  }
  const std::u32string extra = fromUtf8(optional);
  const auto joined = [&cells] {
    std::u32string line;
    for (const std::u32string& c : cells) line += c;
    return line;
  };
  if (length + extra.size() <= most) return toUtf8(joined() + extra);
  static constexpr std::u32string_view kCut = U"...";
  for (std::size_t i = parts.size(); i-- > 0 && length > most;) {
    std::u32string& c = cells[i];
    if (!parts[i].cuttable || c.size() <= kCut.size()) continue;
    const std::size_t keep = c.size() >= length - most + kCut.size() ? c.size() - (length - most) - kCut.size() : 0;
    length -= c.size() - keep - kCut.size();
    c = c.substr(0, keep) + std::u32string(kCut);
  }
  std::u32string line = joined();
  if (line.size() > most) line = line.substr(0, most - kCut.size()) + std::u32string(kCut);
  return toUtf8(line);
}

std::string commandStatus(const CommandOutcome& c) {
  using Outcome = talmor::DeliveryAttempt::Outcome;
  std::vector<StatusPart> parts{{"Ctrl+1 in " + std::to_string(c.reg) + ": "}};
  const auto then = [&parts] {
    if (parts.size() > 1) parts.push_back({"; "});
  };
  const std::string result = "result " + std::to_string(c.result);
  if (!c.handedOn) parts.push_back({"NOT handed on to the host, " + result});
  if (c.cancelled) {
    then();
    parts.push_back({"cancelled, nothing sent"});
  }
  // A file the host could not finish: nothing of it was sent.
  if (const talmor::FileClosing* f = c.unfinished) {
    then();
    parts.push_back({f->name + " not written ("});
    parts.push_back({f->reason, true});
    if (f->olderLeft.empty()) {
      parts.push_back({"), none left"});
    } else {
      parts.push_back({"), the older one still there: "});
      parts.push_back({f->olderLeft, true});
    }
  }
  if (const talmor::DeliveryAttempt* a = c.delivery) {
    then();
    switch (a->outcome) {
      case Outcome::Taken: parts.push_back({a->name + " delivered (F5 shows it)"}); break;
      case Outcome::Refused: parts.push_back({"delivery refused"}); break;
      case Outcome::FileUnreadable:
        parts.push_back({a->name + " not delivered ("});
        parts.push_back({a->reason, true});
        parts.push_back({")"});
        break;
      case Outcome::OutboxFailed:
        parts.push_back({a->name + " not delivered (outbox/: "});
        parts.push_back({a->reason, true});
        parts.push_back({")"});
        break;
    }
    if (a->outcome == Outcome::Refused && c.left)
      parts.push_back({", " + a->name + " left in the folder (F5 shows it)"});
    else if (a->outcome != Outcome::Taken && c.left)
      parts.push_back({", left (F5 shows it)"});
  } else if (!c.cancelled && c.running && !c.unfinished) {
    then();
    parts.push_back({"nothing sent"});
  }
  if (!c.running) {
    then();
    parts.push_back({"the plug-in is not loaded"});
  }
  if (!c.note.empty()) {
    then();
    parts.push_back({c.note, true});
  }
  return fitStatus(parts, c.handedOn ? (parts.size() > 1 ? "; handed on, " : "handed on, ") + result : "");
}

void RegisterScreen::keepVisible(int screenHeight) {
  const int shown = registerRowsShown(screenHeight);
  const int count = static_cast<int>(rows.size());
  current = std::clamp(current, 0, std::max(0, count - 1));
  if (current < top) top = current;
  if (current >= top + shown) top = current - shown + 1;
  top = std::clamp(top, 0, std::max(0, count - shown));
}

void RegisterScreen::move(Move m, int screenHeight) {
  const int page = registerRowsShown(screenHeight);
  switch (m) {
    case Move::Up: current -= 1; break;
    case Move::Down: current += 1; break;
    case Move::PageUp: current -= page; break;
    case Move::PageDown: current += page; break;
    case Move::Home: current = 0; break;
    case Move::End: current = static_cast<int>(rows.size()) - 1; break;
  }
  keepVisible(screenHeight);
}

bool drawRegister(Screen& s, const RegisterScreen& r) {
  if (s.width() < kRegisterMinWidth || s.height() < kRegisterMinHeight) {
    drawNotice(s, {"The terminal is " + std::to_string(s.width()) + " x " + std::to_string(s.height()) + " cells;",
                   "the register needs at least " + std::to_string(kRegisterMinWidth) + " x " +
                       std::to_string(kRegisterMinHeight) + ".",
                   "Enlarge the window to go on."});
    return false;
  }
  const int w = s.width(), h = s.height();
  s.fill(0, 0, w, h, Attr::Ground);
  s.cursor = {};

  s.fill(0, 0, w, 1, Attr::Bar);
  const std::u32string title = fromUtf8(" Sales register " + std::to_string(r.reg) + ": " +
                                        std::to_string(r.rows.size()) + " documents");
  s.write(0, 0, title, Attr::Bar, w);

  const auto cols = talmor::dialogs::columnsOf(kColumns, w);
  auto cell = [&](int y, std::size_t k, std::u32string_view text, Attr attr) {
    const auto at = talmor::dialogs::placeIn(cols[k], k + 1 == cols.size(), static_cast<int>(text.size()));
    s.write(at.offset, y, text, attr, at.room);
  };
  s.fill(0, 1, w, 1, Attr::Bar);
  for (std::size_t k = 1; k < cols.size(); ++k) cell(1, k, fromUtf8(cols[k].title), Attr::Bar);

  const int shown = registerRowsShown(h);
  for (int i = 0; i < shown && r.top + i < static_cast<int>(r.rows.size()); ++i) {
    const RegisterRow& row = r.rows[static_cast<std::size_t>(r.top + i)];
    const int y = 2 + i;
    const bool current = r.top + i == r.current;
    const Attr attr = current ? Attr::Current : Attr::Ground;
    s.fill(0, y, w, 1, attr);
    if (current) s.put(0, y, U'>', attr);
    cell(y, 1, fromMazovia(row.number), attr);
    cell(y, 2, fromMazovia(row.contractor), attr);
    cell(y, 3, fromUtf8(row.gross), attr);
    cell(y, 4, fromUtf8(row.date), attr);
  }
  if (r.rows.empty()) s.write(2, 2, U"(no documents in this register)", Attr::Ground);

  s.write(1, h - 2, fromUtf8(r.status), Attr::Ground, w - 1);
  s.fill(0, h - 1, w, 1, Attr::Bar);
  s.write(1, h - 1, fromUtf8(r.keys), Attr::Bar, w - 1);
  return true;
}

}  // namespace term
