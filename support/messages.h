// Every message the plug-in shows its user, in one list: its caption and its
// text, written readably in UTF-8 and given to the host as Mazovia bytes.
// release/INSTALL.txt quotes each of them in both its languages, and a test
// holds the two to each other, so a message added, changed or removed here
// needs its entry there.
#pragma once

#include "support/mazovia.h"

namespace messages {

// The captions. A message without one is shown in a box of the host's own.
inline constexpr const char* kErrorCaption = "Błąd"_mz;
inline constexpr const char* kOutcomeCaption = "Uwaga"_mz;
inline constexpr const char* kStopCaption = "STOP!!!"_mz;
inline constexpr const char* kMissingEntryCaption = "POWAŻNY BŁĄD WTYCZKI"_mz;
inline constexpr const char* kHostCaption = ""_mz;

// X(name, caption, text). The texts are formats where a value goes in; the
// record size report is made of three of them, its table's rows in between.
#define MERDAL_USER_MESSAGES(X)                                                                        \
  X(kInstallNotice, kHostCaption, "Zainstalowano wtyczkę do programu:\n%s")                            \
  X(kNeedsNewerPlugin, kHostCaption, "Program wymaga nowszej wtyczki!")                                \
  X(kVersionReport, kStopCaption,                                                                      \
    "Moduł \"%s\" i program występują w różnych wersjach!\n\n"                                    \
    "Został zakualizowany tylko program albo tylko moduł,\n"                                         \
    "a nie oba jednocześnie! Aby naprawić tę sytuację\n"                                           \
    "zainstaluj aktualizację programu wraz z modułem \"%s\".\n\n"                                    \
    "MODUŁ NIE ZOSTANIE ZAŁADOWANY!!!\n")                                                              \
  X(kRecordSizeReportHead, kStopCaption,                                                               \
    "Rozmiary rekordów niektórych tabel nie zgadzają się\n"                                        \
    "między programem a wtyczką \"%s\":\n\n"                                                         \
    "\x01tl18l33\x01TABELA\tWE WTYCZCE\tW PROGRAMIE\n")                                                \
  X(kRecordSizeReportRow, kStopCaption, "\x01tp25p40\x01%s\t%d\t%s\n")                                 \
  X(kRecordSizeReportTail, kStopCaption, "\nModuł wtyczki \x02%s\x01\nNIE zostanie załadowany!")       \
  X(kMissingEntry, kMissingEntryCaption,                                                               \
    "W module \x02%s\x01\nbrak wpisu \x02%s\x01\nWywołano z wtyczki \x02%s\x01.\n\n"                  \
    "Błąd ten można zignorować lecz dalsza praca\nprogramu w tych warunkach może być "           \
    "niebezpieczna.\n\nKonieczna jest aktualizacja programu!")                                         \
  X(kDiskErrorAtCommand, kErrorCaption, "Błąd operacji dyskowej w %s!")                                \
  X(kDiskErrorInList, kErrorCaption, "Błąd operacji dyskowej!")                                        \
  X(kAllocationFailed, kErrorCaption, "Błąd podczas alokowania pamięci w %s!\nOperacja niekompletna!") \
  X(kTooManyDocuments, kErrorCaption, "Zbyt wiele dokumentów w %s!\nLista zawiera pierwsze 32767.")    \
  X(kNoMatchingDocuments, kErrorCaption, "Brak dokumentów spełniających kryteria!")                    \
  X(kDiskErrorInExport, kErrorCaption, "Błąd operacji dyskowej w PorownajDokumentyZeSoba!")            \
  X(kInvalidAmount, kErrorCaption, "Nieprawidłowa kwota w dokumencie %s! Dokumentów nie wysłano.")     \
  X(kSaved, kOutcomeCaption, "Dokument został zapisany")                                               \
  X(kNotSaved, kOutcomeCaption, "Dokumentu nie zapisano!")

#define MERDAL_DEFINE_USER_MESSAGE(name, caption, text) \
  inline constexpr const char* name = mazovia::Encoded<text>::value.data();
MERDAL_USER_MESSAGES(MERDAL_DEFINE_USER_MESSAGE)
#undef MERDAL_DEFINE_USER_MESSAGE

// Values that go into the texts above.
inline constexpr const char* kPluginName = "merdal";            // the "%s" of the disk, memory and list messages
inline constexpr const char* kNoSuchTable = "brak";             // a record size report's row: the host lacks the table
inline constexpr const char* kUnknownModule = "<nieznany>"_mz;  // a missing entry's box: no path of its own

}  // namespace messages
