#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "standin/talmor/dialogs/picture.h"
#include "standin/talmor/dialogs/session.h"
#include "standin/talmor/dialogs/tests/block_builder.h"
#include "standin/talmor/dialogs/tests/sample_dialogs.h"

namespace td = talmor::dialogs;
using namespace dlgtest;
using td::Step;

namespace {

std::string expected(const char* name) {
  std::ifstream in(std::string(MERDAL_DIALOGS_TEST_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Both sample dialogs as a run shows them: the form with typed values, the
// list scrolled to its current row after INS marked the row above it.
TEST(Picture, SampleDialogsMatchTheirExpectedText) {
  const ExactCopy block(build({formDialog(), listDialog()}).bytes);
  const td::ParseResult form = td::findDialog(block.get(), 2001);
  const td::ParseResult list = td::findDialog(block.get(), 2002);
  ASSERT_TRUE(form.dialog && list.dialog);

  unsigned char data[15] = {};
  td::Script script{{Step::type("20240101"), Step::key("F3"), Step::type("Łoś"), Step::picture(), Step::key("F12"),
                     Step::key("Down"), Step::key("Down"), Step::key("INS"), Step::picture(), Step::key("F12")}};
  const td::RunResult f = td::run(*form.dialog, data, script, nullptr);
  FakeList rows(5);
  td::ListCallbacks cb = rows.callbacks();
  std::uint32_t listData = 0;
  const td::RunResult l = td::run(*list.dialog, &listData, script, &cb);
  ASSERT_EQ(f.pictures.size(), 1u);
  ASSERT_EQ(l.pictures.size(), 1u);
  EXPECT_EQ(f.pictures[0] + "\n" + l.pictures[0], expected("sample_pictures.txt"));
}

}  // namespace
