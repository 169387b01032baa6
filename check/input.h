// The file merdal-check reads, in both its modes: a name as given, and the
// file opened for reading only when it is a regular file, so that a device,
// a FIFO or a pipe's name never blocks the check or hands it bytes that are
// no file's. On Windows a device name (AUX, aux.txt, COM1, NUL, in any
// case, with any extension) is refused before anything is opened, as
// Windows would open the device whatever folder it names; a file another
// program holds without sharing it is said to be in use.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace check_input {

// An argument as given: its UTF-8 text, and on Windows the wide characters
// Windows gave, which name a file exactly.
struct Arg {
  std::string text;
#ifdef _WIN32
  std::wstring wide;
#endif
};

// The device Windows opens for a path whose last part is a name it
// reserves (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 and the two
// with a superscript 1, 2 or 3, CONIN$, CONOUT$: in any case, before any
// extension, blanks and stream name), in capitals; or a path in the device
// namespace (\\.\...) itself; "" for any other path. A pure rule of names,
// so that the native tests hold it too.
std::string windowsDevice(std::string_view utf8Path);

// A regular file opened for reading ("rb"), or null with `refusal` set to
// the sentence after "merdal-check: " that says why not: not there, a
// folder, not a regular file, a device name, in use, no access.
std::FILE* openRegular(const Arg& path, std::string& refusal);

// Standard input copied into a temporary file of its own, opened for
// reading and writing and at its start, which the system deletes once it is
// closed (or the program ends): the table reads its file twice. Null with
// `failure` set when it cannot be made or written, or (`readFailed`)
// standard input cannot be read.
std::FILE* copyOfStandardInput(std::string& failure, bool& readFailed);

}  // namespace check_input
