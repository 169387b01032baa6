// The names Windows takes for a device, which merdal-check refuses before it
// opens anything there (a rule of names: held natively as well).
#include <string>

#include <gtest/gtest.h>

#include "check/input.h"

namespace {

TEST(WindowsDevice, ReservedNamesInAnyCaseWithAnyExtensionOrFolder) {
  struct Row {
    const char* path;
    const char* device;  // "" for a file's name
  };
  const Row rows[] = {
      {"aux.txt", "AUX"},
      {"com1.txt", "COM1"},
      {"COM1", "COM1"},
      {"AUX", "AUX"},
      {"NUL", "NUL"},
      {"nul", "NUL"},
      {"Nul.Txt", "NUL"},
      {"con", "CON"},
      {"prn.log.txt", "PRN"},
      {"lpt9", "LPT9"},
      {"com0.dat", "COM0"},
      {"CONIN$", "CONIN$"},
      {"conout$.txt", "CONOUT$"},
      {"COM\xC2\xB9", "COM\xC2\xB9"},      // COM with a superscript 1
      {"lpt\xC2\xB3.txt", "LPT\xC2\xB3"},  // and 3
      {"aux .txt", "AUX"},                 // blanks before the extension
      {"aux:stream", "AUX"},               // a stream's name
      {"C:\\Dane\\aux.txt", "AUX"},        // in any folder
      {"dane/NUL", "NUL"},
      {"C:nul.txt", "NUL"},            // a drive's current folder
      {"\\\\.\\COM1", "\\\\.\\COM1"},  // the device namespace itself
      {"//./pipe/x", "//./pipe/x"},
      // Files of their own.
      {"DOWODY.TXT", ""},
      {"auxiliary.txt", ""},
      {"com10", ""},
      {"com", ""},
      {"lpt", ""},
      {"nul_1.txt", ""},
      {"xaux.txt", ""},
      {"aux\\dowody.txt", ""},  // only the last part names the device
      {"con.d/DOWODY.TXT", ""},
      {"COM\xC2\xB4", ""},  // an acute accent, not a superscript
      {"", ""},
      {".\\.txt", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(check_input::windowsDevice(row.path), row.device) << row.path;
}

}  // namespace
