// Every message the plug-in shows its user, in one list: the box it appears in
// (caption and flags) and its text, written readably in UTF-8 and given to
// the host as Mazovia bytes.
// release/INSTALL.txt quotes each of them in both its languages, and a test
// holds the two to each other, so a message added, changed or removed here
// needs its entry there.
#pragma once

#include "support/mazovia.h"

namespace messages {

// The boxes a message appears in: a box of the host's message services with
// its caption and the host's flags for it (errors and outcomes 1, the refusal
// reports 0xC001), the platform's own box of the missing entry (its flags are
// the platform's: task-modal, the error icon, Abort, Retry and Ignore), or a
// box of the host's own, which takes no caption (ShowError, the notice
// dialog).
struct Box {
  const char* caption;
  unsigned short flags;
  bool hostMessage;  // shown through ShowMessage or ShowMessageF
};
inline constexpr Box kErrorBox{"Błąd"_mz, 1, true};
inline constexpr Box kOutcomeBox{"Uwaga"_mz, 1, true};
inline constexpr Box kStopBox{"STOP!!!"_mz, 0xC001, true};
inline constexpr Box kMissingEntryBox{"POWAŻNY BŁĄD WTYCZKI"_mz, 0x2012, false};
inline constexpr Box kHostBox{""_mz, 0, false};

// A message: the box it is shown in and its text. A message is shown by its
// name (host::show), so its text never goes out under another caption.
struct Message {
  Box box;
  const char* text;
};

// X(name, box, text). The texts are formats where a value goes in; the
// record size report is made of three of them, its table's rows in between.
#define MERDAL_USER_MESSAGES(X)                                                                    \
  X(kInstallNotice, kHostBox, "Zainstalowano wtyczkę do programu:\n%s")                            \
  X(kNeedsNewerPlugin, kHostBox, "Program wymaga nowszej wtyczki!")                                \
  X(kVersionReport, kStopBox,                                                                      \
    "Moduł \"%s\" i program występują w różnych wersjach!\n\n"                                \
    "Został zakualizowany tylko program albo tylko moduł,\n"                                     \
    "a nie oba jednocześnie! Aby naprawić tę sytuację\n"                                       \
    "zainstaluj aktualizację programu wraz z modułem \"%s\".\n\n"                                \
    "MODUŁ NIE ZOSTANIE ZAŁADOWANY!!!\n")                                                          \
  X(kRecordSizeReportHead, kStopBox,                                                               \
    "Rozmiary rekordów niektórych tabel nie zgadzają się\n"                                    \
    "między programem a wtyczką \"%s\":\n\n"                                                     \
    "\x01tl18l33\x01TABELA\tWE WTYCZCE\tW PROGRAMIE\n")                                            \
  X(kRecordSizeReportRow, kStopBox, "\x01tp25p40\x01%s\t%d\t%s\n")                                 \
  X(kRecordSizeReportTail, kStopBox, "\nModuł wtyczki \x02%s\x01\nNIE zostanie załadowany!")       \
  X(kMissingEntry, kMissingEntryBox,                                                               \
    "W module \x02%s\x01\nbrak wpisu \x02%s\x01\nWywołano z wtyczki \x02%s\x01.\n\n"              \
    "Błąd ten można zignorować lecz dalsza praca\nprogramu w tych warunkach może być "       \
    "niebezpieczna.\n\nKonieczna jest aktualizacja programu!")                                     \
  X(kDiskErrorAtCommand, kErrorBox, "Błąd operacji dyskowej w %s!")                                \
  X(kDiskErrorInList, kErrorBox, "Błąd operacji dyskowej!")                                        \
  X(kAllocationFailed, kErrorBox, "Błąd podczas alokowania pamięci w %s!\nOperacja niekompletna!") \
  X(kTooManyDocuments, kErrorBox, "Zbyt wiele dokumentów w %s!\nLista zawiera pierwsze 32767.")    \
  X(kNoMatchingDocuments, kErrorBox, "Brak dokumentów spełniających kryteria!")                    \
  X(kDiskErrorInExport, kErrorBox, "Błąd operacji dyskowej w PorownajDokumentyZeSoba!")            \
  X(kInvalidAmount, kErrorBox, "Nieprawidłowa kwota w dokumencie %s! Dokumentów nie wysłano.")     \
  X(kSaved, kOutcomeBox, "Dokument został zapisany")                                               \
  X(kNotSaved, kOutcomeBox, "Dokumentu nie zapisano!")

#define MERDAL_DEFINE_USER_MESSAGE(name, box, text) \
  inline constexpr Message name{box, mazovia::Encoded<text>::value.data()};
MERDAL_USER_MESSAGES(MERDAL_DEFINE_USER_MESSAGE)
#undef MERDAL_DEFINE_USER_MESSAGE

// Values that go into the texts above.
inline constexpr const char* kPluginName = "merdal";            // the "%s" of the disk, memory and list messages
inline constexpr const char* kNoSuchTable = "brak";             // a record size report's row: the host lacks the table
inline constexpr const char* kUnknownModule = "<nieznany>"_mz;  // a missing entry's box: no path of its own

}  // namespace messages
