// The host's folder as merdal-host and merdal-terminal take it: once, by a
// handle, so that a link swapped in at its name or at outbox/ between the
// check and the use reaches nothing of the user's, and a file cleared only
// while it is the one the mark recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "standin/harness/host_folder.h"
#include "standin/harness/scenario.h"
#include "standin/runner/runner.h"
#include "standin/talmor/tests/make_link.h"

namespace {

namespace fs = std::filesystem;
using Result = harness::HostFolder::Result;

const char* const kRegister = R"({ "registers": [ { "number": 805, "documents": [
  { "dNumber": "PA 1/2016", "contractorName": "Firma Jeden", "issueDate": "20160412", "grossValue": 12.3,
    "documentKey": 1, "secondKey": 1, "items": [ { "itemName": "Kawa", "quantity": 1, "price": 10, "vatCode": 1 } ] }
] } ] })";

class HostFolder : public harness::Scenario {
 protected:
  void TearDown() override {
    harness::beforeClearingForTests = nullptr;
    harness::Scenario::TearDown();
  }

  static void write(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // A file the host made in the outbox of `folder`, as the runner makes its
  // numbered copies, listed in the mark with its identity.
  static void madeInOutbox(const std::string& folder, const std::string& name) {
    fs::create_directories(fs::path(folder + "/outbox/" + name).parent_path());
    std::FILE* f = std::fopen((folder + "/outbox/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("the host's", f);
    std::string error;
    EXPECT_TRUE(harness::recordMade(folder, "outbox/" + name, f, error)) << error;
    std::fclose(f);
  }

  // A marked folder of the host's "host", with a copy it made in its outbox.
  static void hostFolderWithACopy() {
    fs::remove_all("host");
    {
      const harness::HostFolder made = harness::prepareHostFolder("host", false, false, "merdal-host");
      ASSERT_EQ(made.result, Result::Ready) << made.error;
    }
    madeInOutbox("host", "001-DOWODY.TXT");
    write("host/merdal.ini", "the host's");
  }

  // A folder of the user's with files of the host's names.
  static void usersFolder() {
    fs::remove_all("user");
    write("user/merdal.ini", "the user's");
    write("user/DOWODY.TXT", "the user's");
    write("user/outbox/001-DOWODY.TXT", "the user's");
  }

  static void expectUsersFolderUntouched() {
    for (const char* f : {"merdal.ini", "DOWODY.TXT", "outbox/001-DOWODY.TXT"})
      EXPECT_EQ(read(fs::path("user") / f), "the user's") << f;
    EXPECT_FALSE(fs::exists(fs::path("user") / harness::kFolderMark));
  }

  struct Run {
    runner::Status status = runner::Status::BadInput;
    std::string out, err;
  };

  Run run(std::vector<std::string> args) {
    write("register.json", kRegister);
    args.insert(args.begin(), {"merdal-host", "--fixture", "register.json"});
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    runner::Options o;
    std::string error;
    EXPECT_TRUE(runner::parseArguments(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    Run r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    r.status = runner::run(o, out, err);
    for (auto [f, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
      std::rewind(f);
      for (int c; (c = std::fgetc(f)) != EOF;) text->push_back(static_cast<char>(c));
      std::fclose(f);
    }
    return r;
  }
};

// What a later run clears of a file listed in the mark: only the very file
// recorded, not one that took its name since, nor one listed without an
// identity this version can read (an older mark's line).
TEST_F(HostFolder, AnOutboxFileIsClearedOnlyWhileItIsTheFileTheMarkRecorded) {
  struct Case {
    const char* what;
    void (*change)();
    bool cleared;
  };
  const Case cases[] = {
      {"as the host made it", [] {}, true},
      // The file system may give the freed file's number to the new one.
      {"the user's own saved under its name",
       [] {
         fs::remove("host/outbox/001-DOWODY.TXT");
         write("host/outbox/001-DOWODY.TXT", "the user's own");
       },
       false},
      {"changed by the user where it is",
       [] { std::ofstream("host/outbox/001-DOWODY.TXT", std::ios::app | std::ios::binary) << ", and the user's"; },
       false},
      {"listed again without an identity",
       [] {
         std::ofstream("host/.merdal-host-folder", std::ios::app | std::ios::binary) << "outbox/001-DOWODY.TXT\r\n";
       },
       false},
      {"listed again with an identity that is not one",
       [] {
         std::ofstream("host/.merdal-host-folder", std::ios::app | std::ios::binary)
             << "outbox/001-DOWODY.TXT\tzz:1\r\n";
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hostFolderWithACopy();
    c.change();
    const std::string kept = read("host/outbox/001-DOWODY.TXT");
    {
      const harness::HostFolder h = harness::prepareHostFolder("host", true, false, "merdal-host");
      ASSERT_EQ(h.result, Result::Ready) << h.error;
      const std::vector<std::string> expected = c.cleared
                                                    ? std::vector<std::string>{"merdal.ini", "outbox/001-DOWODY.TXT"}
                                                    : std::vector<std::string>{"merdal.ini"};
      EXPECT_EQ(h.cleared, expected);
    }
    EXPECT_EQ(fs::exists("host/outbox/001-DOWODY.TXT"), !c.cleared);
    if (!c.cleared) {
      EXPECT_EQ(read("host/outbox/001-DOWODY.TXT"), kept);
      EXPECT_FALSE(has(read("host/.merdal-host-folder"), "outbox/001-DOWODY.TXT"))
          << "a file not the host's is no longer listed";
    }
    EXPECT_FALSE(fs::exists("host/merdal.ini"));
  }
}

// The folder's name swapped for a link to the user's folder after the check:
// the folder checked is the one worked in, or nothing is done. (Windows
// keeps a folder that is held open from being renamed; under Wine the swap
// goes through.)
TEST_F(HostFolder, TheFolderSwappedForALinkAfterTheCheckIsNotUsed) {
  hostFolderWithACopy();
  usersFolder();
  fs::remove_all("moved");
  harness::HostFolder h = harness::checkHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  std::error_code ec;
  fs::rename("host", "moved", ec);
  if (ec) {
    std::cout << "[ note ] the system keeps the folder held from being moved: " << ec.message() << "\n";
  } else {
    ASSERT_TRUE(test_links::makeSymlink("user", "host", true));
    harness::prepareHostFolder(h);
    EXPECT_EQ(h.result, Result::CannotUse);
    EXPECT_TRUE(has(h.error, "is no longer the folder that was checked")) << h.error;
    EXPECT_EQ(read("moved/merdal.ini"), "the host's") << "nothing cleared";
    test_links::removeLink("host");
  }
  expectUsersFolderUntouched();
  h = {};

  // Swapped for another folder, the user's, moved to its name: refused too.
  fs::remove_all("moved");
  hostFolderWithACopy();
  h = harness::checkHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  fs::rename("host", "moved", ec);
  if (!ec) {
    fs::rename("user", "host");
    harness::prepareHostFolder(h);
    EXPECT_EQ(h.result, Result::CannotUse);
    EXPECT_TRUE(has(h.error, "is no longer the folder that was checked")) << h.error;
    fs::rename("host", "user");
    EXPECT_EQ(read("moved/merdal.ini"), "the host's") << "nothing cleared";
  }
  expectUsersFolderUntouched();
  h = {};

  // Swapped after the preparing: the current directory becomes the folder
  // prepared, or entering fails.
  fs::remove_all("moved");
  hostFolderWithACopy();
  h = harness::prepareHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  fs::rename("host", "moved", ec);
  if (!ec) {
    ASSERT_TRUE(test_links::makeSymlink("user", "host", true));
    const fs::path before = fs::current_path();
    std::string error;
    if (harness::enterHostFolder(h, error)) {
      write("probe.txt", "");
      fs::current_path(before);
      EXPECT_TRUE(fs::exists("moved/probe.txt"));
    } else {
      EXPECT_EQ(error, "the folder at its name is not the one that was checked");
    }
    fs::current_path(before);
    EXPECT_FALSE(fs::exists("user/probe.txt"));
    test_links::removeLink("host");
  }
  expectUsersFolderUntouched();
}

// outbox/ swapped for a link to the user's folder after the check: nothing is
// cleared, there or in the host's folder.
TEST_F(HostFolder, AnOutboxSwappedForALinkAfterTheCheckIsNotCleared) {
  hostFolderWithACopy();
  usersFolder();
  harness::HostFolder h = harness::checkHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  ASSERT_EQ(h.cleared, (std::vector<std::string>{"merdal.ini", "outbox/001-DOWODY.TXT"}));
  fs::rename("host/outbox", "host/outbox-moved");
  ASSERT_TRUE(test_links::makeSymlink("../user/outbox", "host/outbox", true));
  harness::prepareHostFolder(h);
  EXPECT_EQ(h.result, Result::CannotUse);
  EXPECT_TRUE(has(h.error, "outbox: it became a link")) << h.error;
  EXPECT_EQ(read("host/merdal.ini"), "the host's") << "all or nothing";
  expectUsersFolderUntouched();
  test_links::removeLink("host/outbox");
}

// merdal.ini put in place of the one checked, between the check and the
// clearing (a folder swapped in at that moment gives the same): the file
// checked is the one cleared, or none.
TEST_F(HostFolder, AFileReplacedAfterTheCheckIsLeft) {
  hostFolderWithACopy();
  harness::HostFolder h = harness::checkHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  fs::remove("host/merdal.ini");
  write("host/merdal.ini", "the user's, saved since");
  harness::prepareHostFolder(h);
  EXPECT_EQ(h.result, Result::Ready) << h.error;
  EXPECT_EQ(h.cleared, (std::vector<std::string>{"outbox/001-DOWODY.TXT"}));
  EXPECT_EQ(read("host/merdal.ini"), "the user's, saved since");
}

// A listed file swapped for a link to the user's file between the check that
// it is the file recorded and its removal: the link goes, if anything, never
// what it leads to.
TEST_F(HostFolder, AFileSwappedForALinkAsItIsClearedLeavesTheUsersFile) {
  hostFolderWithACopy();
  usersFolder();
  static bool swapped;
  swapped = false;
  harness::beforeClearingForTests = [](const std::string& name) {
    // Windows keeps a file held for its removal from being renamed.
    std::error_code ec;
    fs::rename("host/outbox/" + name, "host/outbox/moved-" + name, ec);
    swapped = !ec && test_links::makeSymlink("../../user/outbox/001-DOWODY.TXT", "host/outbox/" + name, false);
  };
  {
    const harness::HostFolder h = harness::prepareHostFolder("host", true, false, "merdal-host");
    if (!swapped) std::cout << "[ note ] the system keeps a file held for its removal from being renamed\n";
    EXPECT_EQ(h.result, Result::Ready) << h.error;
  }
  expectUsersFolderUntouched();
  test_links::removeLink("host/outbox/001-DOWODY.TXT");
}

// A folder named by a link is refused, whatever it leads to, with or without
// --keep-state; a fresh run there changes nothing of the user's.
TEST_F(HostFolder, AFolderNamedByALinkIsRefused) {
  usersFolder();
  ASSERT_TRUE(test_links::makeSymlink("user", "linked", true));
  for (const bool keep : {false, true}) {
    std::vector<std::string> args = {"--dir",    "linked", "--command", "231:805",
                                     "--dialog", "F12",    "--dialog",  "INS F12"};
    if (keep) args.insert(args.begin(), "--keep-state");
    const Run r = run(args);
    EXPECT_EQ(r.status, runner::Status::BadInput) << r.out;
    EXPECT_EQ(r.err, "merdal-host: linked is a link, which merdal-host does not follow to a host's folder: name the "
                     "folder itself with --dir (nothing was changed)\n");
    EXPECT_EQ(r.out, "");
  }
  expectUsersFolderUntouched();
  test_links::removeLink("linked");
}

// --keep-state says what there was to keep: nothing, in a folder no run used.
TEST_F(HostFolder, KeepStateSaysWhenThereIsNothingToKeep) {
  const std::vector<std::string> look = {"--keep-state", "--command", "231:805", "--dialog", "@ Esc"};
  const auto in = [&](const char* dir) {
    std::vector<std::string> args = look;
    args.insert(args.begin(), {"--dir", dir});
    return run(args);
  };
  fs::remove_all("new");
  const Run made = in("new");
  EXPECT_TRUE(has(made.out, "host: a host's folder no run has used (made now): nothing for --keep-state to keep\n"))
      << made.out;
  const Run again = in("new");
  EXPECT_TRUE(has(again.out, "host: the host's folder as the last run left it (--keep-state)\n")) << again.out;

  fs::create_directories("empty");
  write("empty/notes.txt", "the user's");
  const Run unused = in("empty");
  EXPECT_TRUE(has(unused.out, "host: a host's folder no run has used (it holds none of the host's files): nothing "
                              "for --keep-state to keep\n"))
      << unused.out;

  usersFolder();
  const Run users = in("user");
  EXPECT_TRUE(has(users.out, "host: the folder as it is, not one of the runner's (--keep-state): nothing cleared\n"))
      << users.out;
}

// The mark is added to, not written anew: after a run of three deliveries it
// holds its text, its own identity, a line for each copy made, in the order
// made, and one for the outbox's DOWODY.TXT as the run left it. One that is
// not a file of its own (a hard link to it, or a copy) is given one, the
// other name keeping its bytes. What it lists is what the next fresh run
// clears, the outbox's DOWODY.TXT included.
TEST_F(HostFolder, TheMarkIsAddedTo) {
  std::vector<std::string> session = {"--dir", "host"};
  for (int i = 0; i < 3; ++i)
    session.insert(session.end(), {"--command", "231:805", "--dialog", "F12", "--dialog", "INS F12"});
  fs::remove_all("host");
  ASSERT_EQ(run(session).status, runner::Status::Done);
  const auto names = [](const std::string& mark) {
    std::vector<std::string> listed;
    std::istringstream in(mark);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("outbox/", 0) == 0) listed.push_back(line.substr(0, line.find('\t')));
    return listed;
  };
  const std::string mark = read("host/.merdal-host-folder");
  EXPECT_EQ(names(mark), (std::vector<std::string>{"outbox/001-DOWODY.TXT", "outbox/002-DOWODY.TXT",
                                                   "outbox/003-DOWODY.TXT", "outbox/DOWODY.TXT"}))
      << mark;
  EXPECT_TRUE(has(mark, "\r\nthis mark\t")) << mark;

  fs::create_hard_link("host/.merdal-host-folder", "mark-link");
  session.insert(session.begin(), "--keep-state");
  ASSERT_EQ(run(session).status, runner::Status::Done);
  EXPECT_EQ(read("mark-link"), mark);
  EXPECT_EQ(names(read("host/.merdal-host-folder")).size(), 4u + 4u) << "what it listed, and the run's four";
  fs::remove("mark-link");

  const harness::HostFolder h = harness::prepareHostFolder("host", true, false, "merdal-host");
  ASSERT_EQ(h.result, Result::Ready) << h.error;
  EXPECT_EQ(h.cleared,
            (std::vector<std::string>{"merdal.ini", "outbox/001-DOWODY.TXT", "outbox/002-DOWODY.TXT",
                                      "outbox/003-DOWODY.TXT", "outbox/004-DOWODY.TXT", "outbox/005-DOWODY.TXT",
                                      "outbox/006-DOWODY.TXT", "outbox/DOWODY.TXT"}));
}

// A long session's records are kept and go into the mark a few KiB at a
// time, the rest when the session ends: memory stays bounded, and every copy
// is listed in the end.
TEST_F(HostFolder, ALongSessionsRecordsGoOutAFewAtATime) {
  fs::remove_all("host");
  const fs::path before = fs::current_path();
  const auto listed = [] {
    std::ifstream in(harness::kFolderMark, std::ios::binary);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind("outbox/", 0) == 0;
    return n;
  };
  {
    harness::HostFolder h = harness::prepareHostFolder("host", true, false, "merdal-host");
    ASSERT_EQ(h.result, Result::Ready) << h.error;
    std::string error;
    ASSERT_TRUE(harness::enterHostFolder(h, error, true)) << error;
    fs::create_directories("outbox");
    constexpr int kCopies = 300;
    std::size_t soFar = 0;
    for (int i = 1; i <= kCopies; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%03d-DOWODY.TXT", i);
      std::FILE* f = std::fopen((std::string("outbox/") + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("the host's", f);
      ASSERT_TRUE(harness::recordMade(".", std::string("outbox/") + name, f, error)) << error;
      std::fclose(f);
      const std::size_t now = listed();
      EXPECT_LE(now, static_cast<std::size_t>(i));
      EXPECT_LT(static_cast<std::size_t>(i) - now, 100u) << "kept for a few KiB only";
      soFar = now;
    }
    EXPECT_LT(soFar, static_cast<std::size_t>(kCopies)) << "some kept, not yet written";
    EXPECT_GT(soFar, 0u);
    ASSERT_TRUE(harness::flushRecords(h, error)) << error;
    EXPECT_EQ(listed(), static_cast<std::size_t>(kCopies));
  }
  fs::current_path(before);
  const harness::HostFolder again = harness::prepareHostFolder("host", true, false, "merdal-host");
  EXPECT_EQ(again.cleared.size(), 300u);
}

TEST(KeptCopyName, TheFirst999InTheOutboxThenAFolderForEachThousand) {
  const std::pair<unsigned, const char*> names[] = {
      {1, "001-DOWODY.TXT"},
      {10, "010-DOWODY.TXT"},
      {999, "999-DOWODY.TXT"},
      {1000, "1000-1999/1000-DOWODY.TXT"},
      {1999, "1000-1999/1999-DOWODY.TXT"},
      {2000, "2000-2999/2000-DOWODY.TXT"},
      {999999, "999000-999999/999999-DOWODY.TXT"},
  };
  for (const auto& [number, name] : names) {
    EXPECT_EQ(harness::keptCopyName(number, "DOWODY.TXT"), name) << number;
    const std::string path = name;
    if (const std::size_t slash = path.find('/'); slash != std::string::npos) {
      EXPECT_TRUE(harness::isKeptFolder(path.substr(0, slash))) << path;
    }
  }
  for (const char* other : {"", "-", "1000", "1000-", "-1999", "0-999", "01000-1999", "1000-01999", "1000-2000",
                            "1500-2499", "999-1998", "1000-1999x", "1000-1999/", "a000-1999", "1000 -1999"})
    EXPECT_FALSE(harness::isKeptFolder(other)) << other;
}

// The copies in the outbox's kept folders are cleared as those right in it:
// each only while it is the file recorded, and only through the folder taken,
// never through a link put at a kept folder's name; a kept folder the
// clearing empties goes with them.
TEST_F(HostFolder, CopiesInAKeptFolderAreClearedAsThoseInTheOutbox) {
  hostFolderWithACopy();
  for (const char* name : {"1000-1999/1000-DOWODY.TXT", "1000-1999/1001-DOWODY.TXT", "2000-2999/2000-DOWODY.TXT",
                           "2000-2999/2001-DOWODY.TXT", "3000-3999/3000-DOWODY.TXT"})
    madeInOutbox("host", name);
  std::ofstream("host/outbox/2000-2999/2001-DOWODY.TXT", std::ios::app | std::ios::binary) << ", and the user's";
  write("host/outbox/2000-2999/keep.txt", "the user's");
  fs::remove_all("elsewhere");
  fs::rename("host/outbox/3000-3999", "elsewhere");
  const bool linked = test_links::makeSymlink("../../elsewhere", "host/outbox/3000-3999", true) &&
                      test_links::linksAreSeen(true);
  {
    const harness::HostFolder h = harness::prepareHostFolder("host", true, false, "merdal-host");
    ASSERT_EQ(h.result, Result::Ready) << h.error;
    std::vector<std::string> cleared = h.cleared;
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(cleared, (std::vector<std::string>{"merdal.ini", "outbox/001-DOWODY.TXT", "outbox/1000-1999",
                                                 "outbox/1000-1999/1000-DOWODY.TXT", "outbox/1000-1999/1001-DOWODY.TXT",
                                                 "outbox/2000-2999/2000-DOWODY.TXT"}));
  }
  EXPECT_FALSE(fs::exists("host/outbox/1000-1999"));
  EXPECT_EQ(read("host/outbox/2000-2999/2001-DOWODY.TXT"), "the host's, and the user's");
  EXPECT_EQ(read("host/outbox/2000-2999/keep.txt"), "the user's");
  if (linked) {
    EXPECT_EQ(read("elsewhere/3000-DOWODY.TXT"), "the host's") << "nothing cleared through the link";
  }
  test_links::removeLink("host/outbox/3000-3999");

  // A folder without the mark whose kept folders hold the host's files is
  // the user's.
  fs::remove_all("user");
  write("user/outbox/1000-1999/1000-DOWODY.TXT", "the user's");
  const harness::HostFolder users = harness::prepareHostFolder("user", true, false, "merdal-host");
  EXPECT_EQ(users.result, Result::BadFolder);
  EXPECT_TRUE(has(users.error, "holds outbox/1000-1999/1000-DOWODY.TXT, not made by merdal-host")) << users.error;
  EXPECT_EQ(read("user/outbox/1000-1999/1000-DOWODY.TXT"), "the user's");
}

TEST(ShownName, ControlCharactersAreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"outbox/SENT.TXT", "outbox/SENT.TXT"},
      {"a\nb", "a\\nb"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"zażółć", "zażółć"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(harness::shownName(name), shown);
}

#if !defined(_WIN32)
// A name with a line break in the user's folder: the refusal names it on one
// line, written out.
TEST_F(HostFolder, ARefusalShowsNamesWrittenOut) {
  fs::remove_all("user");
  write("user/outbox/a\nb.txt", "the user's");
  const Run r = run({"--dir", "user", "--command", "231:805"});
  EXPECT_EQ(r.status, runner::Status::BadInput);
  EXPECT_TRUE(has(r.err, " holds outbox/a\\nb.txt, not made by merdal-host")) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}
#endif

}  // namespace
