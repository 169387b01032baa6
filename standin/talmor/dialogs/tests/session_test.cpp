#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/dialogs/tests/block_builder.h"
#include "standin/talmor/dialogs/tests/sample_dialogs.h"
#include "support/bounded_text.h"
#include "support/mazovia.h"

namespace td = talmor::dialogs;
using namespace dlgtest;
using td::Step;

namespace {

td::Dialog parsed(const DialogDef& def) {
  const ExactCopy block(build({def}).bytes);
  td::ParseResult r = td::findDialog(block.get(), def.id);
  EXPECT_TRUE(r.dialog) << r.error;
  return r.dialog.value_or(td::Dialog{});
}

// The form's data block (9 + 6 bytes) with guard bytes behind it.
struct FormData {
  std::array<unsigned char, 15 + 4> bytes{};
  FormData() {
    bytes.fill(0xEE);
    bytes[0] = 0;
    bytes[9] = 0;
  }
  std::string field(std::size_t offset, std::size_t room) const {
    return std::string(text::inRoom(bytes.data() + offset, room));
  }
};

// Typing takes what the field can hold, one byte a character, and refuses
// the rest visibly: past the maximum, a character Mazovia lacks, a control
// character, and in a date field whatever cannot make a date.
TEST(Session, TypingTakesWhatTheFieldHoldsAndRefusesTheRest) {
  struct Case {
    std::size_t offset;   // the date field's 0 (F2, 8 characters) or the text field's 9 (F3, 5)
    const char* initial;  // raw bytes of the field's room
    std::vector<Step> steps;
    std::string expected;  // Mazovia
    std::vector<td::Refusal> refused;
  };
  const std::string date = "typing into \"F2 Od\": ", text = "typing into \"F3 Kto\": ";
  const Case cases[] = {
      {0, "", {Step::type("20240101xyz")}, "20240101", {{0, date + "'xyz' past the field's 8 characters"}}},
      {0,
       "2024",
       {Step::type("0131"), Step::type("99")},
       "20240131",
       {{1, date + "'99' past the field's 8 characters"}}},
      {0,
       "xxxxxxxxx",
       {Step::type("1")},
       "xxxxxxxx",
       {{0, date + "'1' past the field's 8 characters"}}},  // no zero byte in its room
      {0, "", {Step::type("2016-03-01")}, "20160301", {{0, date + "'-', '-' cannot make a date (YYYYMMDD)"}}},
      {0, "", {Step::type("20161301")}, "2016101", {{0, date + "'3' cannot make a date (YYYYMMDD)"}}},
      {0, "", {Step::type("abc"), Step::type("2015")}, "2015", {{0, date + "'abc' cannot make a date (YYYYMMDD)"}}},
      {0, "20240101", {Step::erase(), Step::type("9")}, "20240109", {}},
      {9, "abc", {Step::clear(), Step::type("ąę")}, "ąę"_mz, {}},
      {9,
       "",
       {Step::type("a€b\tc\n")},
       "abc",
       {{0, text + "'€' not in the host's code page (Mazovia); '\\t', '\\n' a control character, not typed"}}},
      {9,
       "",
       {Step::type("Zakład Ω")},
       "Zakła"_mz,
       {{0, text + "'d ' past the field's 5 characters; 'Ω' not in the host's code page (Mazovia)"}}},
      {9,
       "ł"_mz,
       {Step::erase(), Step::erase(), Step::type("x")},
       "x",
       {}},  // one byte a character; nothing left to erase
  };
  const td::Dialog d = parsed(formDialog());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial + std::string(" + ") + c.steps.back().text);
    const std::size_t room = c.offset == 0 ? 9 : 6;
    FormData data;
    std::memcpy(data.bytes.data() + c.offset, c.initial, std::min(std::strlen(c.initial) + 1, room));
    td::Script script{c.steps};
    std::vector<td::Refusal> refused = c.refused;
    if (c.offset != 0) {
      script.steps.insert(script.steps.begin(), Step::key("F3"));
      for (td::Refusal& r : refused) ++r.step;
    }
    const td::RunResult r = td::run(d, data.bytes.data(), script, nullptr);
    EXPECT_EQ(data.field(c.offset, room), c.expected);
    EXPECT_EQ(data.bytes[c.offset + c.expected.size()], 0);
    EXPECT_EQ(r.refused, refused);
    if (c.offset == 0) {
      EXPECT_EQ(data.bytes[9], 0) << "the next field";
    }
    for (std::size_t i = 15; i < data.bytes.size(); ++i) EXPECT_EQ(data.bytes[i], 0xEE) << "past the data block";
  }
}

// OK closes the dialog only when every date field holds a date or nothing;
// else it selects the field and says why, and the dialog stays open.
TEST(Session, OkIsRefusedWhileADateFieldHoldsWhatIsNotADate) {
  const td::Dialog d = parsed(formDialog());
  FormData data;
  std::memcpy(data.bytes.data(), "abc", 4);  // as a hand-edited ini file may leave it
  td::Script script{{Step::key("F3"), Step::type("x"), Step::key("F12"), Step::clear(), Step::type("2024"),
                     Step::key("F12"), Step::type("0229"), Step::key("F12")}};
  const td::RunResult r = td::run(d, data.bytes.data(), script, nullptr);
  EXPECT_EQ(r.code, td::kAccepted);
  EXPECT_EQ(script.next, script.steps.size());
  EXPECT_EQ(r.refused,
            (std::vector<td::Refusal>{{2, "OK refused: \"F2 Od\" holds 'abc', not a date (YYYYMMDD, or empty)"},
                                      {5, "OK refused: \"F2 Od\" holds '2024', not a date (YYYYMMDD, or empty)"}}));
  EXPECT_EQ(data.field(0, 9), "20240229") << "the refusal selected the date field";
  EXPECT_EQ(data.field(9, 6), "x");

  // An empty date field leaves its bound open: OK takes it.
  FormData empty;
  td::Script ok{{Step::key("F12")}};
  EXPECT_EQ(td::run(d, empty.bytes.data(), ok, nullptr).code, td::kAccepted);
}

TEST(Session, FunctionKeysSelectTheFieldTheirLabelNames) {
  const td::Dialog d = parsed(formDialog());
  FormData data;
  td::Script script{{Step::type("1"), Step::key("F3"), Step::type("Kowalski"), Step::key("F2"), Step::type("2"),
                     Step::key("Enter"), Step::clear(), Step::type("Nowak")}};
  td::run(d, data.bytes.data(), script, nullptr);
  EXPECT_EQ(data.field(0, 9), "12");     // the first field is selected when the dialog opens
  EXPECT_EQ(data.field(9, 6), "Nowak");  // Enter moved on from F2's field to F3's
}

TEST(Session, HowTheDialogCloses) {
  struct Case {
    const char* name;
    DialogDef def;
    std::vector<Step> steps;
    std::int16_t code;
    bool ranOut;
    bool error;
    std::size_t used;
  };
  DialogDef noOk = formDialog();
  noOk.controls.pop_back();
  const Case cases[] = {
      {"F12", formDialog(), {Step::key("F12"), Step::key("Esc")}, td::kAccepted, false, false, 1},
      {"Esc", formDialog(), {Step::key("Esc"), Step::key("F12")}, td::kCancelled, false, false, 1},
      {"no steps", formDialog(), {}, td::kCancelled, true, false, 0},
      {"steps run out", formDialog(), {Step::type("1")}, td::kCancelled, true, false, 1},
      {"unknown key", formDialog(), {Step::key("F13"), Step::key("F12")}, td::kCancelled, false, true, 1},
      {"F12 without OK", noOk, {Step::key("F12")}, td::kCancelled, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormData data;
    td::Script script{c.steps};
    const td::RunResult r = td::run(parsed(c.def), data.bytes.data(), script, nullptr);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.scriptRanOut, c.ranOut);
    EXPECT_EQ(!r.error.empty(), c.error) << r.error;
    EXPECT_EQ(script.next, c.used);
  }
}

// An interactive source is shown the dialog before every step, with the field
// the keys have selected, and ends the run as Esc when it has no more steps.
TEST(Session, StepSourceSeesTheDialogBeforeEveryStep) {
  struct Source : td::StepSource {
    std::vector<Step> steps;
    std::vector<std::optional<std::size_t>> selected;
    std::vector<std::string> firstField;
    std::vector<std::string> status;
    void show(const td::RunView& now) override {
      selected.push_back(now.selected);
      firstField.emplace_back(text::inRoom(now.data, 9));
      status.push_back(now.status);
      EXPECT_EQ(now.list, nullptr);
    }
    std::optional<Step> next() override {
      if (selected.size() > steps.size()) return std::nullopt;
      return steps[selected.size() - 1];
    }
  };
  const td::Dialog d = parsed(formDialog());
  FormData data;
  Source source;
  source.steps = {Step::type("12"), Step::key("F3"), Step::type("xyz123"), Step::key("F2"), Step::erase()};
  const td::RunResult r = td::run(d, data.bytes.data(), source, nullptr);
  EXPECT_EQ(source.selected, (std::vector<std::optional<std::size_t>>{1, 1, 3, 3, 1, 1}));
  EXPECT_EQ(source.firstField, (std::vector<std::string>{"", "12", "12", "12", "12", "1"}));
  // The status line says why the last step was refused, until the next one.
  const std::string refused = "typing into \"F3 Kto\": '3' past the field's 5 characters";
  EXPECT_EQ(source.status, (std::vector<std::string>{"", "", "", refused, "", ""}));
  EXPECT_EQ(r.code, td::kCancelled);
  EXPECT_TRUE(r.scriptRanOut);
}

class ListSession : public ::testing::Test {
 protected:
  td::RunResult run(FakeList& list, td::Script script) {
    td::ListCallbacks cb = list.callbacks();
    std::uint32_t data = 0;
    return td::run(dialog_, &data, script, &cb);
  }
  td::Dialog dialog_ = parsed(listDialog());
};

TEST_F(ListSession, AsksTheCountThenTheVisibleRows) {
  FakeList list(10);
  run(list, keys({"Down", "Down", "Down"}));
  // Opening: the count, then the three rows shown; the third Down scrolls by one.
  EXPECT_EQ(list.rowCalls, (std::vector<std::int32_t>{-1, 0, 1, 2, 1, 2, 3}));
}

TEST_F(ListSession, HandsKeysItDoesNotUseToTheKeyCallbackAsKind1) {
  FakeList list(5);
  const td::RunResult r = run(list, keys({"INS", "Down", "Ctrl-INS", "F3", "Enter", "F5", "F12"}));
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected{
      {0x5200, 1}, {0x0400, 1}, {0x1C0D, 1}, {0x3F00, 1}};
  EXPECT_EQ(list.keys, expected);
  EXPECT_EQ(r.code, td::kAccepted);
  EXPECT_EQ(list.marked, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(ListSession, CursorStaysInsideTheList) {
  struct Case {
    std::size_t rows;
    std::initializer_list<const char*> keys;
    std::int16_t current;
    std::int32_t top;
  };
  const Case cases[] = {
      {10, {"Up"}, 0, 0},          {10, {"Down", "Down", "Down", "Up"}, 2, 1},
      {10, {"End"}, 9, 7},         {10, {"End", "Down"}, 9, 7},
      {10, {"PgDn"}, 3, 1},        {10, {"PgDn", "PgDn", "PgDn", "PgDn"}, 9, 7},
      {10, {"End", "PgUp"}, 6, 6}, {10, {"End", "Home"}, 0, 0},
      {2, {"PgDn"}, 1, 0},         {0, {"Down", "End", "PgDn"}, 0, 0},
  };
  for (const Case& c : cases) {
    FakeList list(c.rows);
    const td::RunResult r = run(list, keys(c.keys));
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.keys.size() << " keys");
    EXPECT_EQ(r.list.current, c.current);
    EXPECT_EQ(r.list.top, c.top);
    EXPECT_EQ(r.list.rows.size(), std::min<std::size_t>(3, c.rows));
  }
}

// Each row the key callback leaves is recorded; one outside the list is
// reported and left as written, and the dialog closes as with Esc.
TEST_F(ListSession, RecordsTheRowsTheKeyCallbackSetsAndReportsOneOutsideTheList) {
  for (const std::int16_t set : {std::int16_t{5}, std::int16_t{6}, std::int16_t{500}, std::int16_t{-3}}) {
    SCOPED_TRACE(set);
    FakeList list(6);
    td::ListCallbacks cb = list.callbacks();
    cb.key = [set](std::uint16_t, std::uint16_t) {
      *td::controlData(kListId) = set;
      return td::kKeyHandled;
    };
    std::uint32_t data = 0;
    td::Script script = keys({"INS", "F12"});
    const td::RunResult r = td::run(dialog_, &data, script, &cb);
    EXPECT_EQ(r.keys, (std::vector<td::KeyCall>{{kIns, 1, td::kKeyHandled, set}}));
    EXPECT_EQ(r.list.current, set);
    const bool inside = set == 5;
    EXPECT_EQ(r.code, inside ? td::kAccepted : td::kCancelled);
    EXPECT_EQ(r.error.empty(), inside) << r.error;
    EXPECT_EQ(script.next, inside ? 2u : 1u);
  }
}

// A key of another event kind than a key press goes to the key callback as it
// is, whatever the key; the engine acts on none of them.
TEST_F(ListSession, SendsAKeyOfAnyKindStraightToTheKeyCallback) {
  FakeList list(5);
  td::Script script{{Step::key("INS", 0), Step::key("Esc", 2), Step::key("Down", 0), Step::key("F12", 65535),
                     Step::key("INS"), Step::key("F12")}};
  const td::RunResult r = run(list, script);
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> expected{
      {0x5200, 0}, {0x011B, 2}, {0x5000, 0}, {0x5500, 65535}, {0x5200, 1}};
  EXPECT_EQ(list.keys, expected);
  EXPECT_EQ(r.code, td::kAccepted);
  EXPECT_EQ(r.keys.size(), 5u);
  EXPECT_EQ(r.keys.back(), (td::KeyCall{kIns, 1, td::kKeyHandled, 1})) << "marked row 0, moved to row 1";
  EXPECT_EQ(r.keys.front(), (td::KeyCall{kIns, 0, 0, std::nullopt}));
  EXPECT_EQ(list.marked, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(ListSession, RefetchesRowsOnlyWhenAskedToRefresh) {
  for (const bool refresh : {true, false}) {
    FakeList list(5);
    list.refreshOnKey = refresh;
    const td::RunResult r = run(list, keys({"INS"}));
    ASSERT_EQ(r.list.rows.size(), 3u);
    EXPECT_EQ(r.list.rows[0][0], refresh ? '\xAF' : '\xAE') << "refresh " << refresh;
    EXPECT_EQ(r.list.current, 1);
  }
}

TEST(ControlData, OnlyTheRunningListsIdHasAValue) {
  EXPECT_EQ(td::controlData(kListId), nullptr);
  td::requestRefresh();  // nothing runs: nothing happens
  FakeList list(3);
  td::ListCallbacks cb = list.callbacks();
  bool other = true;
  cb.key = [&](std::uint16_t, std::uint16_t) {
    other = td::controlData(0x5801) != nullptr || td::controlData(kOk) != nullptr;
    return 0;
  };
  std::uint32_t data = 0;
  td::Script script = keys({"INS"});
  td::run(parsed(listDialog()), &data, script, &cb);
  EXPECT_FALSE(other);
  EXPECT_EQ(td::controlData(kListId), nullptr);
}

}  // namespace
