// The plug-in in a host that lacks entries it calls: the Abort / Retry /
// Ignore report, the fallback after Ignore and the silence after it, the call
// abandoned after Abort. Each test loads the plug-in afresh into a reset host,
// which has every entry again.
#include <cstring>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "standin/harness/missing_entries.h"
#include "standin/harness/scenario.h"

namespace {

using host::Ordinal;
constexpr int kAbort = harness::kBoxAbort, kRetry = harness::kBoxRetry, kIgnore = harness::kBoxIgnore;

// UTF-8 text into Windows-1250 bytes, for the Polish letters of the report.
std::string windows1250(std::string_view utf8) {
  static constexpr struct {
    const char* letter;
    char byte;
  } kLetters[] = {{"ą", '\xB9'}, {"ć", '\xE6'}, {"ę", '\xEA'}, {"ł", '\xB3'}, {"ń", '\xF1'}, {"ó", '\xF3'},
                  {"ś", '\x9C'}, {"ź", '\x9F'}, {"ż", '\xBF'}, {"Ą", '\xA5'}, {"Ć", '\xC6'}, {"Ę", '\xCA'},
                  {"Ł", '\xA3'}, {"Ń", '\xD1'}, {"Ó", '\xD3'}, {"Ś", '\x8C'}, {"Ź", '\x8F'}, {"Ż", '\xAF'}};
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      out += utf8[i++];
      continue;
    }
    bool known = false;
    for (const auto& l : kLetters) {
      if (utf8.substr(i, std::strlen(l.letter)) == l.letter) {
        out += l.byte;
        i += std::strlen(l.letter);
        known = true;
        break;
      }
    }
    if (!known) {
      ADD_FAILURE() << "no Windows-1250 letter for the text at " << i;
      return out;
    }
  }
  return out;
}

// The report as the platform's box shows it: the highlight marks around the
// three values, and those of the plug-in's description, are blanks.
std::string report(const std::string& module, const std::string& entry) {
  return windows1250("W module  ") + module + windows1250(" \nbrak wpisu  ") + entry +
         windows1250(
             " \nWywołano z wtyczki   REJESTR DOKUMENTÓW SPRZEDAŻY: \n1. Wyślij dokumenty w pliku - Ctrl+1 .\n\n"
             "Błąd ten można zignorować lecz dalsza praca\nprogramu w tych warunkach może być niebezpieczna.\n\n"
             "Konieczna jest aktualizacja programu!");
}

class MissingEntry : public harness::Scenario {
 protected:
  // The full path of the plug-in's file, as the loader has it.
  std::string pluginFile() const {
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(plugin.handle), path, sizeof path);
    return std::string(path, n);
#else
    return harness::defaultPluginPath();
#endif
  }
};

TEST_F(MissingEntry, ReportNamesThePluginsFileTheEntryAndThePlugin) {
  struct Case {
    Ordinal entry;
    const char* text;
    bool byConnect;  // the entry point whose first host call it is
  };
  for (const Case& c :
       {Case{Ordinal::HostApiVersion, "51594", true}, Case{Ordinal::GetTableDescriptor, "52256", false}}) {
    SCOPED_TRACE(c.text);
    load();
    talmor::removeEntry(c.entry);
    winapi::boxAnswers() = {kIgnore};
    EXPECT_EQ(c.byConnect ? connect() : start(0), -1);
    ASSERT_EQ(winapi::boxes().size(), 1u);
    const winapi::Box& box = winapi::boxes()[0];
    EXPECT_EQ(box.caption, windows1250("POWAŻNY BŁĄD WTYCZKI"));
    EXPECT_EQ(box.style, 0x2012u) << "task-modal, error icon, Abort / Retry / Ignore";
    EXPECT_EQ(box.text, report(pluginFile(), c.text));
  }
}

TEST_F(MissingEntry, IgnoredEntryReturnsZeroAndLaterMissingEntriesAreNotReported) {
  load();
  talmor::removeEntry(Ordinal::HostApiVersion);
  talmor::removeEntry(Ordinal::ShowMessageF);
  winapi::boxAnswers() = {kIgnore};

  EXPECT_EQ(connect(), -1) << "the fallback's version 0";
  EXPECT_EQ(winapi::boxes().size(), 1u);
  EXPECT_EQ(winapi::coreLookups(), 2u) << "the entry, and ConvertCodePage for the report";

  EXPECT_EQ(connect(), -1) << "0 again";
  EXPECT_EQ(winapi::boxes().size(), 1u) << "reported once";
  EXPECT_EQ(winapi::coreLookups(), 2u) << "the fallback stays bound";

  // The refusal report goes through ShowMessageF, missing as well.
  EXPECT_EQ(start(1), 0);
  EXPECT_EQ(winapi::coreLookups(), 3u);
  EXPECT_EQ(winapi::boxes().size(), 1u) << "no report after the first Ignore";
  EXPECT_TRUE(talmor::messages().empty()) << "the fallback shows nothing";

  // A fallback's zero goes back to the caller, which goes on: the null
  // descriptor ends in the hook's refusal message.
  talmor::removeEntry(Ordinal::GetTableDescriptor);
  EXPECT_EQ(start(0), -1);
  EXPECT_EQ(winapi::boxes().size(), 1u);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].text, "Program wymaga nowszej wtyczki!");
  EXPECT_TRUE(talmor::translatedExceptions().empty());
}

TEST_F(MissingEntry, RetryShowsTheSameReportAgainWithoutAnotherLookup) {
  load();
  talmor::removeEntry(Ordinal::HostApiVersion);
  winapi::boxAnswers() = {kRetry, kRetry, kIgnore};

  EXPECT_EQ(connect(), -1);
  ASSERT_EQ(winapi::boxes().size(), 3u);
  for (const winapi::Box& box : winapi::boxes()) {
    EXPECT_EQ(box.text, report(pluginFile(), "51594"));
    EXPECT_EQ(box.caption, winapi::boxes()[0].caption);
    EXPECT_EQ(box.style, 0x2012u);
  }
  EXPECT_EQ(winapi::coreLookups(), 2u) << "the entry once, and ConvertCodePage";
  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(winapi::boxes().size(), 3u) << "ignored in the end";
}

TEST_F(MissingEntry, AbortEndsTheEntryPointAndTheEntryStaysAbandoned) {
  load();
  talmor::removeEntry(Ordinal::HostApiVersion);      // the first host call of connect
  talmor::removeEntry(Ordinal::GetTableDescriptor);  // the first of start
  winapi::boxAnswers() = {kAbort, kAbort};

  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(winapi::boxes().size(), 1u);
  EXPECT_EQ(connect(), -1);
  EXPECT_EQ(winapi::boxes().size(), 1u) << "abandoned: not reported again";
  EXPECT_EQ(winapi::coreLookups(), 2u) << "nor looked up again";
  EXPECT_TRUE(talmor::translatedExceptions().empty()) << "the plug-in's own call ends inside the plug-in";

  // Abort is no Ignore: the next missing entry is reported. Its call does not
  // go on either: a fallback's null descriptor would have gone on to the
  // hook's refusal message.
  EXPECT_EQ(start(0), -1);
  ASSERT_EQ(winapi::boxes().size(), 2u);
  EXPECT_EQ(winapi::boxes()[1].text, report(pluginFile(), "52256"));
  EXPECT_TRUE(talmor::messages().empty());
  EXPECT_EQ(talmor::table(host::kDocumentTable)->commandHandler, talmor::hostCommandHandler());
  EXPECT_TRUE(talmor::translatedExceptions().empty());
}

}  // namespace
