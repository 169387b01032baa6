// The host's files and links: FileOpen, DeliverFile and ProfileAccess never
// write, remove or place anything through a symbolic link, dangling or not,
// and a file written anew or rewritten is a new file under its name, so that
// another name of the old one (a hard link) keeps the bytes it had.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/host_api.h"
#include "host/host_values.h"
#include "host/import_binding.h"
#include "host/profile_access.h"
#include "platform/platform.h"
#include "standin/talmor/control.h"
#include "standin/talmor/file_entry.h"
#include "standin/talmor/profile.h"
#include "standin/talmor/tests/make_link.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"

namespace {

namespace fs = std::filesystem;

constexpr host::FileOpenArguments kOpen = host::kNewTextFile;

std::string bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    const fs::path work = previous_ / "links-test";
    fs::remove_all(work);
    fs::create_directories(work / "host" / "outbox");
    fs::create_directories(work / "elsewhere");
    std::ofstream(work / "notes.txt", std::ios::binary) << "the user's notes";
    std::ofstream(work / "elsewhere" / "SENT.TXT", std::ios::binary) << "the user's";
    fs::current_path(work / "host");
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
    winapi::reset();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(previous_ / "links-test");
  }

  // What the user's files outside the host's folder hold.
  static void expectUserFilesAsTheyWere() {
    EXPECT_EQ(bytes("../notes.txt"), "the user's notes");
    EXPECT_EQ(bytes("../elsewhere/SENT.TXT"), "the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator("../elsewhere"), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists("../nothing-there"));
  }

  // The export's own steps on DOWODY.TXT: written, delivered.
  static void* writeExportFile() {
    void* f = host::FileOpen("DOWODY.TXT", kOpen.mode, kOpen.a, kOpen.b, kOpen.c);
    if (f) {
      host::FilePrintf(f, "%s", "the export's line\n");
      host::FileClose(f);
    }
    return f;
  }

 private:
  fs::path previous_;
};

struct LinkCase {
  const char* target;  // from the host's folder
  bool toFolder;
};
const LinkCase kLinks[] = {{"../notes.txt", false}, {"../nothing-there", false}, {"../elsewhere", true}};

TEST_F(Links, TheExportFileIsNeitherOpenedNorDeliveredThroughALink) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.target);
    test_links::removeLink("DOWODY.TXT");
    ASSERT_TRUE(test_links::makeSymlink(c.target, "DOWODY.TXT", c.toFolder));
    talmor::messages().clear();
    const bool opened = writeExportFile() != nullptr;
    if (test_links::linksAreSeen(c.toFolder)) {
      EXPECT_FALSE(opened);
      ASSERT_EQ(talmor::messages().size(), 1u);
      EXPECT_EQ(talmor::messages()[0].text, "Nie można utworzyć pliku DOWODY.TXT\nTo jest dowiązanie, nie plik"_mz);
      EXPECT_EQ(host::DeliverFile(11, "DOWODY.TXT", 0, 0), 0);
      EXPECT_EQ(talmor::deliveryAttempts().back().reason, "a link, which the host does not follow");
      EXPECT_FALSE(fs::exists("outbox/DOWODY.TXT"));
    }
    expectUserFilesAsTheyWere();
    test_links::removeLink("DOWODY.TXT");
  }
}

TEST_F(Links, NothingIsPlacedInTheOutboxThroughALink) {
  struct Case {
    const char* link;    // in the host's folder
    const char* target;  // from the link's folder
    bool toFolder;
    const char* named;  // as the reason names it
  };
  const Case cases[] = {
      {"outbox", "../elsewhere", true, "outbox"},
      {"outbox/DOWODY.TXT", "../../notes.txt", false, "outbox/DOWODY.TXT"},
      {"outbox/DOWODY.TXT", "../../nothing-there", false, "outbox/DOWODY.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all("outbox");
    if (std::string(c.link) != "outbox") fs::create_directory("outbox");
    ASSERT_TRUE(test_links::makeSymlink(c.target, c.link, c.toFolder));
    ASSERT_NE(writeExportFile(), nullptr);
    const host::i32 taken = host::DeliverFile(11, "DOWODY.TXT", 0, 0);
    if (test_links::linksAreSeen(c.toFolder)) {
      EXPECT_EQ(taken, 0);
      EXPECT_EQ(talmor::deliveryAttempts().back().outcome, talmor::DeliveryAttempt::Outcome::OutboxFailed);
      EXPECT_EQ(talmor::deliveryAttempts().back().reason,
                std::string(c.named) + " is a link, which the host does not follow");
    }
    expectUserFilesAsTheyWere();
    test_links::removeLink(c.link);
  }
}

// The copy is made under a name beside the file before it goes to the
// outbox: a link at that name is neither written through nor removed, and
// the copy is made under another.
TEST_F(Links, ALinkAtTheCopysNameBesideTheFileIsPassedOver) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.target);
    test_links::removeLink("DOWODY.TXT.part");
    ASSERT_TRUE(test_links::makeSymlink(c.target, "DOWODY.TXT.part", c.toFolder));
    ASSERT_NE(writeExportFile(), nullptr);
    EXPECT_EQ(host::DeliverFile(11, "DOWODY.TXT", 0, 0), 1);
    EXPECT_EQ(bytes("outbox/DOWODY.TXT"), "the export's line\r\n");
    if (test_links::linksAreSeen(c.toFolder)) {
      EXPECT_EQ(talmor::entryKind("DOWODY.TXT.part"), talmor::EntryKind::Link) << "the link stays";
    }
    EXPECT_FALSE(fs::exists("DOWODY.TXT.part1"));
    expectUserFilesAsTheyWere();
    test_links::removeLink("DOWODY.TXT.part");
  }
}

TEST_F(Links, MerdalIniIsNeitherReadNorWrittenThroughALink) {
  for (const LinkCase& c : kLinks) {
    SCOPED_TRACE(c.target);
    test_links::removeLink("merdal.ini");
    ASSERT_TRUE(test_links::makeSymlink(c.target, "merdal.ini", c.toFolder));
    const host::i16 status = host::writeProfile("merdal.ini", "merdal", "Opcje", "%s", "new");
    std::string error;
    const bool stored = talmor::setProfileValue("merdal.ini", "merdal", "Pytaj", "1", &error);
    if (test_links::linksAreSeen(c.toFolder)) {
      EXPECT_EQ(status, 1);
      EXPECT_FALSE(stored);
      EXPECT_EQ(error, "./merdal.ini is a link, not a file");
      EXPECT_TRUE(fs::is_symlink("merdal.ini") || test_links::underWine()) << "the link stays";
    }
    expectUserFilesAsTheyWere();
    test_links::removeLink("merdal.ini");
  }
}

// Another name of the file's data keeps its bytes: merdal.ini rewritten, the
// export file written anew or appended to.
TEST_F(Links, AHardLinkKeepsTheBytesItHad) {
  host::writeProfile("merdal.ini", "merdal", "Opcje", "%s", "old");
  const std::string before = bytes("merdal.ini");
  fs::create_hard_link("merdal.ini", "../ini-link");
  EXPECT_EQ(host::writeProfile("merdal.ini", "merdal", "Opcje", "%s", "new"), 0);
  EXPECT_EQ(talmor::profileValue("merdal.ini", "merdal", "Opcje"), "new");
  EXPECT_EQ(bytes("../ini-link"), before);
  EXPECT_EQ(bytes("merdal.ini"), "[merdal]\r\nOpcje=new\r\n");

  std::ofstream("DOWODY.TXT", std::ios::binary) << "the user's";
  fs::create_hard_link("DOWODY.TXT", "../export-link");
  ASSERT_NE(writeExportFile(), nullptr);
  EXPECT_EQ(bytes("DOWODY.TXT"), "the export's line\r\n");
  EXPECT_EQ(bytes("../export-link"), "the user's");

  fs::remove("../export-link");
  fs::create_hard_link("DOWODY.TXT", "../export-link");
  void* f = host::FileOpen("DOWODY.TXT", "at", kOpen.a, kOpen.b, kOpen.c);
  ASSERT_NE(f, nullptr);
  host::FilePrintf(f, "%s", "more\n");
  host::FileClose(f);
  EXPECT_EQ(bytes("DOWODY.TXT"), "the export's line\r\nmore\r\n");
  EXPECT_EQ(bytes("../export-link"), "the export's line\r\n");
}

}  // namespace
