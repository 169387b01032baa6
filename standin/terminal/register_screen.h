// The host's sales register as the terminal shows it under the plug-in's
// dialogs: one row a document, in the register's order, with its number
// (vNumber in register 811, dNumber in any other), contractor, gross value and
// issue date; a title line, a column header, a status line and the keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_values.h"
#include "standin/talmor/register/register_data.h"
#include "standin/terminal/screen.h"

namespace term {

inline constexpr int kRegisterMinWidth = 80;
inline constexpr int kRegisterMinHeight = 24;

struct RegisterRow {
  std::string number;      // Mazovia
  std::string contractor;  // Mazovia
  std::string gross;       // "184.50"
  std::string date;        // display form, "2016-04-12"
};

// Null: a register that holds nothing.
std::vector<RegisterRow> registerRows(const talmor::reg::Register* documents, std::uint16_t reg);

struct RegisterScreen {
  std::uint16_t reg = host::kRegister805;
  std::vector<RegisterRow> rows;
  int current = 0;
  int top = 0;
  std::string status;  // UTF-8: what the last command did
  std::string keys;    // UTF-8: the key line

  enum class Move { Up, Down, PageUp, PageDown, Home, End };
  // Moves the current row and keeps it among the rows a screen this high shows.
  void move(Move m, int screenHeight);
  void keepVisible(int screenHeight);
};

// Rows of documents a screen this high shows.
int registerRowsShown(int screenHeight);

// The status line after the plug-in's start: how it went, and in a locale that
// cannot show the Polish letters what the user sees of them instead. It fits
// the status line of the smallest screen (kRegisterMinWidth less its margin).
enum class StartOutcome { Started, Refused, NotStarted };
std::string startStatus(StartOutcome outcome, bool showsPolish);

// False, with a notice in its place, below 80 x 24.
bool drawRegister(Screen& s, const RegisterScreen& r);

}  // namespace term
