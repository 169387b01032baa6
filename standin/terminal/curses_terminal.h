// The one place that talks to the terminal library (ncursesw): shows a Screen
// and reads keys as Key values.
#pragma once

#include <string>

#include "standin/terminal/ui.h"

namespace term {

class CursesTerminal : public Terminal {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override { stop(); }

  // False with the reason when there is no terminal to work in.
  bool start(std::string& error);
  void stop();
  // Whether the locale can show the Polish letters (known once started).
  bool showsPolish() const { return polish_; }

  int width() const override;
  int height() const override;
  void show(const Screen& s) override;
  Key read() override;

 private:
  bool started_ = false;
  bool polish_ = false;
  int errors_ = 0;  // reads that failed in a row
};

}  // namespace term
