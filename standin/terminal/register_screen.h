// The host's sales register as the terminal shows it under the plug-in's
// dialogs: one row a document, in the register's order, with its number
// (vNumber in register 811, dNumber in any other), contractor, gross value and
// issue date; a title line, a column header, a status line and the keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_values.h"
#include "standin/talmor/control.h"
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

// The status line after a command, in parts, UTF-8. A part the system's
// words fill (a reason, an error) may be cut.
struct StatusPart {
  std::string text;
  bool cuttable = false;
};
// The parts as one line of at most `room` cells: if they are longer, the
// cuttable ones are cut from their end (marked "..."), the last first, and
// only then the line; `optional` goes last, only where it fits whole.
std::string fitStatus(const std::vector<StatusPart>& parts, const std::string& optional,
                      int room = kRegisterMinWidth - 1);

// What became of a register command, for the status line.
struct CommandOutcome {
  std::uint16_t reg = 0;
  bool cancelled = false;  // a dialog of the export was not accepted
  bool handedOn = true;    // it reached the host's own handler
  std::int32_t result = 0;
  bool running = true;                                // the plug-in is started
  const talmor::DeliveryAttempt* delivery = nullptr;  // the command's last call of the delivery step
  const talmor::FileClosing* unfinished = nullptr;    // a file the host's FileClose could not finish
  bool left = false;                                  // the file not taken is left in the host's folder
  std::string note;                                   // an error besides (the folder's mark)
};
// The status line after it, whole on the smallest screen: the delivery
// first, what the system said of a failure cut before anything else, and
// "handed on, result N" last, where it fits.
std::string commandStatus(const CommandOutcome& outcome);

// False, with a notice in its place, below 80 x 24.
bool drawRegister(Screen& s, const RegisterScreen& r);

}  // namespace term
