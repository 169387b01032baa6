// merdal-check's standard output and standard error as it writes text to
// them, all of it UTF-8. On Windows, to a console: through WriteConsoleW, as
// UTF-16, so that the console shows the text right whatever its code page,
// which stays as it was found; to a file or a pipe: UTF-8 with every line
// ended by CR LF, a report for a person to a file that begins with it after
// a UTF-8 byte-order mark (Notepad before Windows 10 reads UTF-8 only so).
// Natively: the bytes as they are, lines ended by LF.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "format/dowody_view.h"

namespace check_text {

class Stream : public dowody::ByteSink {
 public:
  // `file` is stdout or stderr.
  explicit Stream(std::FILE* file);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Writes the text; false once any write has failed. A character whose
  // bytes a call cuts off is kept for the next one.
  bool write(std::string_view utf8) override;
  // What is kept of a cut character goes out (as U+FFFD on a console).
  bool finish();

  // A console (natively a terminal): a person reads what is written as it
  // comes, and standard error beside it.
  bool console() const { return console_; }
  // What follows is a report for a person: on Windows, written to the start
  // of a file (not a pipe, not a file added to), a UTF-8 byte-order mark
  // first, so that Notepad reads it as UTF-8 on every Windows; natively
  // nothing. False when the mark could not be written.
  bool forAPerson();

 private:
  std::FILE* file_;
  bool console_ = false;
  bool failed_ = false;
  bool afterCr_ = false;           // the last byte written was CR
  std::string held_;               // a character's first bytes, cut off by the last call
  std::unique_ptr<char[]> bytes_;  // the text as it goes out to a file
  std::size_t room_ = 0;           // of bytes_
  std::wstring wide_;              // the text as it goes out to a console
  void* handle_ = nullptr;
  bool toConsole(std::string_view utf8);
  bool toFile(std::string_view utf8);
};

// The line-end rule of a file or a pipe on Windows, on its own for the
// tests: every LF not after a CR as CR LF, written to `out`, which has room
// for twice the text; returns the end of what it wrote. `afterCr` carries
// from call to call.
char* endLinesWithCrLf(std::string_view text, bool& afterCr, char* out);

// How many bytes at the end of `text` begin a UTF-8 character that the text
// cuts off (0 to 3).
std::size_t cutCharacter(std::string_view text);

}  // namespace check_text
