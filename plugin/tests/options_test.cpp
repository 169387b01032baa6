// The export options: dialog 1003 over the seven fields, "Opcje" in
// merdal.ini, as the user sees and the ini file keeps them.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "standin/harness/export_scenario.h"
#include "standin/talmor/profile.h"
#include "support/mazovia.h"

namespace {

const char* kOneDocument = R"({ "registers": [ { "number": 805, "documents": [
  { "dNumber": "PA 1/2016", "contractorName": "Jan Kowalski", "issueDate": "20160105",
    "documentKey": 1, "secondKey": 1 } ] } ] })";

std::optional<std::string> stored() { return talmor::profileValue("merdal.ini", "merdal", "Opcje"); }

class Options : public harness::ExportScenario {
 protected:
  void SetUp() override {
    ExportScenario::SetUp();
    startWith(kOneDocument);
  }
  // The options dialog as it closed.
  std::string optionsPicture() const {
    const auto runs = dialogsShown();
    return runs.empty() ? std::string() : runs[0].pictures.back();
  }
};

TEST_F(Options, FirstRunStartsEmptyAndStoresSevenEmptyTexts) {
  runCommand(805, {"@ F12", "Esc"});
  const auto runs = dialogsShown();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].dialog, 1003);
  EXPECT_EQ(stored(), R"("","","","","","","")");
  EXPECT_EQ(stored()->size(), 20u);
}

TEST_F(Options, NextRunShowsExactlyWhatWasAccepted) {
  runCommand(805, {"F2 '20160101' F3 '20161231' F4 'Jan  Kowal' F5 'ul.  Długa' F6 'K W' F7 'ZAKL' F8 '01' F12"});
  const std::string accepted = R"("20160101","20161231","Jan  Kowal","ul.  Długa","K W","ZAKL","01")";
  // Stored as typed: the filter's normalisation for the search comes after.
  EXPECT_EQ(talmor::toUtf8(stored().value()), accepted);
  runCommand(805, {"F12"});
  EXPECT_EQ(talmor::toUtf8(stored().value()), accepted) << "shown and stored again unchanged";
  EXPECT_NE(optionsPicture().find("Jan  Kowal"), std::string::npos) << optionsPicture();
}

TEST_F(Options, CancellingStoresNothing) {
  runCommand(805, {"F7 'ZAKL' F12", "Esc"});
  runCommand(805, {"F7 ~ 'NOWA' Esc"});
  EXPECT_EQ(stored(), R"("","","","","","ZAKL","")");
  EXPECT_EQ(dialogsShown().size(), 1u) << "cancelled: no list";
}

TEST_F(Options, FieldsTakeTheirLongestTexts) {
  // The date fields take digits of a date only.
  const std::string longText(40, 'x'), longDate = "20161231" + std::string(32, '9');
  std::string script;
  for (const char* key : {"F2", "F3", "F4", "F5", "F6", "F7", "F8"})
    script += std::string(key) + " '" + (key[1] < '4' ? longDate : longText) + "' ";
  runCommand(805, {script + "F12"});
  const auto x = [](std::size_t n) { return std::string(1, '"').append(n, 'x').append(1, '"'); };
  EXPECT_EQ(stored(), R"("20161231","20161231",)" + x(25) + "," + x(25) + "," + x(25) + "," + x(5) + "," + x(5));
}

TEST_F(Options, HandEditedOverlongItemsStayInTheirFields) {
  talmor::setProfileValue("merdal.ini", "merdal", "Opcje",
                          R"("2016010199","2016123199",")" + std::string(30, 'N') + R"(",")" + std::string(30, 'A') +
                              R"(",")" + std::string(30, 'S') + R"(","ZAKLADY","0102030405")");
  runCommand(805, {"F12"});
  EXPECT_EQ(stored(), R"("20160101","20161231",")" + std::string(25, 'N') + R"(",")" + std::string(25, 'A') + R"(",")" +
                          std::string(25, 'S') + R"(","ZAKLA","01020")");
}

TEST_F(Options, DialogAsTheUserSeesIt) {
  talmor::setProfileValue("merdal.ini", "merdal", "Opcje", R"("20160101","20160430","Kowal","","","ZAKL","01")");
  runCommand(805, {"F4 ~ 'Jan  Kowalski' F12"});
  const std::string expectedPath = std::string(MERDAL_TEST_EXPECTED) + "/dialog_1003.txt";
  std::ifstream file(expectedPath, std::ios::binary);
  ASSERT_TRUE(file) << expectedPath;
  const std::string expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(optionsPicture(), expected) << optionsPicture();
}

// A document that the filters below find: the symbol holds what the symbol
// filter becomes once its double quote is an apostrophe.
const char* kShop = R"({ "registers": [ { "number": 805, "documents": [
  { "dNumber": "PA 1/2016", "contractorName": "Jan  Kowalski", "contractorAddress": "ul.  Długa,  3",
    "contractorSymbol": "A'B, C", "priceFlags": 1, "issueDate": "20160105", "documentKey": 1, "secondKey": 1,
    "items": [ { "itemName": "X", "quantity": 1, "price": 1, "vatCode": 5 } ] } ] } ] })";

class OptionsRoundTrip : public harness::ExportScenario {
 protected:
  // The seven texts dialog 1003 opened with, each run.
  std::vector<std::vector<std::string>> opened;

  void SetUp() override {
    ExportScenario::SetUp();
    startWith(kShop);
    talmor::dialogDriver() = [this](const talmor::dialogs::Dialog& d, void* data,
                                    talmor::dialogs::ListCallbacks* list) {
      if (d.id == 1003 && data) {
        const auto* block = static_cast<const char*>(data);
        std::vector<std::string> fields;
        for (const auto& [offset, room] : {std::pair{0, 9}, {9, 9}, {18, 26}, {44, 26}, {70, 26}, {96, 6}, {102, 6}})
          fields.emplace_back(text::inRoom(block + offset, room));
        opened.push_back(fields);
      }
      talmor::dialogs::Script script;
      if (!talmor::dialogScripts().empty()) {
        script = std::move(talmor::dialogScripts().front());
        talmor::dialogScripts().pop_front();
      }
      return talmor::runScripted(d, data, script, list);
    };
  }
};

// Commas, inner and repeated blanks and Polish letters come back exactly as
// stored. A double quote, which the stored form cannot hold, is an apostrophe
// from the acceptance on: in the filter, the firm and the branch of that run's
// line, in "Opcje", and in the next run's dialog.
TEST_F(OptionsRoundTrip, TheNextRunShowsExactlyWhatWasStoredAndUsed) {
  runCommand(805, {"F2 '20160101' F3 '20161231' F4 'Jan  Kowal' F5 'ul.  Długa,  3' F6 'a\"b, c' "
                   "F7 'Ł\"ódź' F8 '\" 1,' F12",
                   "INS F12"});
  const std::vector<std::string> accepted = {"20160101", "20161231", "Jan  Kowal", "ul.  Długa,  3",
                                             "a'b, c",   "Ł'ódź",    "' 1,"};
  EXPECT_EQ(talmor::toUtf8(stored().value()),
            R"("20160101","20161231","Jan  Kowal","ul.  Długa,  3","a'b, c","Ł'ódź","' 1,")");
  ASSERT_TRUE(delivered().has_value()) << "the filters found the document";
  EXPECT_EQ(talmor::toUtf8(*delivered()), "Ł'ódź:20160105:::X:T:1.00:::1.000:ZW:PA 1/2016:+:D:' 1,:2::\r\n");

  runCommand(805, {"F12", "Esc"});
  ASSERT_EQ(opened.size(), 2u);
  std::vector<std::string> shownAgain;
  for (const std::string& field : opened[1]) shownAgain.push_back(talmor::toUtf8(field));
  EXPECT_EQ(shownAgain, accepted);
  EXPECT_EQ(talmor::toUtf8(stored().value()),
            R"("20160101","20161231","Jan  Kowal","ul.  Długa,  3","a'b, c","Ł'ódź","' 1,")")
      << "stored again unchanged";
}

}  // namespace
