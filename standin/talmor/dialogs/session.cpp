#include "standin/talmor/dialogs/session.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/picture.h"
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

constexpr std::array<KeyName, 18> kKeys{{
    {"F2", kF2}, {"F3", kF3}, {"F4", kF4}, {"F5", kF5}, {"F6", kF6}, {"F7", kF7},
    {"F8", kF8}, {"F12", kF12}, {"INS", kIns}, {"Ctrl-INS", kCtrlIns}, {"Esc", kEsc}, {"Enter", kEnter},
    {"Up", kUp}, {"Down", kDown}, {"PgUp", kPgUp}, {"PgDn", kPgDn}, {"Home", kHome}, {"End", kEnd},
}};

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

  void step(const Step& s) {
    switch (s.kind) {
      case Step::Kind::Key: return key(s.text, s.eventKind);
      case Step::Kind::Type: return type(s.text);
      case Step::Kind::Erase: return erase();
      case Step::Kind::Clear: return clear();
      case Step::Kind::Picture:
        r_.pictures.push_back(picture(d_, data_, list_ != kNone ? &r_.list : nullptr));
        return;
      case Step::Kind::Command:
        return note("a register command: no host here to deliver it");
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
    return v;
  }

 private:
  void note(std::string text) { r_.notes.push_back(std::move(text)); }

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
    if (*code == kF12 && hasControl(static_cast<std::uint16_t>(kAccepted))) return close(kAccepted);
    if (selectByLabel(*code)) return;
    if (*code == kUp || *code == kDown || *code == kPgUp || *code == kPgDn || *code == kHome ||
        *code == kEnd) {
      if (list_ == kNone) return note(name + ": no list");
      return move(*code);
    }
    if (*code == kEnter && isField(selected_)) return nextField();
    forward(name, *code, kKeyEvent);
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
    std::size_t refused = 0;
    for (std::size_t i = 0; i < utf8.size();) {
      const int b = mazovia::fromCodePoint(mazovia::decodeUtf8(utf8, i));
      if (b < 0x20 || b == 0x7F || value.size() >= f->maxLength) {
        ++refused;
        continue;
      }
      value += static_cast<char>(b);
    }
    store(*f, value);
    if (refused != 0) note("typing: " + std::to_string(refused) + " characters refused");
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
    while (!s.closed()) {
      source.show(s.view());
      std::optional<Step> step = source.next();
      if (!step) {
        r.scriptRanOut = true;
        s.close(kCancelled);
        break;
      }
      s.step(*step);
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

}  // namespace talmor::dialogs
