#include "standin/terminal/keys.h"

#include "standin/talmor/dialogs/template_reader.h"
#include "standin/terminal/screen.h"

namespace term {
namespace td = talmor::dialogs;
using N = Key::Name;

namespace {
bool fieldSelected(const td::RunView& v) {
  return v.dialog != nullptr && v.selected && *v.selected < v.dialog->controls.size() &&
         v.dialog->controls[*v.selected].type == td::kInputField;
}
}  // namespace

std::optional<td::Step> dialogStep(const Key& k, const td::RunView& now) {
  switch (k.name) {
    case N::F2: return td::Step::key("F2");
    case N::F3: return td::Step::key("F3");
    case N::F4: return td::Step::key("F4");
    case N::F5: return td::Step::key("F5");
    case N::F6: return td::Step::key("F6");
    case N::F7: return td::Step::key("F7");
    case N::F8: return td::Step::key("F8");
    case N::F12: return td::Step::key("F12");
    case N::Esc: return td::Step::key("Esc");
    case N::Enter: return td::Step::key("Enter");
    case N::Tab: return td::Step::key("Tab");
    case N::Backspace: return td::Step::erase();
    case N::Ins: return td::Step::key("INS");
    case N::CtrlIns:
    case N::F9: return td::Step::key("Ctrl-INS");
    case N::Up: return td::Step::key("Up");
    case N::Down: return td::Step::key("Down");
    case N::PageUp: return td::Step::key("PgUp");
    case N::PageDown: return td::Step::key("PgDn");
    case N::Home: return td::Step::key("Home");
    case N::End: return td::Step::key("End");
    case N::Char:
      if (k.ch == U'*' && !fieldSelected(now)) return td::Step::key("Ctrl-INS");
      if (k.ch < 0x20 || k.ch == 0x7F) return std::nullopt;
      return td::Step::type(toUtf8(std::u32string(1, k.ch)));
    default: return std::nullopt;
  }
}

}  // namespace term
