// The host's files and delivery, called through the interface as the plug-in
// calls them: text mode writes CR LF for every "\n" whatever the length of
// the formatted text, and a delivered file reaches the outbox whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "host/host_api.h"
#include "host/host_values.h"
#include "host/import_binding.h"
#include "platform/platform.h"
#include "standin/talmor/control.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// FileOpen's arguments as the export opens its file; the tests vary the mode.
constexpr host::FileOpenArguments kOpen = host::kNewTextFile;

std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    host::setCoreModule(platform::findLoadedModule("TALMOR"));
    talmor::reset();
    winapi::reset();
    std::filesystem::remove("FILES.TXT");
  }
  void TearDown() override { std::filesystem::remove("FILES.TXT"); }

  // The bytes a file holds after one FilePrintf("%s", text) in `mode`.
  std::string written(const char* mode, const std::string& text, int* result = nullptr) {
    void* f = host::FileOpen("FILES.TXT", mode, kOpen.a, kOpen.b, kOpen.c);
    EXPECT_NE(f, nullptr);
    const int n = host::FilePrintf(f, "%s", text.c_str());
    if (result) *result = n;
    host::FileClose(f);
    return bytes("FILES.TXT");
  }
};

TEST_F(Files, TextModeWritesCrLfForEveryLineBreak) {
  // Short lines, breaks at both ends and in a row, formatted texts longer
  // than the host's formatting buffer, long runs without a break.
  const std::string longRun(5000, 'x');
  std::string manyLines;
  for (int i = 0; i < 400; ++i) manyLines += "ZAKL:" + std::to_string(i) + ":\n";
  const std::string cases[] = {
      "",
      "a",
      "\n",
      "\n\n",
      "a\nb",
      "line\n",
      "\nfirst",
      std::string(1023, 'y') + "\n",
      std::string(1024, 'y') + "\n" + std::string(10, 'z'),
      longRun,
      longRun + "\n",
      "\n" + longRun + "\n" + longRun,
      std::string(2046, 'w') + "\n",
      std::string(2047, 'w') + "\n\n",
      manyLines,
  };
  for (const std::string& text : cases) {
    int result = -2;
    EXPECT_EQ(written("wt", text, &result), crlf(text)) << text.size();
    EXPECT_EQ(result, static_cast<int>(crlf(text).size())) << text.size();
  }
}

// Many calls into one file, over several of the host's buffers: lines of
// every length up to past the formatting buffer, texts with breaks inside or
// none, in both modes; every byte in order, and each call's count.
TEST_F(Files, ManyCallsFillTheFileInOrderAcrossBuffers) {
  std::vector<std::string> texts;
  for (int i = 0; i < 4000; ++i) {
    const std::string body(static_cast<std::size_t>(i * 37 % 1500), static_cast<char>('a' + i % 26));
    switch (i % 5) {
      case 0: texts.push_back(body + "\n"); break;
      case 1: texts.push_back(body); break;
      case 2: texts.push_back("\n" + body + "\n" + body + "\n"); break;
      default: texts.push_back(std::to_string(i) + ":" + body + "\n");
    }
  }
  for (const char* mode : {"wt", "wb"}) {
    const bool text = mode[1] == 't';
    void* f = host::FileOpen("FILES.TXT", mode, kOpen.a, kOpen.b, kOpen.c);
    ASSERT_NE(f, nullptr);
    std::string expected;
    for (const std::string& t : texts) {
      const std::string bytes = text ? crlf(t) : t;
      expected += bytes;
      ASSERT_EQ(host::FilePrintf(f, "%s", t.c_str()), static_cast<int>(bytes.size())) << mode << " " << expected.size();
    }
    host::FileClose(f);
    EXPECT_GT(expected.size(), 10u << 16);
    EXPECT_EQ(bytes("FILES.TXT"), expected) << mode;
  }
  // A line that meets the end of the host's buffer (64 KiB) at each byte
  // around it: its last bytes, its line break, or neither past the end.
  const std::string line = std::string(99, 'y') + "\n";
  for (std::size_t fill = (1u << 16) - 104; fill <= (1u << 16) - 96; ++fill) {
    const std::string first(fill, 'x');
    void* f = host::FileOpen("FILES.TXT", "wt", kOpen.a, kOpen.b, kOpen.c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(host::FilePrintf(f, "%s", first.c_str()), static_cast<int>(fill));
    EXPECT_EQ(host::FilePrintf(f, "%s", line.c_str()), 101) << fill;
    EXPECT_EQ(host::FilePrintf(f, "%s", line.c_str()), 101) << fill;
    host::FileClose(f);
    EXPECT_EQ(bytes("FILES.TXT"), first + crlf(line) + crlf(line)) << fill;
  }
}

TEST_F(Files, BinaryModeWritesTheBytesAsFormatted) {
  const std::string text = "a\nb\r\n" + std::string(3000, 'q') + "\n";
  EXPECT_EQ(written("wb", text), text);
}

TEST_F(Files, ALaterWriteReplacesTheFileAndAppendAddsToIt) {
  written("wt", "first\n");
  EXPECT_EQ(written("wt", "second\n"), "second\r\n");
  EXPECT_EQ(written("at", "third\n"), "second\r\nthird\r\n");
  EXPECT_EQ(talmor::openFiles(), 0u);
}

TEST_F(Files, DeliveryCopiesTheFileWholeAndReplacesAnEarlierCopy) {
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  const std::string big = std::string(200000, 'b') + "\n";
  for (const std::string& text : {big, std::string("short\n")}) {
    written("wt", text);
    ASSERT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1);
    EXPECT_EQ(bytes(outbox), crlf(text));
    EXPECT_EQ(talmor::deliveries().back().bytes, crlf(text));
    EXPECT_EQ(bytes("FILES.TXT"), crlf(text)) << "the original stays";
    EXPECT_FALSE(std::filesystem::exists("FILES.TXT.part")) << "the name the copy was made under is gone";
  }
  EXPECT_EQ(talmor::deliveries().size(), 2u);
}

// A delivery cut short between making its copy and renaming it leaves the
// copy beside the file; the next delivery leaves that name as it is (it may
// be anything of the user's) and makes its copy under the next one. Without
// links to make, the copy is made beside its place in the outbox instead.
TEST_F(Files, ANameTakenBesideTheFileIsLeftAsItIs) {
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  std::filesystem::create_directories(talmor::config().outboxDirectory);
  std::ofstream("FILES.TXT.part", std::ios::binary) << "half a copy";
  written("wt", "whole\n");
  ASSERT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1);
  EXPECT_EQ(bytes(outbox), "whole\r\n");
  EXPECT_EQ(bytes("FILES.TXT.part"), "half a copy");
  EXPECT_FALSE(std::filesystem::exists("FILES.TXT.part1"));
  EXPECT_EQ(bytes("FILES.TXT"), "whole\r\n") << "the original stays";
  std::filesystem::remove("FILES.TXT.part");
}

// An outbox on another device than the file: the link made beside the
// file cannot be renamed there, so the bytes are copied to a new file
// beside the copy's place, and neither name is left behind.
TEST_F(Files, AnOutboxOnAnotherDeviceGetsACopyOfTheBytes) {
  namespace fs = std::filesystem;
#if defined(_WIN32)
  const fs::path shm = "Z:\\dev\\shm";
#else
  const fs::path shm = "/dev/shm";
#endif
  std::error_code error;
  if (!fs::is_directory(shm, error)) GTEST_SKIP() << "no " << shm.string() << " on this machine";
  const fs::path elsewhere = shm /
                             ("merdal-files-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(elsewhere, error);
  ASSERT_TRUE(fs::create_directory(elsewhere, error)) << error.message();
  talmor::Config c;
  c.outboxDirectory = elsewhere.string();
  talmor::reset(c);
  written("wt", "across\n");
  EXPECT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1) << talmor::deliveryAttempts().back().reason;
  EXPECT_EQ(bytes((elsewhere / "FILES.TXT").string()), "across\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists("FILES.TXT.part"));
  fs::remove_all(elsewhere, error);
}

TEST_F(Files, WritingTheFileAfterItsDeliveryLeavesTheCopy) {
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  written("wt", "delivered\n");
  ASSERT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1);
  ASSERT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1) << "again, unchanged";
  EXPECT_EQ(bytes(outbox), "delivered\r\n");
  EXPECT_FALSE(std::filesystem::exists("FILES.TXT.part"));
  EXPECT_EQ(written("at", "appended\n"), "delivered\r\nappended\r\n");
  EXPECT_EQ(bytes(outbox), "delivered\r\n");
  ASSERT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 1);
  EXPECT_EQ(written("wt", "replaced\n"), "replaced\r\n");
  EXPECT_EQ(bytes(outbox), "delivered\r\nappended\r\n");
}

TEST_F(Files, RefusedOrMissingFileIsNotDelivered) {
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  std::filesystem::remove(outbox);
  written("wt", "kept\n");
  talmor::refuseDelivery(true);
  EXPECT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 0);
  talmor::refuseDelivery(false);
  std::filesystem::remove("FILES.TXT");
  EXPECT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 0);
  EXPECT_TRUE(talmor::deliveries().empty());
  EXPECT_FALSE(std::filesystem::exists(outbox));
}

// An outbox that cannot take the copy says why in the system's words: here a
// folder of the copy's name, which stays as it was, and no partial copy is
// left beside it.
TEST_F(Files, AnOutboxThatCannotTakeTheCopySaysWhy) {
  namespace fs = std::filesystem;
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  fs::remove_all(outbox);
  fs::create_directories(outbox);
  std::ofstream(outbox + "/inside.txt") << "kept";
  written("wt", "not placed\n");
  EXPECT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 0);
  ASSERT_FALSE(talmor::deliveryAttempts().empty());
  const talmor::DeliveryAttempt& a = talmor::deliveryAttempts().back();
  EXPECT_EQ(a.outcome, talmor::DeliveryAttempt::Outcome::OutboxFailed);
#if defined(_WIN32)
  EXPECT_EQ(a.reason, std::system_category().message(ERROR_ACCESS_DENIED));
#else
  EXPECT_EQ(a.reason, std::generic_category().message(EISDIR));
#endif
  EXPECT_TRUE(talmor::deliveries().empty());
  EXPECT_EQ(bytes(outbox + "/inside.txt"), "kept");
  EXPECT_FALSE(fs::exists("FILES.TXT.part"));
  EXPECT_EQ(std::distance(fs::directory_iterator(talmor::config().outboxDirectory), fs::directory_iterator()), 1)
      << "nothing left beside the copy's place";
  fs::remove_all(outbox);
}

// The host tells its user of a file it cannot open, naming the file and the
// reason; the caller only gets no handle. The fault a test injects is the
// null handle alone.
TEST_F(Files, AFileThatCannotBeOpenedIsReportedByTheHost) {
  EXPECT_EQ(host::FileOpen("no-such-folder/FILES.TXT", kOpen.mode, kOpen.a, kOpen.b, kOpen.c), nullptr);
  EXPECT_EQ(host::FileOpen("no-such-file.txt", "rt", kOpen.a, kOpen.b, kOpen.c), nullptr);
  const std::vector<talmor::Message> expected = {
      {0, "FileOpen", "Błąd"_mz, "Nie można utworzyć pliku no-such-folder/FILES.TXT\nNie ma takiego folderu"_mz,
       host::kPlainMessageFlags},
      {0, "FileOpen", "Błąd"_mz, "Nie można otworzyć pliku no-such-file.txt\nNie ma takiego pliku"_mz,
       host::kPlainMessageFlags},
  };
  EXPECT_EQ(talmor::messages(), expected);

  talmor::failFileOpen(true);
  EXPECT_EQ(host::FileOpen("FILES.TXT", kOpen.mode, kOpen.a, kOpen.b, kOpen.c), nullptr);
  EXPECT_EQ(talmor::messages().size(), 2u);
  EXPECT_EQ(talmor::openFiles(), 0u);
}

// Only a regular file is a file: a folder of the name is neither opened nor
// delivered, and stays as it was, empty or not; so does a device.
TEST_F(Files, AFolderOfTheNameIsNoFileAndStays) {
  namespace fs = std::filesystem;
  const std::string outbox = talmor::config().outboxDirectory + "/FILES.TXT";
  fs::remove(outbox);
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "an empty folder" : "a folder with a file");
    fs::create_directory("FILES.TXT");
    if (!empty) std::ofstream("FILES.TXT/inside.txt") << "kept";
    talmor::reset();
    for (const char* mode : {"wt", "at", "rt"})
      EXPECT_EQ(host::FileOpen("FILES.TXT", mode, 0x40, 0, -1), nullptr) << mode;
    const std::string write = "Nie można utworzyć pliku FILES.TXT\nTo jest folder"_mz;
    const std::vector<talmor::Message> expected = {
        {0, "FileOpen", "Błąd"_mz, write, 1},
        {0, "FileOpen", "Błąd"_mz, write, 1},
        {0, "FileOpen", "Błąd"_mz, "Nie można otworzyć pliku FILES.TXT\nTo jest folder"_mz, 1},
    };
    EXPECT_EQ(talmor::messages(), expected);
    EXPECT_EQ(host::DeliverFile(11, "FILES.TXT", 0, 0), 0);
    EXPECT_TRUE(fs::is_directory("FILES.TXT"));
    EXPECT_EQ(fs::is_empty("FILES.TXT"), empty);
    EXPECT_FALSE(fs::exists(outbox));
    EXPECT_EQ(talmor::openFiles(), 0u);
    fs::remove_all("FILES.TXT");
  }
#if !defined(_WIN32)
  talmor::reset();
  EXPECT_EQ(host::FileOpen("/dev/null", "wt", 0x40, 0, -1), nullptr);
  ASSERT_EQ(talmor::messages().size(), 1u);
  EXPECT_EQ(talmor::messages()[0].text, "Nie można utworzyć pliku /dev/null\nTo nie jest plik"_mz);
#endif
}

}  // namespace

namespace {

// Names in the current folder that begin with `prefix`.
std::vector<std::string> namesStartingWith(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

// A write past the limit fails, and so does every later one; the close cannot
// finish the file, says so, and leaves neither the file begun nor the one it
// was to replace, so nothing older can be delivered in its place. The limit
// is met whether the line is formatted in place or in pieces.
TEST_F(Files, AWriteLimitFailsTheFileAndTheCloseLeavesNoFileOfTheName) {
  const std::string shortLine = "ZAKL:1:\n";   // formatted into the buffer
  const std::string brokenLine = "a\nb\nc\n";  // put in piece by piece
  for (const std::string& line : {shortLine, brokenLine}) {
    for (const bool older : {false, true}) {
      talmor::reset();
      if (older) std::ofstream("FILES.TXT", std::ios::binary) << "2015 older\r\n";
      const std::size_t lineBytes = crlf(line).size();
      talmor::limitWrites(2 * lineBytes + 1);
      void* f = host::FileOpen("FILES.TXT", "wt", kOpen.a, kOpen.b, kOpen.c);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(host::FilePrintf(f, "%s", line.c_str()), static_cast<host::i32>(lineBytes));
      EXPECT_EQ(host::FilePrintf(f, "%s", line.c_str()), static_cast<host::i32>(lineBytes));
      EXPECT_EQ(host::FilePrintf(f, "%s", line.c_str()), -1) << "past the limit";
      EXPECT_EQ(host::FilePrintf(f, "%s", "x"), -1) << "the file has failed";
      host::FileClose(f);
      ASSERT_EQ(talmor::fileClosings().size(), 1u);
      const talmor::FileClosing& c = talmor::fileClosings()[0];
      EXPECT_EQ(c.name, "FILES.TXT");
      EXPECT_FALSE(c.finished);
      EXPECT_FALSE(c.replaced);
      EXPECT_NE(c.reason.find("limit"), std::string::npos) << c.reason;
      EXPECT_EQ(c.olderRemoved, older);
      EXPECT_EQ(c.olderLeft, "");
      EXPECT_EQ(namesStartingWith("FILES.TXT"), std::vector<std::string>{}) << (older ? "an older file" : "none");
      EXPECT_EQ(host::DeliverFile(host::kDocumentFileDelivery, "FILES.TXT", 0, 0), 0) << "nothing to deliver";
    }
  }
}

TEST_F(Files, AFinishedCloseSaysWhetherItReplacedAFile) {
  written("wt", "first\n");
  written("wt", "second\n");
  ASSERT_EQ(talmor::fileClosings().size(), 2u);
  EXPECT_TRUE(talmor::fileClosings()[0].finished);
  EXPECT_FALSE(talmor::fileClosings()[0].replaced);
  EXPECT_TRUE(talmor::fileClosings()[1].finished);
  EXPECT_TRUE(talmor::fileClosings()[1].replaced);
  EXPECT_LT(talmor::fileClosings()[0].seq, talmor::fileClosings()[1].seq);
  EXPECT_EQ(bytes("FILES.TXT"), "second\r\n");
}

// What FilePrintf answers: the file's bytes (CR counted), the formatted
// bytes, or 0; the file is the same each time.
TEST_F(Files, FilePrintfCountsAsTheHostIsSetTo) {
  const struct {
    talmor::PrintedCount count;
    int result;
  } cases[] = {
      {talmor::PrintedCount::FileBytes, 9}, {talmor::PrintedCount::Formatted, 6}, {talmor::PrintedCount::Zero, 0}};
  for (const auto& c : cases) {
    talmor::countPrintedAs(c.count);
    int result = -2;
    EXPECT_EQ(written("wt", "a\nb\nc\n", &result), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(Files, ACloseThatLosesTheEndKeepsTheFirstBytes) {
  talmor::closeKeepsOnly(3);
  EXPECT_EQ(written("wt", "line one\n"), "lin");
  EXPECT_TRUE(talmor::fileClosings().back().finished) << "it says nothing";
}

}  // namespace
