#include "standin/talmor/dialogs/session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/picture.h"
#include "standin/talmor/register/dates.h"
#include "support/bounded_text.h"
#include "support/mazovia.h"

namespace talmor::dialogs {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
constexpr std::size_t kRowTextRoom = 256;  // the most of a row text the engine reads

struct KeyName {
  std::string_view name;
  std::uint16_t code;
};

using namespace host::key;

// Tab is the terminal's next field: Enter's code under a name of its own.
constexpr std::array<KeyName, 19> kKeys{{
    {"F2", kF2},     {"F3", kF3},       {"F4", kF4},     {"F5", kF5},   {"F6", kF6},
    {"F7", kF7},     {"F8", kF8},       {"F12", kF12},   {"INS", kIns}, {"Ctrl-INS", kCtrlIns},
    {"Esc", kEsc},   {"Enter", kEnter}, {"Tab", kEnter}, {"Up", kUp},   {"Down", kDown},
    {"PgUp", kPgUp}, {"PgDn", kPgDn},   {"Home", kHome}, {"End", kEnd},
}};

// The input kind of the date fields, which take the host's date text only.
constexpr std::uint16_t kDateKind = 2;

std::string quoted(std::string_view utf8) {
  const std::string text = escaped(utf8);
  return "'" + text + "'";
}

// The characters of one typing step refused, gathered by reason in the order
// the reasons came up; characters refused in a row for one reason stay one
// piece.
class Refused {
 public:
  // `adjacent`: the character before this one was refused too.
  void add(std::string_view typed, const std::string& why, bool adjacent) {
    std::size_t k = 0;
    while (k < reasons_.size() && reasons_[k].why != why) ++k;
    if (k == reasons_.size()) reasons_.push_back({why, {}});
    if (adjacent && k == last_)
      reasons_[k].pieces.back().append(typed);
    else
      reasons_[k].pieces.emplace_back(typed);
    last_ = k;
  }
  bool empty() const { return reasons_.empty(); }
  std::string text() const {
    std::string out;
    for (const Reason& r : reasons_) {
      if (!out.empty()) out += "; ";
      for (std::size_t i = 0; i < r.pieces.size(); ++i) out += (i ? ", " : "") + quoted(r.pieces[i]);
      out += " " + r.why;
    }
    return out;
  }

 private:
  struct Reason {
    std::string why;
    std::vector<std::string> pieces;
  };
  std::vector<Reason> reasons_;
  std::size_t last_ = 0;
};

class Session;
Session* activeSession = nullptr;  // the innermost running dialog; runs are modal on one thread

class Session {
 public:
  Session(const Dialog& d, void* data, ListCallbacks* cb, RunResult& r)
      : d_(d), data_(static_cast<unsigned char*>(data)), cb_(cb), r_(r), fields_(bindFields(d)) {
    for (std::size_t i = 0; i < d.controls.size() && list_ == kNone; ++i)
      if (d.controls[i].type == kList) list_ = i;
    selected_ = !fields_.empty() ? fields_.front().control : list_;
  }

  bool closed() const { return closed_; }

  void open() {
    if (list_ != kNone) redraw();
  }

  void close(std::int16_t code) {
    r_.code = code;
    closed_ = true;
  }

  // Why the last step was refused; empty when it was taken.
  const std::string& status() const { return status_; }

  void step(const Step& s) {
    status_.clear();
    switch (s.kind) {
      case Step::Kind::Key: return key(s.text, s.eventKind);
      case Step::Kind::Type: return type(s.text);
      case Step::Kind::Erase: return erase();
      case Step::Kind::Clear: return clear();
      case Step::Kind::Picture: r_.pictures.push_back(picture(d_, data_, list_ != kNone ? &r_.list : nullptr)); return;
      case Step::Kind::Command: return note("a register command: no host here to deliver it");
      case Step::Kind::GiveUp: return note("a give-up: no host here to raise it");
    }
  }

  std::int16_t* controlData(std::uint16_t id) {
    if (list_ != kNone && d_.controls[list_].id == id) {
      rowTaken_ = true;
      return &r_.list.current;
    }
    return nullptr;
  }

  void requestRefresh() { refresh_ = true; }

  RunView view() const {
    RunView v;
    v.dialog = &d_;
    v.data = data_;
    if (list_ != kNone) v.list = &r_.list;
    if (selected_ != kNone) v.selected = selected_;
    v.status = status_;
    return v;
  }

 private:
  void note(std::string text) { r_.notes.push_back(std::move(text)); }
  void refuse(std::string why) { status_ = std::move(why); }

  void key(const std::string& name, std::uint16_t kind) {
    const auto code = keyCode(name);
    if (!code) {
      r_.error = "unknown key \"" + name + "\"";
      return close(kCancelled);
    }
    // An event that is not a key press is not the engine's: it goes to the
    // list's key callback as it is.
    if (kind != kKeyEvent) return forward(name, *code, kind);
    if (*code == kEsc) return close(kCancelled);
    if (*code == kF12 && hasControl(static_cast<std::uint16_t>(kAccepted))) return accept();
    if (selectByLabel(*code)) return;
    if (*code == kUp || *code == kDown || *code == kPgUp || *code == kPgDn || *code == kHome || *code == kEnd) {
      if (list_ == kNone) return note(name + ": no list");
      return move(*code);
    }
    if (*code == kEnter && isField(selected_)) return nextField();
    forward(name, *code, kKeyEvent);
  }

  // OK closes the dialog unless a date field holds what is not a date; that
  // field is selected instead, and the status line says why.
  void accept() {
    for (const FieldBinding& f : fields_) {
      if (!isDateField(f) || data_ == nullptr) continue;
      const std::string value(text::inRoom(data_ + f.offset, f.maxLength));
      if (value.empty() || reg::ParseDate(value.c_str(), nullptr, nullptr, nullptr, 0) == 1) continue;
      selected_ = f.control;
      return refuse("OK refused: " + fieldName(f) + " holds " + quoted(mazovia::toUtf8(value)) +
                    ", not a date (YYYYMMDD, or empty)");
    }
    close(kAccepted);
  }

  bool isDateField(const FieldBinding& f) const {
    const Control& c = d_.controls[f.control];
    return c.input && c.input->kind == kDateKind;
  }

  // The field as its label names it ("F2 Okres od"), or by its place.
  std::string fieldName(const FieldBinding& f) const {
    for (std::size_t i = f.control; i-- > 0;) {
      const Control& c = d_.controls[i];
      if (c.type == kInputField || c.type == kList) break;
      if (c.type != kLabel) continue;
      std::string label;
      for (const char b : c.text)
        if (static_cast<unsigned char>(b) > 0x05) label += b;
      const std::string name = mazovia::toUtf8(label);
      return "\"" + name + "\"";
    }
    const Control& c = d_.controls[f.control];
    return "the field at column " + std::to_string(c.x) + ", row " + std::to_string(c.y);
  }

  bool hasControl(std::uint16_t id) const {
    return std::any_of(d_.controls.begin(), d_.controls.end(), [&](const Control& c) { return c.id == id; });
  }

  // A label names its function key in its id (or its key) and the field or
  // list behind it in the template.
  bool selectByLabel(std::uint16_t code) {
    for (std::size_t i = 0; i < d_.controls.size(); ++i) {
      const Control& c = d_.controls[i];
      if (c.type != kLabel || (c.id != code && c.key != code)) continue;
      for (std::size_t j = i + 1; j < d_.controls.size(); ++j) {
        if (d_.controls[j].type == kInputField || d_.controls[j].type == kList) {
          selected_ = j;
          return true;
        }
      }
      note("label of key " + std::to_string(code) + " names no field");
      return true;
    }
    return false;
  }

  bool isField(std::size_t control) const { return binding(control) != nullptr; }

  const FieldBinding* binding(std::size_t control) const {
    for (const FieldBinding& f : fields_)
      if (f.control == control) return &f;
    return nullptr;
  }

  void nextField() {
    for (std::size_t k = 0; k < fields_.size(); ++k)
      if (fields_[k].control == selected_) {
        selected_ = fields_[(k + 1) % fields_.size()].control;
        return;
      }
  }

  void forward(const std::string& name, std::uint16_t code, std::uint16_t kind) {
    if (cb_ == nullptr || !cb_->key) return note(name + ": ignored");
    refresh_ = false;
    rowTaken_ = false;
    KeyCall call{code, kind, 0, std::nullopt};
    call.result = cb_->key(code, kind);
    if (call.result != kKeyHandled) note(name + ": not handled");
    if (rowTaken_ && list_ != kNone) call.row = r_.list.current;
    r_.keys.push_back(call);
    afterCallback(call.row.has_value());
  }

  // The callback may have written any value through controlData(). A row
  // outside the list is reported and left as written, and the dialog closes;
  // the engine brings back only a cursor that a shorter list left behind.
  void afterCallback(bool rowTaken) {
    if (list_ == kNone) return;
    const bool refresh = std::exchange(refresh_, false);
    if (refresh) r_.list.count = rowCount();
    const ListState& l = r_.list;
    if (rowTaken && (l.current < 0 || l.current >= std::max(1, l.count))) {
      r_.error = "the key callback set the list's row to " + std::to_string(l.current) + ", outside its " +
                 std::to_string(l.count) + " rows";
      return close(kCancelled);
    }
    if (refresh) {
      clampAndScroll();
      return fetchRows();
    }
    const std::int32_t top = r_.list.top;
    clampAndScroll();
    if (r_.list.top != top) fetchRows();
  }

  void move(std::uint16_t code) {
    ListState& l = r_.list;
    const std::int32_t page = std::max<std::int32_t>(1, visibleRows());
    std::int32_t row = l.current;
    switch (code) {
      case kUp: row -= 1; break;
      case kDown: row += 1; break;
      case kPgUp: row -= page; break;
      case kPgDn: row += page; break;
      case kHome: row = 0; break;
      default: row = l.count - 1; break;  // End
    }
    l.current = static_cast<std::int16_t>(std::clamp<std::int32_t>(row, 0, std::max(0, l.count - 1)));
    const std::int32_t top = l.top;
    clampAndScroll();
    if (l.top != top) fetchRows();
  }

  std::int32_t visibleRows() const { return d_.controls[list_].height; }

  void clampAndScroll() {
    ListState& l = r_.list;
    if (l.count <= 0 || l.current < 0) l.current = 0;
    if (l.count > 0 && l.current >= l.count) l.current = static_cast<std::int16_t>(l.count - 1);
    const std::int32_t visible = visibleRows();
    if (l.current < l.top) l.top = l.current;
    if (visible > 0 && l.current >= l.top + visible) l.top = l.current - visible + 1;
    l.top = std::clamp<std::int32_t>(l.top, 0, std::max(0, l.count - visible));
  }

  void redraw() {
    r_.list.count = rowCount();
    clampAndScroll();
    fetchRows();
  }

  std::int32_t rowCount() {
    if (cb_ == nullptr || !cb_->row) return 0;
    return static_cast<std::int32_t>(std::clamp<std::intptr_t>(cb_->row(-1), 0, kMaxRows));
  }

  void fetchRows() {
    ListState& l = r_.list;
    l.rows.clear();
    if (cb_ == nullptr || !cb_->row) return;
    const std::int32_t last = std::min(l.count, l.top + visibleRows());
    for (std::int32_t i = l.top; i < last; ++i) l.rows.push_back(rowText(cb_->row(i)));
  }

  static std::string rowText(std::intptr_t address) {
    if (address == 0) return {};
    const char* s = reinterpret_cast<const char*>(address);
    std::size_t n = 0;
    while (n < kRowTextRoom && s[n] != 0) ++n;  // never past the zero byte
    return std::string(s, n);
  }

  void type(std::string_view utf8) {
    const FieldBinding* f = binding(selected_);
    if (f == nullptr) return note("typing: no input field selected");
    if (data_ == nullptr) return note("typing: no data block");
    std::string value(text::inRoom(data_ + f->offset, f->maxLength));
    const bool date = isDateField(*f);
    const std::string pastMaximum = "past the field's " + std::to_string(f->maxLength) + " characters";
    Refused refused;
    bool adjacent = false;  // the character before was refused too
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t from = i;
      const int b = mazovia::fromCodePoint(mazovia::decodeUtf8(utf8, i));
      std::string why;
      if (b < 0)
        why = "not in the host's code page (Mazovia)";
      else if (b < 0x20 || b == 0x7F)
        why = "a control character, not typed";
      else if (value.size() >= f->maxLength)
        why = pastMaximum;
      else if (date && !reg::startsDate(value + static_cast<char>(b)))
        why = "cannot make a date (YYYYMMDD)";
      if (why.empty()) {
        value += static_cast<char>(b);
        adjacent = false;
        continue;
      }
      refused.add(utf8.substr(from, i - from), why, adjacent);
      adjacent = true;
    }
    store(*f, value);
    if (!refused.empty()) refuse("typing into " + fieldName(*f) + ": " + refused.text());
  }

  void erase() {
    const FieldBinding* f = binding(selected_);
    if (f == nullptr) return note("erase: no input field selected");
    if (data_ == nullptr) return note("erase: no data block");
    std::string value(text::inRoom(data_ + f->offset, f->maxLength));
    if (value.empty()) return note("erase: the field is empty");
    value.pop_back();  // one byte a character
    store(*f, value);
  }

  void clear() {
    const FieldBinding* f = binding(selected_);
    if (f == nullptr) return note("clear: no input field selected");
    if (data_ == nullptr) return note("clear: no data block");
    store(*f, {});
  }

  // The value and zero bytes up to the end of the field's room, never beyond.
  void store(const FieldBinding& f, std::string_view value) {
    std::memset(data_ + f.offset, 0, f.size);
    if (!value.empty()) std::memcpy(data_ + f.offset, value.data(), std::min(value.size(), f.size - 1));
  }

  const Dialog& d_;
  unsigned char* data_;
  ListCallbacks* cb_;
  RunResult& r_;
  std::vector<FieldBinding> fields_;
  std::size_t list_ = kNone;
  std::size_t selected_ = kNone;
  bool closed_ = false;
  bool refresh_ = false;
  bool rowTaken_ = false;  // controlData() handed out the list's row during the callback
  std::string status_;
};

class Activation {
 public:
  explicit Activation(Session* s) : previous_(activeSession) { activeSession = s; }
  ~Activation() { activeSession = previous_; }
  Activation(const Activation&) = delete;
  Activation& operator=(const Activation&) = delete;

 private:
  Session* previous_;
};

}  // namespace

std::optional<std::uint16_t> keyCode(std::string_view name) {
  for (const KeyName& k : kKeys)
    if (k.name == name) return k.code;
  return std::nullopt;
}

RunResult run(const Dialog& dialog, void* data, StepSource& source, ListCallbacks* list) {
  RunResult r;
  Session s(dialog, data, list, r);
  Activation active(&s);
  try {
    s.open();
    for (std::size_t taken = 0; !s.closed(); ++taken) {
      source.show(s.view());
      std::optional<Step> step = source.next();
      if (!step) {
        r.scriptRanOut = true;
        s.close(kCancelled);
        break;
      }
      s.step(*step);
      if (!s.status().empty()) r.refused.push_back({taken, s.status()});
    }
  } catch (const std::exception& e) {
    r.error = std::string("callback failed: ") + e.what();
    r.code = kCancelled;
  } catch (...) {
    r.error = "callback failed";
    r.code = kCancelled;
  }
  return r;
}

RunResult run(const Dialog& dialog, void* data, Script& script, ListCallbacks* list) {
  class ScriptSource : public StepSource {
   public:
    explicit ScriptSource(Script& s) : s_(s) {}
    void show(const RunView&) override {}
    std::optional<Step> next() override {
      if (s_.next >= s_.steps.size()) return std::nullopt;
      return s_.steps[s_.next++];
    }

   private:
    Script& s_;
  };
  ScriptSource source(script);
  return run(dialog, data, source, list);
}

std::int16_t* controlData(std::uint16_t controlId) {
  return activeSession != nullptr ? activeSession->controlData(controlId) : nullptr;
}

void requestRefresh() {
  if (activeSession != nullptr) activeSession->requestRefresh();
}

const void* activeRun() { return activeSession; }
void restoreActiveRun(const void* run) { activeSession = static_cast<Session*>(const_cast<void*>(run)); }

}  // namespace talmor::dialogs
