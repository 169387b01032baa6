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
  FormData() { bytes.fill(0xEE); bytes[0] = 0; bytes[9] = 0; }
  std::string field(std::size_t offset, std::size_t room) const {
    return std::string(text::inRoom(bytes.data() + offset, room));
  }
};

TEST(Session, TypingNeverGoesPastTheFieldsMaximum) {
  struct Case {
    const char* initial;  // raw bytes of the first field's room, up to 9
    std::vector<Step> steps;
    std::string expected;  // Mazovia
  };
  const Case cases[] = {
      {"", {Step::type("20240101xyz")}, "20240101"},
      {"2024", {Step::type("0131"), Step::type("99")}, "20240131"},
      {"20240101", {Step::type("1")}, "20240101"},
      {"xxxxxxxxx", {Step::type("1")}, "xxxxxxxx"},  // no zero byte in its room
      {"abc", {Step::clear(), Step::type("ąę")}, "ąę"_mz},
      {"", {Step::type("a€b\tc")}, "abc"},  // no Mazovia byte, a control byte
      {"20240101", {Step::erase(), Step::type("9")}, "20240109"},
      {"ł"_mz, {Step::erase(), Step::erase(), Step::type("x")}, "x"},  // one byte a character; nothing left to erase
  };
  const td::Dialog d = parsed(formDialog());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial + std::string(" + ") + c.steps.back().text);
    FormData data;
    std::memcpy(data.bytes.data(), c.initial, std::min<std::size_t>(std::strlen(c.initial) + 1, 9));
    td::Script script{c.steps};
    td::run(d, data.bytes.data(), script, nullptr);
    EXPECT_EQ(data.field(0, 9), c.expected);
    EXPECT_EQ(data.bytes[c.expected.size()], 0);
    EXPECT_EQ(data.bytes[9], 0) << "the next field";
    for (std::size_t i = 15; i < data.bytes.size(); ++i) EXPECT_EQ(data.bytes[i], 0xEE) << "past the data block";
  }
}

TEST(Session, FunctionKeysSelectTheFieldTheirLabelNames) {
  const td::Dialog d = parsed(formDialog());
  FormData data;
  td::Script script{{Step::type("1"), Step::key("F3"), Step::type("Kowalski"), Step::key("F2"), Step::type("2"),
                     Step::key("Enter"), Step::clear(), Step::type("Nowak")}};
  td::run(d, data.bytes.data(), script, nullptr);
  EXPECT_EQ(data.field(0, 9), "12");      // the first field is selected when the dialog opens
  EXPECT_EQ(data.field(9, 6), "Nowak");   // Enter moved on from F2's field to F3's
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
    void show(const td::RunView& now) override {
      selected.push_back(now.selected);
      firstField.emplace_back(text::inRoom(now.data, 9));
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
  source.steps = {Step::type("12"), Step::key("F3"), Step::type("x"), Step::key("F2"), Step::erase()};
  const td::RunResult r = td::run(d, data.bytes.data(), source, nullptr);
  EXPECT_EQ(source.selected, (std::vector<std::optional<std::size_t>>{1, 1, 3, 3, 1, 1}));
  EXPECT_EQ(source.firstField, (std::vector<std::string>{"", "12", "12", "12", "12", "1"}));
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
      {10, {"Up"}, 0, 0},
      {10, {"Down", "Down", "Down", "Up"}, 2, 1},
      {10, {"End"}, 9, 7},
      {10, {"End", "Down"}, 9, 7},
      {10, {"PgDn"}, 3, 1},
      {10, {"PgDn", "PgDn", "PgDn", "PgDn"}, 9, 7},
      {10, {"End", "PgUp"}, 6, 6},
      {10, {"End", "Home"}, 0, 0},
      {2, {"PgDn"}, 1, 0},
      {0, {"Down", "End", "PgDn"}, 0, 0},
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
