// The plug-in's own template block, read and run the way the stand-in host
// runs it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host/host_values.h"
#include "resources/dialog_templates.h"
#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/dialogs/tests/sample_dialogs.h"
#include "support/bounded_text.h"

namespace td = talmor::dialogs;
using td::Step;

namespace {

TEST(RealBlock, ReadsAllThreeDialogs) {
  const td::BlockResult r = td::readBlock(resources::DialogTemplateBlock);
  ASSERT_TRUE(r.error.empty()) << r.error;
  ASSERT_EQ(r.dialogs.size(), 3u);
  EXPECT_EQ(r.dialogs[0].id, 1001);
  EXPECT_EQ(r.dialogs[1].id, 1002);
  EXPECT_EQ(r.dialogs[2].id, 1003);
}

// F2..F8 each reach the field that the options block expects at that place,
// and no field takes more than its room.
TEST(RealBlock, OptionsDialogFillsTheOptionsBlock) {
  const td::ParseResult r = td::findDialog(resources::DialogTemplateBlock, resources::kOptionsDialogId);
  ASSERT_TRUE(r.dialog) << r.error;
  const auto fields = td::bindFields(*r.dialog);
  ASSERT_EQ(fields.size(), resources::options_data::kFields.size());
  EXPECT_EQ(td::dataSize(*r.dialog), resources::options_data::kSize);

  const char* keys[] = {"F2", "F3", "F4", "F5", "F6", "F7", "F8"};
  // The two date fields take digits of a date, the others any letter.
  const auto longest = [&](std::size_t i) {
    const std::size_t room = resources::options_data::kFields[i].room - 1;
    return i < 2 ? std::string("2016123") + static_cast<char>('0' + i) : std::string(room, static_cast<char>('a' + i));
  };
  td::Script script;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].offset, resources::options_data::kFields[i].offset);
    script.steps.push_back(Step::key(keys[i]));
    script.steps.push_back(Step::type(longest(i) + std::string(30, '1')));
  }
  script.steps.push_back(Step::key("F12"));
  unsigned char data[resources::options_data::kSize];
  std::memset(data, 0, sizeof data);
  const td::RunResult result = td::run(*r.dialog, data, script, nullptr);
  EXPECT_EQ(result.code, host::kClosedByOk);
  EXPECT_EQ(result.refused.size(), fields.size()) << "what went past each field was refused";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = resources::options_data::kFields[i];
    EXPECT_EQ(text::inRoom(data + f.offset, f.room), longest(i)) << keys[i];
  }
}

TEST(RealBlock, SelectionDialogRunsItsList) {
  const td::ParseResult r = td::findDialog(resources::DialogTemplateBlock, resources::kSelectionDialogId);
  ASSERT_TRUE(r.dialog) << r.error;
  dlgtest::FakeList list(12);
  td::ListCallbacks cb = list.callbacks();
  std::uint32_t data = 0;
  td::Script script = dlgtest::keys({"INS", "PgDn", "Ctrl-INS", "F12"});
  const td::RunResult result = td::run(*r.dialog, &data, script, &cb);
  EXPECT_EQ(result.code, host::kClosedByOk);
  EXPECT_EQ(result.list.current, 10);  // INS moved to 1, a page of nine rows further
  EXPECT_EQ(result.list.rows.size(), 9u);
  EXPECT_TRUE(list.marked[0]);
  ASSERT_EQ(list.keys.size(), 2u);
  EXPECT_EQ(list.keys[1].first, host::key::kCtrlIns);
}

}  // namespace
