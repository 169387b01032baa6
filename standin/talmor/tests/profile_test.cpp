// The host's ini reading as the plug-in calls it: quoted items are taken
// without their quotes, and a comma or a blank inside quotes belongs to the
// item, as an ini reader of the "%s,%s,..." form reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/import_binding.h"
#include "platform/platform.h"
#include "host/profile_access.h"
#include "standin/talmor/control.h"
#include "standin/talmor/profile.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"

namespace {

struct Read {
  host::i16 status;
  std::vector<std::string> items;
};

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
    winapi::reset();
    std::filesystem::remove("profile_test.ini");
  }
  void TearDown() override {
    std::filesystem::remove("profile_test.ini");
    std::filesystem::remove("profile_test.ini.link");
  }

  // A read format of three conversions into fields of 32 bytes.
  using ThreeFields = format_check::Read<char (&)[32], char (&)[32], char (&)[32]>;

  // Reads the stored value with `format` into fields that start as "#".
  Read read(const std::string& stored, ThreeFields format) {
    talmor::setProfileValue("profile_test.ini", "s", "k", stored);
    char a[32] = "#", b[32] = "#", c[32] = "#";
    const host::i16 status = host::readProfile("profile_test.ini", "s", "k", format, a, b, c);
    return {status, {a, b, c}};
  }
};

TEST_F(Profile, QuotedItemsKeepTheirCommasBlanksAndLetters) {
  struct Case {
    std::string stored;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {R"("a,b","c, d",",")", {"a,b", "c, d", ","}},
      {R"("  x  y  ","x","")", {"  x  y  ", "x", ""}},
      {R"("ul.  Długa,  3","Łódź","ĄĆĘŁŃÓŚŹŻąćęłńóśźż")"_mz, {"ul.  Długa,  3"_mz, "Łódź"_mz, "ĄĆĘŁŃÓŚŹŻąćęłńóśźż"_mz}},
      {"a,b c,d", {"a", "b c", "d"}},
      {R"("","","")", {"", "", ""}},
  };
  for (const Case& c : cases) {
    const Read r = read(c.stored, "%31s,%31s,%31s");
    EXPECT_EQ(r.status, 0) << c.stored;
    EXPECT_EQ(r.items, c.items) << c.stored;
  }
}

TEST_F(Profile, WidthsBoundTheItemsAndMissingItemsFailTheRead) {
  Read r = read(R"("abcdef","a,b,c","xy")", "%3s,%2s,%5s");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.items, (std::vector<std::string>{"abc", "a,", "xy"}));

  r = read(R"("a, b")", "%31s,%31s,%31s");
  EXPECT_EQ(r.status, 1) << "fewer items than conversions";
  EXPECT_EQ(r.items, (std::vector<std::string>{"a, b", "#", "#"})) << "the others untouched";
}

TEST_F(Profile, WrittenValuesComeBackThroughTheRead) {
  const std::vector<std::string> texts = {"a, b", "  c  d ", "Żółć, łza"_mz};
  host::writeProfile("profile_test.ini", "s", "k", "\"%s\",\"%s\",\"%s\"", texts[0].c_str(), texts[1].c_str(),
                     texts[2].c_str());
  char a[32] = "#", b[32] = "#", c[32] = "#";
  EXPECT_EQ(host::readProfile("profile_test.ini", "s", "k", "%31s,%31s,%31s", a, b, c), 0);
  EXPECT_EQ((std::vector<std::string>{a, b, c}), texts);
}

// A value the file holds already is not written again: the file stays the
// same file (another name of it still shares its data), no new one is made
// beside it, and the value reads back; another value is a new file.
TEST_F(Profile, AnUnchangedValueLeavesTheFileAsItIs) {
  namespace fs = std::filesystem;
  const auto write = [](const char* value) { return host::writeProfile("profile_test.ini", "s", "k", "%s", value); };
  const auto value = [] {
    char a[32] = "#";
    return host::readProfile("profile_test.ini", "s", "k", "%31s", a) == 0 ? std::string(a) : std::string("(none)");
  };
  ASSERT_EQ(write("first"), 0);
  fs::remove("profile_test.ini.link");
  fs::create_hard_link("profile_test.ini", "profile_test.ini.link");
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(write("first"), 0);
    EXPECT_TRUE(fs::equivalent("profile_test.ini", "profile_test.ini.link"));
    EXPECT_FALSE(fs::exists("profile_test.ini.new0"));
    EXPECT_EQ(value(), "first");
  }
  EXPECT_EQ(write("second"), 0);
  EXPECT_FALSE(fs::equivalent("profile_test.ini", "profile_test.ini.link"));
  EXPECT_EQ(value(), "second");
  EXPECT_EQ(talmor::profileValue("profile_test.ini.link", "s", "k"), "first");
  fs::remove("profile_test.ini.link");
}

// A write the file system refuses is reported by its status, and the file is
// as it was: a read-only ini file (where this user cannot write it), a folder
// of the ini file's name (read as no file).
TEST_F(Profile, AFailedWriteIsReportedByItsStatus) {
  namespace fs = std::filesystem;
  const auto write = [](const char* value) { return host::writeProfile("profile_test.ini", "s", "k", "%s", value); };
  ASSERT_EQ(write("first"), 0);
  fs::permissions("profile_test.ini", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (std::ofstream("profile_test.ini", std::ios::app)) {
    std::cout << "[ note ] this user writes read-only files: the read-only case is not shown here\n";
  } else {
    EXPECT_EQ(write("second"), 1);
    EXPECT_EQ(write("first"), 0) << "the value it holds already: nothing to write";
    EXPECT_EQ(talmor::profileValue("profile_test.ini", "s", "k"), "first");
  }
  fs::permissions("profile_test.ini", fs::perms::owner_write, fs::perm_options::add);
  fs::remove("profile_test.ini");

  fs::create_directory("profile_test.ini");
  EXPECT_EQ(write("second"), 1);
  char a[32] = "#";
  EXPECT_EQ(host::readProfile("profile_test.ini", "s", "k", "%31s", a), 1);
  EXPECT_STREQ(a, "#");
  EXPECT_TRUE(fs::is_directory("profile_test.ini"));
  fs::remove("profile_test.ini");
}

}  // namespace
