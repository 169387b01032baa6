// The terminal's screens as cells: the plug-in's own dialogs drawn from its
// template block, the register, message boxes, the viewer; the keys' meaning
// in dialogs; and dialogs and messages worked from keys through a terminal
// that only records what it was shown.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "host/host_values.h"
#include "standin/harness/missing_entries.h"
#include "resources/dialog_templates.h"
#include "standin/talmor/dialog_services.h"
#include "standin/talmor/dialogs/picture.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/register/fixture.h"
#include "standin/terminal/dialog_screen.h"
#include "standin/terminal/file_view.h"
#include "standin/terminal/message_box.h"
#include "standin/terminal/options.h"
#include "standin/terminal/register_screen.h"
#include "standin/terminal/ui.h"
#include "standin/talmor/tests/make_link.h"
#include "support/mazovia.h"

namespace td = talmor::dialogs;
using term::Attr;
using term::Key;
using term::Screen;

namespace {

td::Dialog realDialog(std::uint16_t id) {
  const td::ParseResult r = td::findDialog(resources::DialogTemplateBlock, id);
  EXPECT_TRUE(r.dialog) << r.error;
  return r.dialog.value_or(td::Dialog{});
}

// One letter a cell: the attributes of n cells from (x, y).
std::string attrs(const Screen& s, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    switch (s.at(x + i, y).attr) {
      case Attr::Dialog: out += 'd'; break;
      case Attr::Markup2: out += '2'; break;
      case Attr::Markup3: out += '3'; break;
      case Attr::Markup4: out += '4'; break;
      case Attr::Markup5: out += '5'; break;
      case Attr::Field: out += 'f'; break;
      case Attr::FieldSelected: out += 'F'; break;
      case Attr::ListCurrent: out += 'c'; break;
      case Attr::Stop: out += 's'; break;
      default: out += '.'; break;
    }
  }
  return out;
}

// Cells x .. x+n-1 of row y as UTF-8.
std::string cells(const Screen& s, int x, int y, int n) {
  std::u32string out;
  for (int i = 0; i < n; ++i) out += s.at(x + i, y).ch;
  return term::toUtf8(out);
}

// The lines of a runner's picture.
std::vector<std::string> pictureRows(const std::string& picture) {
  std::vector<std::string> rows;
  for (std::size_t at = 0, end; (end = picture.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(picture.substr(at, end - at));
  return rows;
}

std::size_t controlIndex(const td::Dialog& d, std::uint16_t type, std::uint16_t x, std::uint16_t y) {
  for (std::size_t i = 0; i < d.controls.size(); ++i)
    if (d.controls[i].type == type && d.controls[i].x == x && d.controls[i].y == y) return i;
  ADD_FAILURE() << "no control of type " << type << " at " << x << "," << y;
  return 0;
}

TEST(DialogScreen, MarkupSwitchesTheAttributeAndTakesNoCell) {
  // Dialog 1001 on a screen of exactly its size: no room for the key line,
  // so it lies at the top-left corner.
  const td::Dialog progress = realDialog(resources::kProgressDialogId);
  Screen s(48, 5);
  ASSERT_TRUE(term::drawDialog(s, {&progress, nullptr, nullptr, std::nullopt}));
  EXPECT_EQ(s.rowText(0), "╔═══════════════ Przetwarzanie ════════════════╗");
  EXPECT_EQ(s.rowText(2), "║  │1234567890123456789012345678901234567890│  ║");
  EXPECT_EQ(attrs(s, 4, 2, 41), std::string(10, 'd') + std::string(10, '5') + std::string(5, '2') +
                                    std::string(5, '3') + std::string(10, '4') + "d");

  // A label's key name between 0x02 and 0x01; 28 bytes, 26 cells.
  const td::Dialog options = realDialog(resources::kOptionsDialogId);
  Screen o(53, 12);
  ASSERT_TRUE(term::drawDialog(o, {&options, nullptr, nullptr, std::nullopt}));
  EXPECT_EQ(cells(o, 2, 10, 27), "F8 Symbol Twojej placówki: ");
  EXPECT_EQ(attrs(o, 2, 10, 27), "22" + std::string(25, 'd'));
  // A button's between 0x05 and 0x01.
  EXPECT_EQ(cells(o, 39, 9, 6), "F12 OK");
  EXPECT_EQ(attrs(o, 39, 9, 6), "555ddd");
}

TEST(DialogScreen, OptionsFieldsShowTheDataBlockWithinTheirRoom) {
  const td::Dialog d = realDialog(resources::kOptionsDialogId);
  unsigned char data[resources::options_data::kSize] = {};
  std::memcpy(data + resources::options_data::kDateFrom.offset, "20160101", 9);
  const std::string name = "Łódź"_mz;
  std::memcpy(data + resources::options_data::kNameFilter.offset, name.data(), name.size());
  std::memcpy(data + resources::options_data::kFirmAbbreviation.offset, "ZAKL", 4);
  // The branch's room holds no zero byte: the field shows its five
  // characters, never the byte behind its room.
  std::memset(data + resources::options_data::kBranchSymbol.offset, 'x', resources::options_data::kBranchSymbol.room);

  const std::size_t firm = controlIndex(d, td::kInputField, 29, 9);
  Screen s(80, 24);
  ASSERT_TRUE(term::drawDialog(s, {&d, data, nullptr, firm}));
  const int x = (80 - 53) / 2, y = (23 - 12) / 2;  // centred above the key line
  EXPECT_EQ(s.rowText(y), std::string(x, ' ') + "╔══════════════ Podaj dane wejściowe ═══════════════╗");
  EXPECT_EQ(cells(s, x + 2, y + 2, 26), "F2 Okres od 20160101      ");
  EXPECT_EQ(attrs(s, x + 14, y + 2, 14), std::string(13, 'f') + "d");
  EXPECT_EQ(cells(s, x + 23, y + 5, 6), "Łódź  ");
  EXPECT_EQ(cells(s, x + 29, y + 9, 8), "ZAKL    ");
  EXPECT_EQ(attrs(s, x + 29, y + 9, 8), std::string(8, 'F')) << "the selected field";
  EXPECT_EQ(s.cursor.x, x + 33);
  EXPECT_EQ(s.cursor.y, y + 9);
  EXPECT_EQ(cells(s, x + 29, y + 10, 8), "xxxxx   ");
  // The static text longer than its control stops at the control's width,
  // by the rule the runner's pictures draw it with.
  const td::Control& longText = d.controls[controlIndex(d, td::kStaticText, 2, 4)];
  ASSERT_LT(longText.width, term::fromMazovia(longText.text).size());
  EXPECT_EQ(cells(s, x + 2, y + 4, 38), "Wyselekcjonuj dokumenty zawierające   ");
  const std::u32string pictureRow = term::fromUtf8(pictureRows(td::picture(d, data, nullptr))[4]);
  EXPECT_EQ(term::toUtf8(pictureRow.substr(2, 38)), cells(s, x + 2, y + 4, 38));
  EXPECT_EQ(s.rowText(23).find("F12 OK") != std::string::npos, true) << "the key line";
}

TEST(DialogScreen, SelectionListLaysOutItsColumnsAndMarks) {
  const td::Dialog d = realDialog(resources::kSelectionDialogId);
  td::ListState list;
  list.count = 12;
  list.top = 1;
  list.current = 2;
  for (int row = 1; row < 10; ++row)
    list.rows.push_back(std::string(1, row == 2 ? '\xAF' : '\xAE') + "\rFV " + std::to_string(row) + "/2016\r" +
                        "Kawiarnia  Pod Łabędziem i Synowie Spółka"_mz + "\r" + std::to_string(row * 100) +
                        ".50\r2016-04-1" + std::to_string(row));
  Screen s(78, 18);
  ASSERT_TRUE(term::drawDialog(s, {&d, nullptr, &list, controlIndex(d, td::kList, 2, 4)}));
  // Header: mark column 5, number 17, contractor the rest (25), amount 15
  // to the right, date 12; one blank between columns.
  EXPECT_EQ(s.rowText(3), "║      Numer dok.       Kontrahent               Wartość brutto Data wyst.   ║");
  EXPECT_EQ(s.rowText(4), "║ «    FV 1/2016        Kawiarnia  Pod Łabędziem         100.50 2016-04-11  ↑║");
  EXPECT_EQ(s.rowText(5), "║>»    FV 2/2016        Kawiarnia  Pod Łabędziem         200.50 2016-04-12   ║");
  EXPECT_EQ(s.rowText(12), "║ «    FV 9/2016        Kawiarnia  Pod Łabędziem         900.50 2016-04-19  ↓║");
  EXPECT_EQ(attrs(s, 2, 5, 74), std::string(74, 'c')) << "the current row";
  EXPECT_EQ(attrs(s, 2, 4, 74), std::string(74, 'd'));
  EXPECT_EQ(s.cursor.x, -1) << "no typing cursor in a list";
}

TEST(Screens, TooSmallForWhatTheyShowSayItInstead) {
  const td::Dialog options = realDialog(resources::kOptionsDialogId);
  const td::RunView view{&options, nullptr, nullptr, std::nullopt};
  term::RegisterScreen reg;
  term::MessageBox box{"Uwaga", {std::string(70, 'a')}, "press a key", false};
  struct Case {
    const char* what;
    int w, h;
    bool fits;
  };
  auto check = [](const Case& c, bool fits, const Screen& s, const char* needs) {
    SCOPED_TRACE(testing::Message() << c.what << " on " << c.w << "x" << c.h);
    EXPECT_EQ(fits, c.fits);
    EXPECT_EQ(s.text().find(needs) != std::string::npos, !c.fits) << s.text();
  };
  for (const Case& c : {Case{"dialog", 52, 24, false}, Case{"dialog", 80, 11, false}, Case{"dialog", 53, 12, true}}) {
    Screen s(c.w, c.h);
    check(c, term::drawDialog(s, view), s, "needs 53 x 12");
  }
  for (const Case& c :
       {Case{"register", 79, 24, false}, Case{"register", 80, 23, false}, Case{"register", 80, 24, true}}) {
    Screen s(c.w, c.h);
    check(c, term::drawRegister(s, reg), s, "needs at least 80 x 24");
  }
  for (const Case& c : {Case{"message", 73, 10, false}, Case{"message", 74, 4, false}, Case{"message", 74, 5, true}}) {
    Screen s(c.w, c.h);
    check(c, term::drawMessage(s, box), s, "needs 74 x 5");
  }
}

TEST(RegisterScreen, ShowsEachRegistersNumberAmountAndDate) {
  const talmor::reg::FixtureResult f = talmor::reg::loadFixture(R"({ "registers": [
    { "number": 811, "documents": [
      { "vNumber": "FV 7/2016", "dNumber": "D 7", "contractorName": "Kawiarnia  Pod Łabędziem",
        "issueDate": "20160414", "grossValue": 30.85 },
      { "vNumber": "FV 2/2016", "dNumber": "D 2", "contractorName": "Opakowania",
        "issueDate": { "hex": "323031362D30322D32" }, "grossValue": -61.5 } ] } ] })");
  ASSERT_TRUE(f.ok()) << f.error;
  const auto rows811 = term::registerRows(&f.registers[0], 811);
  const auto rows805 = term::registerRows(&f.registers[0], 805);
  ASSERT_EQ(rows811.size(), 2u);
  EXPECT_EQ(rows811[0].number, "FV 7/2016");
  EXPECT_EQ(rows805[0].number, "D 7");
  EXPECT_EQ(rows811[1].gross, "-61.50");
  EXPECT_EQ(rows811[1].date, "2016-02-2") << "a malformed date as the record holds it";
  EXPECT_TRUE(term::registerRows(nullptr, 805).empty());

  term::RegisterScreen reg;
  reg.reg = 811;
  reg.rows = rows811;
  reg.current = 1;
  reg.status = "status";
  reg.keys = "keys";
  Screen s(80, 24);
  ASSERT_TRUE(term::drawRegister(s, reg));
  EXPECT_EQ(s.rowText(0), " Sales register 811: 2 documents");
  EXPECT_EQ(s.rowText(1), "  Number           Contractor                           Gross value Issue date");
  EXPECT_EQ(s.rowText(2), "  FV 7/2016        Kawiarnia  Pod Łabędziem                   30.85 2016-04-14");
  EXPECT_EQ(s.rowText(3), "> FV 2/2016        Opakowania                                -61.50 2016-02-2");
  EXPECT_EQ(s.at(40, 3).attr, Attr::Current);
  EXPECT_EQ(s.rowText(22), " status");
  EXPECT_EQ(s.rowText(23), " keys");
}

// The status line after the start, in a UTF-8 locale and in one without the
// Polish letters: each text whole on the smallest screen's status line, and
// the warning saying what the user sees.
TEST(RegisterScreen, StartStatusFitsTheSmallestScreen) {
  using term::StartOutcome;
  const struct {
    StartOutcome outcome;
    bool polish;
    const char* says;
  } cases[] = {{StartOutcome::Started, true, "The plug-in is started"},
               {StartOutcome::Refused, true, "refused this host"},
               {StartOutcome::NotStarted, true, "did not start"},
               {StartOutcome::Started, false, "Polish letters show as plain letters, frames as + - |"},
               {StartOutcome::Refused, false, "refused this host"},
               {StartOutcome::NotStarted, false, "did not start"}};
  for (const auto& c : cases) {
    const std::string status = term::startStatus(c.outcome, c.polish);
    EXPECT_NE(status.find(c.says), std::string::npos) << status;
    EXPECT_EQ(status.find("Polish letters") != std::string::npos, !c.polish) << status;
    term::RegisterScreen reg;
    reg.status = status;
    Screen s(term::kRegisterMinWidth, term::kRegisterMinHeight);
    ASSERT_TRUE(term::drawRegister(s, reg));
    EXPECT_EQ(s.rowText(term::kRegisterMinHeight - 2), " " + status) << "cut on the status line";
  }
}

TEST(RegisterScreen, CurrentRowStaysOnTheScreen) {
  term::RegisterScreen reg;
  reg.rows.resize(50);
  using M = term::RegisterScreen::Move;
  struct Case {
    std::vector<M> moves;
    int current, top;
  };
  // 24 rows high: 20 rows of documents.
  const Case cases[] = {
      {{M::Up}, 0, 0},           {{M::PageDown}, 20, 1}, {{M::End}, 49, 30}, {{M::End, M::Down, M::PageUp}, 29, 29},
      {{M::End, M::Home}, 0, 0},
  };
  for (const Case& c : cases) {
    reg.current = reg.top = 0;
    for (M m : c.moves) reg.move(m, 24);
    EXPECT_EQ(reg.current, c.current);
    EXPECT_EQ(reg.top, c.top);
  }
  reg.rows.clear();
  reg.move(M::End, 24);
  EXPECT_EQ(reg.current, 0);
}

TEST(MessageBox, CaptionTextLaidOutAndTheKeys) {
  const talmor::Message stop{0, "ShowMessageF", "STOP!!!",
                             "\x01tp10\x01"
                             "A\t12\n\x02Koniec\x01",
                             host::kStopMessageFlags};
  const term::MessageBox box = term::boxOf(stop);
  EXPECT_TRUE(box.stop);
  Screen s(30, 8);
  ASSERT_TRUE(term::drawMessage(s, box));
  // Caption and keys take 11 cells + 2 blanks; the box is 17 wide, 6 high.
  EXPECT_EQ(s.rowText(1), "      ┌─── STOP!!! ───┐");
  EXPECT_EQ(s.rowText(3), "      │ A       12    │");
  EXPECT_EQ(s.rowText(4), "      │ Koniec        │");
  EXPECT_EQ(s.rowText(6), "      └─ press a key ─┘");
  EXPECT_EQ(attrs(s, 6, 3, 17), std::string(17, 's'));

  const term::MessageBox notice = term::boxOf({0, "RunBuiltinDialog", "", "Zainstalowano", host::kInstallNoticeDialog});
  EXPECT_FALSE(notice.stop);
  EXPECT_NE(notice.keys.find("Enter"), std::string::npos);
  EXPECT_FALSE(term::boxOf({0, "ShowMessage", "Uwaga", "x", host::kPlainMessageFlags}).stop);
}

TEST(FileView, TheDeliveredFileAsItsReaderSeesItInUtf8) {
  const std::string good = "ZAKL:20160414:K-100:X7:" + std::string("Łódź"_mz) +
                           ":T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::";
  const std::string bytes = good + "\r\nB\r\n";
  const term::FileView v = term::viewOf("outbox/DOWODY.TXT", &bytes);
  ASSERT_EQ(v.lines.size(), 6u);  // header, rule, two rows, the fault, the summary
  EXPECT_NE(v.lines[0].find("│name│"), std::string::npos) << "the fields' headings";
  EXPECT_NE(v.lines[2].find("│Łódź│"), std::string::npos) << "the name in its own column, in UTF-8";
  EXPECT_EQ(v.lines[3], "  2!│1 field: B") << "a broken line shown as it is";
  EXPECT_EQ(v.lines[4], "line 2: has 0 colons, not 17; its fields are not checked");
  EXPECT_EQ(v.lines[5], "outbox/DOWODY.TXT: 2 lines, 1 fault in 1 line");
  EXPECT_NE(v.title.find("2 lines"), std::string::npos);
  EXPECT_TRUE(term::viewOf("outbox/DOWODY.TXT", nullptr).lines.empty());
}

// F5 reads the file from the disk through the streaming reader: a regular
// file only, not through a link, and of a long one a bounded part of the
// table, while the summary counts the whole file. Anything else at the name
// is refused for the status line, at once (a FIFO without a writer too).
TEST(FileView, F5ReadsARegularFileOnlyAndKeepsABoundedPart) {
  namespace fs = std::filesystem;
  // Relative names: a link's target is a path from the link's folder.
  const fs::path previous = fs::current_path();
  const fs::path work = previous / "file-view-test";
  fs::remove_all(work);
  fs::create_directories(work / "a-folder");
  fs::current_path(work);
  const std::string line = "ZAKL:20160414:K-100:X7:Kawa:T:12.34::B2:2.500:ZW:FV 7/2016:+:V:01:2::\r\n";
  const auto put = [](const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; };
  put("two.txt", line + line);
  std::string many;
  for (std::size_t i = 0; i < term::kShownRows + 7; ++i) many += line;
  put("many.txt", many);

  const term::FileRead two = term::readFileView(std::string("two.txt"));
  EXPECT_EQ(two.refused, "");
  std::string both = line + line;
  EXPECT_EQ(two.view.lines, term::viewOf(std::string("two.txt"), &both).lines) << "as the bytes in memory give";
  EXPECT_NE(two.view.title.find(std::to_string(both.size()) + " bytes, 2 lines"), std::string::npos) << two.view.title;

  const term::FileRead long_ = term::readFileView(std::string("many.txt"));
  EXPECT_EQ(long_.refused, "");
  // The header, its rule, the rows kept, the line of the rest, the summary.
  ASSERT_EQ(long_.view.lines.size(), term::kShownRows + 4);
  EXPECT_EQ(long_.view.lines[term::kShownRows + 2], "(7 more lines of the file are not shown here)");
  EXPECT_EQ(long_.view.lines.back(),
            std::string("many.txt") + ": " + std::to_string(term::kShownRows + 7) + " lines, no faults");

  EXPECT_TRUE(term::readFileView(std::string("none.txt")).view.lines.empty()) << "nothing delivered yet";
  EXPECT_EQ(term::readFileView(std::string("none.txt")).refused, "");

  struct Case {
    std::string path;
    bool toFolder;  // for the link rows
    const char* says;
  };
  std::vector<Case> refused = {{"a-folder", true, " is a folder, not a regular file: not shown."}};
  if (test_links::makeSymlink("a-folder", "folder-link", true))
    refused.push_back({"folder-link", true, " is a link, not a regular file: not shown."});
  if (test_links::makeSymlink("two.txt", "file-link", false) && test_links::linksAreSeen(false))
    refused.push_back({"file-link", false, " is a link, not a regular file: not shown."});
#if !defined(_WIN32)
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  refused.push_back({"fifo", false, " is a device, a FIFO or a socket, not a regular file: not shown."});
  refused.push_back({"/dev/zero", false, " is a device, a FIFO or a socket, not a regular file: not shown."});
  ASSERT_TRUE(test_links::makeSymlink("/dev/zero", "zero-link", false));
  refused.push_back({"zero-link", false, " is a link, not a regular file: not shown."});
#endif
  for (const Case& c : refused) {
    SCOPED_TRACE(c.path);
    const term::FileRead r = term::readFileView(c.path);
    EXPECT_EQ(r.refused, "F5: " + c.path + c.says);
    EXPECT_TRUE(r.view.lines.empty());
  }
  for (const char* link : {"folder-link", "file-link", "zero-link"}) test_links::removeLink(link);
  fs::current_path(previous);
  fs::remove_all(work);
}

TEST(Keys, WhatTheyMeanInADialog) {
  const td::Dialog options = realDialog(resources::kOptionsDialogId);
  const td::Dialog selection = realDialog(resources::kSelectionDialogId);
  const td::RunView inField{&options, nullptr, nullptr, std::size_t{1}};
  const td::RunView inList{&selection, nullptr, nullptr, controlIndex(selection, td::kList, 2, 4)};
  struct Case {
    Key key;
    const td::RunView* view;
    std::optional<td::Step> step;
  };
  using N = Key::Name;
  const Case cases[] = {
      {Key::named(N::F9), &inList, td::Step::key("Ctrl-INS")},
      {Key::named(N::CtrlIns), &inList, td::Step::key("Ctrl-INS")},
      {Key::character(U'*'), &inList, td::Step::key("Ctrl-INS")},
      {Key::character(U'*'), &inField, td::Step::type("*")},
      {Key::character(U'ł'), &inField, td::Step::type("ł")},
      {Key::named(N::Ins), &inList, td::Step::key("INS")},
      {Key::named(N::Tab), &inField, td::Step::key("Tab")},
      {Key::named(N::Backspace), &inField, td::Step::erase()},
      {Key::named(N::PageDown), &inList, td::Step::key("PgDn")},
      {Key::named(N::F12), &inField, td::Step::key("F12")},
      {Key::named(N::F1), &inField, std::nullopt},
      {Key::named(N::Resize), &inField, std::nullopt},
      {Key::character(U'\x7F'), &inField, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(c.key.name) << " char "
                                    << static_cast<std::uint32_t>(c.key.ch));
    const auto step = term::dialogStep(c.key, *c.view);
    ASSERT_EQ(step.has_value(), c.step.has_value());
    if (!step) continue;
    EXPECT_EQ(step->kind, c.step->kind);
    EXPECT_EQ(step->text, c.step->text);
  }
  for (N n : {N::F1, N::Alt1, N::Ctrl1}) EXPECT_TRUE(Key::named(n).isCtrl1());
  EXPECT_FALSE(Key::character(U'1').isCtrl1());
}

// A runner's script names the keys a user presses here, and each means the
// same step.
TEST(Keys, AScriptTakesTheTerminalsKeys) {
  const td::Dialog options = realDialog(resources::kOptionsDialogId);
  const td::RunView inField{&options, nullptr, nullptr, std::size_t{1}};
  using N = Key::Name;
  const std::pair<N, const char*> keys[] = {
      {N::F2, "F2"},
      {N::F3, "F3"},
      {N::F4, "F4"},
      {N::F5, "F5"},
      {N::F6, "F6"},
      {N::F7, "F7"},
      {N::F8, "F8"},
      {N::F9, "F9"},
      {N::F12, "F12"},
      {N::Esc, "Esc"},
      {N::Enter, "Enter"},
      {N::Tab, "Tab"},
      {N::Backspace, "Backspace"},
      {N::Ins, "INS"},
      {N::CtrlIns, "Ctrl-INS"},
      {N::Up, "Up"},
      {N::Down, "Down"},
      {N::PageUp, "PgUp"},
      {N::PageDown, "PgDn"},
      {N::Home, "Home"},
      {N::End, "End"},
  };
  for (const auto& [name, word] : keys) {
    SCOPED_TRACE(word);
    const auto step = term::dialogStep(Key::named(name), inField);
    ASSERT_TRUE(step.has_value());
    td::Script script;
    std::string error;
    ASSERT_TRUE(talmor::parseScript(word, script, error)) << error;
    ASSERT_EQ(script.steps.size(), 1u);
    EXPECT_EQ(script.steps[0].kind, step->kind);
    EXPECT_EQ(script.steps[0].text, step->text);
  }
}

TEST(Options, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--register", "811", "--tspr-size", "none", "--tspr-dok-size", "300", "--api-version", "0x71"}, true},
      {{"--register", "806"}, false},
      {{"--tspr-size", "40000"}, false},
      {{"--fixture"}, false},
      {{"--colour"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"merdal-terminal"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    term::Options o;
    std::string error;
    EXPECT_EQ(term::parseArguments(static_cast<int>(argv.size()), argv.data(), o, error), c.ok) << c.args[0];
    EXPECT_EQ(error.empty(), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(o.reg, 811);
      EXPECT_FALSE(o.documentRecordSize);
      EXPECT_EQ(o.itemRecordSize, 300);
      EXPECT_EQ(o.apiVersion, 0x71);
    }
  }
}

// A terminal that takes its keys from a list (a size in the list is a resize
// to it) and keeps every screen it was shown.
struct FakeTerminal : term::Terminal {
  struct Input {
    Key key;
    int w = 0, h = 0;  // a resize when set
  };
  int w = 80, h = 24;
  std::deque<Input> input;
  std::vector<std::string> shown;
  int reads = 0;

  int width() const override { return w; }
  int height() const override { return h; }
  void show(const Screen& s) override { shown.push_back(s.text()); }
  Key read() override {
    ++reads;
    if (input.empty()) return Key::named(Key::Name::Closed);
    const Input i = input.front();
    input.pop_front();
    if (i.w == 0) return i.key;
    w = i.w;
    h = i.h;
    return Key::named(Key::Name::Resize);
  }
  void keys(std::initializer_list<Key> ks) {
    for (const Key& k : ks) input.push_back({k});
  }
  void type(std::u32string_view text) {
    for (char32_t c : text) input.push_back({Key::character(c)});
  }
};

class UiDialogs : public ::testing::Test {
 protected:
  td::RunResult runOptions() {
    std::memset(data_, 0, sizeof data_);
    term::Ui ui(terminal_);
    return ui.runDialog(options_, data_, nullptr);
  }
  std::string field(const resources::DataField& f) const { return std::string(text::inRoom(data_ + f.offset, f.room)); }

  FakeTerminal terminal_;
  td::Dialog options_ = realDialog(resources::kOptionsDialogId);
  unsigned char data_[resources::options_data::kSize] = {};
};

TEST_F(UiDialogs, KeysEditTheFieldsWithinTheirLength) {
  terminal_.keys({Key::named(Key::Name::F7)});
  terminal_.type(U"ZAKLXY");
  terminal_.keys({Key::named(Key::Name::Backspace), Key::named(Key::Name::F2)});
  terminal_.type(U"2016");
  terminal_.keys({Key::named(Key::Name::F12)});
  terminal_.type(U"0229");
  terminal_.keys({Key::named(Key::Name::F12)});
  const td::RunResult r = runOptions();
  EXPECT_EQ(r.code, td::kAccepted);
  EXPECT_EQ(field(resources::options_data::kFirmAbbreviation), "ZAKL");
  EXPECT_EQ(field(resources::options_data::kDateFrom), "20160229");
  EXPECT_NE(terminal_.shown.back().find("ZAKL"), std::string::npos) << "redrawn before each key";
  EXPECT_EQ(r.refused.size(), 2u);
}

// What the dialog refuses is said on the status line, above the key line,
// until the next key is taken.
TEST_F(UiDialogs, TheStatusLineSaysWhatWasRefused) {
  terminal_.keys({Key::named(Key::Name::F7)});
  terminal_.type(U"ZAKŁADY€");
  terminal_.keys({Key::named(Key::Name::F2)});
  terminal_.type(U"2016-");
  terminal_.keys({Key::named(Key::Name::F12), Key::named(Key::Name::Esc)});
  runOptions();
  const auto statusRow = [](const std::string& screen) {
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows.size() >= 2 ? rows[rows.size() - 2] : std::string();
  };
  // Each screen is drawn before a key is read: screen k shows what the
  // k-th key (from 1) left.
  ASSERT_EQ(terminal_.shown.size(), 17u);
  EXPECT_EQ(statusRow(terminal_.shown[6]).find("refused"), std::string::npos) << terminal_.shown[6];
  EXPECT_NE(
      statusRow(terminal_.shown[7]).find("typing into \"F7 Skrót Twojej firmy:\": 'D' past the field's 5 characters"),
      std::string::npos)
      << terminal_.shown[7];
  EXPECT_NE(statusRow(terminal_.shown[9]).find("'€' not in the host's code page (Mazovia)"), std::string::npos)
      << terminal_.shown[9];
  EXPECT_TRUE(statusRow(terminal_.shown[10]).find_first_not_of(' ') == std::string::npos)
      << "a key taken clears it: " << terminal_.shown[10];
  EXPECT_NE(statusRow(terminal_.shown[15]).find("'-' cannot make a date (YYYYMMDD)"), std::string::npos)
      << terminal_.shown[15];
  EXPECT_NE(statusRow(terminal_.shown[16]).find("OK refused: \"F2 Okres od\" holds '2016', not a date"),
            std::string::npos)
      << terminal_.shown[16];
  EXPECT_EQ(field(resources::options_data::kFirmAbbreviation), "ZAKŁA"_mz);
}

TEST_F(UiDialogs, EscCancelsAndEndOfInputClosesAsEsc) {
  terminal_.keys({Key::named(Key::Name::Esc), Key::named(Key::Name::F12)});
  td::RunResult r = runOptions();
  EXPECT_EQ(r.code, td::kCancelled);
  EXPECT_FALSE(r.scriptRanOut);
  EXPECT_EQ(terminal_.input.size(), 1u) << "the dialog closed on Esc";

  terminal_.input.clear();
  r = runOptions();
  EXPECT_EQ(r.code, td::kCancelled);
  EXPECT_TRUE(r.scriptRanOut);
}

// Keys pressed while the dialog cannot be seen do nothing; a resize that
// makes room redraws it and the keys work again.
TEST_F(UiDialogs, KeysWaitWhileTheTerminalIsTooSmall) {
  terminal_.w = 40;
  terminal_.h = 10;
  terminal_.keys({Key::named(Key::Name::F7), Key::character(U'A'), Key::named(Key::Name::F12)});
  terminal_.input.push_back({Key{}, 80, 24});
  // From the first field two Tabs reach the name filter; from F7's, the date.
  terminal_.keys(
      {Key::named(Key::Name::Tab), Key::named(Key::Name::Tab), Key::character(U'B'), Key::named(Key::Name::F12)});
  const td::RunResult r = runOptions();
  EXPECT_EQ(r.code, td::kAccepted);
  EXPECT_EQ(field(resources::options_data::kNameFilter), "B") << "F7 and A were dropped";
  EXPECT_EQ(field(resources::options_data::kFirmAbbreviation), "");
  ASSERT_GE(terminal_.shown.size(), 2u);
  EXPECT_NE(terminal_.shown.front().find("53 x 12"), std::string::npos) << terminal_.shown.front();
  EXPECT_NE(terminal_.shown.back().find("Podaj dane wej"), std::string::npos);
}

TEST(UiMessages, WaitForAKeyAndTheNoticeLeavesItsFlagOnEnter) {
  struct Case {
    talmor::Message message;
    std::vector<Key> keys;
    int reads;
    bool acknowledged;
  };
  using N = Key::Name;
  const talmor::Message notice{0, "RunBuiltinDialog", "", "Zainstalowano", host::kInstallNoticeDialog};
  const talmor::Message saved{0, "ShowMessage", "Uwaga", "Dokument zosta\x92 zapisany", host::kPlainMessageFlags};
  const Case cases[] = {
      {notice, {Key::character(U'x'), Key::named(N::Enter)}, 2, true},
      {notice, {Key::named(N::F12), Key::named(N::Esc), Key::named(N::Enter)}, 2, false},
      {saved, {Key::character(U'x'), Key::named(N::Enter)}, 1, false},
      {saved, {}, 1, false},
  };
  for (const Case& c : cases) {
    talmor::builtinDialogAnswers().clear();
    FakeTerminal t;
    for (const Key& k : c.keys) t.input.push_back({k});
    term::Ui ui(t);
    ui.showMessage(c.message);
    EXPECT_EQ(t.reads, c.reads) << c.message.text;
    ASSERT_EQ(talmor::builtinDialogAnswers().size(), c.acknowledged ? 1u : 0u);
    if (c.acknowledged) {
      EXPECT_EQ(talmor::builtinDialogAnswers().front(), 1);
    }
    ASSERT_FALSE(t.shown.empty());
    EXPECT_NE(t.shown.front().find(term::toUtf8(term::fromMazovia(c.message.text))), std::string::npos);
  }
}

}  // namespace

namespace {

// The platform's box waits for one of its answers' keys; the end of the
// input answers Abort, as no answer was given.
TEST(UiMessages, TheMissingEntryBoxAsksAbortRetryOrIgnore) {
  struct Case {
    std::vector<Key> keys;
    int answer;
    bool defaulted;
    int reads;
  };
  using N = Key::Name;
  const Case cases[] = {
      {{Key::character(U'x'), Key::named(N::Enter), Key::named(N::Esc), Key::character(U'r')},
       harness::kBoxRetry,
       false,
       4},
      {{Key::character(U'I')}, harness::kBoxIgnore, false, 1},
      {{Key::named(N::F12), Key::character(U'a')}, harness::kBoxAbort, false, 2},
      {{}, harness::kBoxAbort, true, 1},
  };
  harness::EntryBox entry;
  entry.caption = "POWAŻNY BŁĄD WTYCZKI";
  entry.text = "W module  merdal.dll \nbrak wpisu  52541 \n\nKonieczna jest aktualizacja programu!";
  for (const Case& c : cases) {
    FakeTerminal t;
    for (const Key& k : c.keys) t.input.push_back({k});
    term::Ui ui(t);
    const harness::BoxAnswer a = ui.askEntryBox(entry);
    EXPECT_EQ(a.answer, c.answer);
    EXPECT_EQ(a.defaulted, c.defaulted);
    EXPECT_EQ(t.reads, c.reads);
    ASSERT_FALSE(t.shown.empty());
    const std::string& shown = t.shown.front();
    for (const char* part : {"POWAŻNY BŁĄD WTYCZKI", "brak wpisu  52541", "A: Abort   R: Retry   I: Ignore"})
      EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  }
}

}  // namespace

namespace {

// Every outcome of a command on the status line of the smallest screen,
// whole: a reason the system gives cut before anything else, "handed on"
// left out before what became of the file.
TEST(RegisterScreen, CommandStatusFitsTheSmallestScreen) {
  using Outcome = talmor::DeliveryAttempt::Outcome;
  const auto attempt = [](Outcome o, std::string reason = {}) {
    talmor::DeliveryAttempt a;
    a.name = "DOWODY.TXT";
    a.outcome = o;
    a.reason = std::move(reason);
    return a;
  };
  const talmor::DeliveryAttempt taken = attempt(Outcome::Taken), refused = attempt(Outcome::Refused);
  const talmor::DeliveryAttempt unreadable = attempt(Outcome::FileUnreadable, "Permission denied");
  const talmor::DeliveryAttempt full = attempt(
      Outcome::OutboxFailed, "No space left on device, and a longer reason than any system gives here");
  struct Case {
    term::CommandOutcome outcome;
    const char* status;
  };
  const auto made = [](const talmor::DeliveryAttempt* d, bool left = false, bool cancelled = false) {
    term::CommandOutcome c;
    c.reg = 805;
    c.delivery = d;
    c.left = left;
    c.cancelled = cancelled;
    return c;
  };
  term::CommandOutcome notHanded = made(nullptr);
  notHanded.handedOn = false;
  notHanded.result = -2147483647 - 1;
  term::CommandOutcome notLoaded = made(nullptr);
  notLoaded.reg = 811;
  notLoaded.running = false;
  term::CommandOutcome unmarked = made(&taken);
  unmarked.note = "cannot list outbox/DOWODY.TXT in the host's folder's mark: Read-only file system";
  const Case cases[] = {
      {made(&taken), "Ctrl+1 in 805: DOWODY.TXT delivered (F5 shows it); handed on, result 0"},
      {made(nullptr, false, true), "Ctrl+1 in 805: cancelled, nothing sent; handed on, result 0"},
      {made(nullptr), "Ctrl+1 in 805: nothing sent; handed on, result 0"},
      {made(&refused, true), "Ctrl+1 in 805: delivery refused, DOWODY.TXT left in the folder (F5 shows it)"},
      {made(&refused), "Ctrl+1 in 805: delivery refused; handed on, result 0"},
      {made(&unreadable, true), "Ctrl+1 in 805: DOWODY.TXT not delivered (Permission denied), left (F5 shows it)"},
      {made(&unreadable), "Ctrl+1 in 805: DOWODY.TXT not delivered (Permission denied)"},
      {made(&full, true), "Ctrl+1 in 805: DOWODY.TXT not delivered (outbox/: No sp...), left (F5 shows it)"},
      {made(&full), "Ctrl+1 in 805: DOWODY.TXT not delivered (outbox/: No space left on device, ...)"},
      {notHanded, "Ctrl+1 in 805: NOT handed on to the host, result -2147483648; nothing sent"},
      {notLoaded, "Ctrl+1 in 811: the plug-in is not loaded; handed on, result 0"},
      {unmarked, "Ctrl+1 in 805: DOWODY.TXT delivered (F5 shows it); cannot list outbox/DOWODY..."},
  };
  for (const Case& c : cases) {
    const std::string status = term::commandStatus(c.outcome);
    EXPECT_EQ(status, c.status);
    term::RegisterScreen reg;
    reg.status = status;
    Screen s(term::kRegisterMinWidth, term::kRegisterMinHeight);
    ASSERT_TRUE(term::drawRegister(s, reg));
    EXPECT_EQ(s.rowText(term::kRegisterMinHeight - 2), " " + status) << "cut on the status line";
  }
}

// Without the Polish letters in the locale each cell still shows one
// character: the letter's plain form, a frame in ASCII lines.
TEST(Screens, PlainFormsKeepOneCellForEachCharacter) {
  const std::u32string shown = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ«»─│┌┐└┘═║╔╗╚╝Ω az09";
  std::u32string plain;
  for (const char32_t c : shown) plain += term::plainForm(c);
  EXPECT_EQ(term::toUtf8(plain), "acelnoszzACELNOSZZ<>-|++++-|++++? az09");
  // Every letter of the host's code page has one.
  for (const mazovia::Letter& l : mazovia::kLetters) EXPECT_NE(term::plainForm(l.code), U'?') << l.mazovia;
}

}  // namespace
