// renameOver, by which every file the host rewrites takes its name: whatever
// stood at the name is replaced in one step and no second name of it is left
// in the folder; a folder there is refused and stays as it was; another name
// of the older file (a hard link) keeps its bytes; a link is replaced, never
// followed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "standin/talmor/file_entry.h"
#include "standin/talmor/tests/make_link.h"

namespace {

namespace fs = std::filesystem;

std::string bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names in the folder.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

class RenameOver : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::current_path() / "rename-over-test";
    fs::remove_all(work_);
    fs::create_directories(work_ / "host");
    host_ = work_ / "host";
    put(host_ / "merdal.ini.new0", "the new bytes");
  }
  void TearDown() override { fs::remove_all(work_); }

  bool renameNew(std::string& error) const {
    return talmor::renameOver((host_ / "merdal.ini.new0").string(), (host_ / "merdal.ini").string(), error);
  }

  fs::path work_, host_;
};

// What stands at the name before: nothing, or a file (the host's own, or one
// another name shares); each time the new file takes the name and only it.
TEST_F(RenameOver, TheNewFileTakesTheNameAndNoOtherNameIsLeft) {
  struct Case {
    const char* what;
    bool file, sharedElsewhere;
  };
  const Case cases[] = {{"nothing", false, false}, {"the host's file", true, false}, {"a shared file", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(host_ / "merdal.ini");
    fs::remove(work_ / "shared");
    put(host_ / "merdal.ini.new0", std::string("the new bytes for ") + c.what);
    if (c.file) put(host_ / "merdal.ini", "the older bytes");
    if (c.sharedElsewhere) fs::create_hard_link(host_ / "merdal.ini", work_ / "shared");
    std::string error;
    ASSERT_TRUE(renameNew(error)) << error;
    EXPECT_EQ(bytes(host_ / "merdal.ini"), std::string("the new bytes for ") + c.what);
    EXPECT_EQ(names(host_), std::set<std::string>{"merdal.ini"});
    if (c.sharedElsewhere) {
      EXPECT_EQ(bytes(work_ / "shared"), "the older bytes");
    }
  }
}

// A folder at the name is not replaced (an empty one either): it stays with
// what it holds, and the new file keeps the name it was written under, for
// the caller to remove.
TEST_F(RenameOver, AFolderAtTheNameIsRefusedAndKept) {
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "an empty folder" : "a folder with a file");
    fs::remove_all(host_ / "merdal.ini");
    fs::create_directory(host_ / "merdal.ini");
    if (!empty) put(host_ / "merdal.ini" / "notes.txt", "the user's notes");
    std::string error;
    EXPECT_FALSE(renameNew(error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(host_ / "merdal.ini")));
    if (!empty) {
      EXPECT_EQ(bytes(host_ / "merdal.ini" / "notes.txt"), "the user's notes");
    }
    EXPECT_EQ(bytes(host_ / "merdal.ini.new0"), "the new bytes");
    EXPECT_EQ(names(host_), (std::set<std::string>{"merdal.ini", "merdal.ini.new0"}));
  }
}

// A link at the name is replaced by the file, and what it led to is as it was.
TEST_F(RenameOver, ALinkAtTheNameIsReplacedNotFollowed) {
  if (!test_links::linksAreSeen(false)) GTEST_SKIP() << "Wine shows a link to a file as the file";
  put(work_ / "notes.txt", "the user's notes");
  ASSERT_TRUE(test_links::makeSymlink("../notes.txt", (host_ / "merdal.ini").string(), false));
  std::string error;
  ASSERT_TRUE(renameNew(error)) << error;
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(host_ / "merdal.ini")));
  EXPECT_EQ(bytes(host_ / "merdal.ini"), "the new bytes");
  EXPECT_EQ(bytes(work_ / "notes.txt"), "the user's notes");
  EXPECT_EQ(names(host_), std::set<std::string>{"merdal.ini"});
}

}  // namespace
