// The keys the terminal reads, apart from how the terminal library names
// them, and what they mean in a plug-in's dialog.
//
// Terminals rarely tell Ctrl+1 from 1, nor Ctrl-INS from INS: F1 and Alt+1
// stand for Ctrl+1, and F9 (and '*' where no input field takes it) for
// Ctrl-INS.
#pragma once

#include <optional>

#include "standin/talmor/dialogs/session.h"

namespace term {

struct Key {
  enum class Name {
    None,
    Char,  // a character, in `ch`
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Esc,
    Enter,
    Tab,
    Backspace,
    Ins,
    CtrlIns,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    Ctrl1,
    Alt1,
    Resize,  // the terminal changed its size
    Closed,  // no more input
  };
  Name name = Name::None;
  char32_t ch = 0;

  static Key named(Name n) { return {n, 0}; }
  static Key character(char32_t c) { return {Name::Char, c}; }
  // Ctrl+1 and the keys that stand for it.
  bool isCtrl1() const { return name == Name::Ctrl1 || name == Name::Alt1 || name == Name::F1; }
};

// The step of a dialog run a key stands for; nullopt when it means nothing
// in a dialog.
std::optional<talmor::dialogs::Step> dialogStep(const Key& key, const talmor::dialogs::RunView& now);

}  // namespace term
