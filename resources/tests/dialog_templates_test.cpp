// Reads DialogTemplateBlock back the way the host does: dialog records by their
// body lengths, controls by their type (input fields by their header length),
// texts up to their zero byte, and never past the record that holds them.
#include "resources/dialog_templates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_values.h"
#include "support/le_bytes.h"
#include "support/mazovia.h"

namespace {

using namespace std::string_view_literals;
using resources::DialogTemplateBlock;
using resources::kDialogTemplateBlockSize;

constexpr std::uint16_t kButton = 0, kLabel = 3, kStaticText = 4, kInputField = 5, kList = 6, kFrame = 7;

// The 20-byte header of dialogs and controls.
struct Head {
  std::uint16_t type, id, flags, key, x, y, width, height;
  std::uint32_t extra;
};

struct InputFieldSpec {
  bool leadingBytesZero;
  std::uint16_t maxLength, options, kind, secondLength, lastWord;
};

struct Control {
  std::size_t at;  // from the start of its dialog record
  std::size_t length;
  std::uint16_t type;
  std::uint16_t headerLength;  // input fields only
  Head head;
  InputFieldSpec field;  // input fields only
  std::string text;
};

struct Dialog {
  std::size_t at;  // from the start of the block
  std::size_t length;
  std::uint16_t bodyLength, controlCount;
  Head head;
  std::string title;
  std::vector<Control> controls;
};

struct Block {
  std::uint32_t totalLength;
  std::size_t end;  // where the walk of the dialog records stopped
  std::vector<Dialog> dialogs;
};

// Every read names the end of the record it belongs to; reaching past it is a
// fault of the block, reported instead of read through.
class Reader {
 public:
  Reader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  std::uint16_t u16(std::size_t at, std::size_t end) const {
    return check(at, 2, end), le::read<std::uint16_t>(bytes_, at);
  }
  std::uint32_t u32(std::size_t at, std::size_t end) const {
    return check(at, 4, end), le::read<std::uint32_t>(bytes_, at);
  }

  std::string text(std::size_t at, std::size_t end) const {
    std::string t;
    for (;; ++at) {
      check(at, 1, end);
      if (bytes_[at] == 0) return t;
      t += static_cast<char>(bytes_[at]);
    }
  }

  Head head(std::size_t at, std::size_t end) const {
    return {u16(at, end),      u16(at + 2, end),  u16(at + 4, end),  u16(at + 6, end), u16(at + 8, end),
            u16(at + 10, end), u16(at + 12, end), u16(at + 14, end), u32(at + 16, end)};
  }

 private:
  void check(std::size_t at, std::size_t n, std::size_t end) const {
    if (end > size_ || at + n > end)
      throw std::runtime_error("read of " + std::to_string(n) + " bytes at " + std::to_string(at) +
                               " passes the end of its record at " + std::to_string(end));
  }

  const unsigned char* bytes_;
  std::size_t size_;
};

Control readControl(const Reader& r, std::size_t at, std::size_t end) {
  Control c{};
  c.type = r.u16(at, end);
  std::size_t textAt = at + 20;
  if (c.type == kInputField) {
    c.headerLength = r.u16(at + 2, end);
    c.head = r.head(at + 4, end);
    const std::size_t s = at + 24;
    bool zero = true;
    for (std::size_t i = 0; i < 8; i += 2) zero = zero && r.u16(s + i, end) == 0;
    c.field = {zero, r.u16(s + 8, end), r.u16(s + 10, end), r.u16(s + 12, end), r.u16(s + 14, end), r.u16(s + 16, end)};
    textAt = at + 4 + c.headerLength;
  } else {
    c.head = r.head(at, end);
  }
  c.text = r.text(textAt, end);
  c.length = textAt + c.text.size() + 1 - at;
  return c;
}

Dialog readDialog(const Reader& r, std::size_t at, std::size_t blockEnd) {
  Dialog d{};
  d.at = at;
  d.bodyLength = r.u16(at, blockEnd);
  d.length = d.bodyLength + 4u;
  const std::size_t end = at + d.length;
  d.controlCount = r.u16(at + 2, end);
  d.head = r.head(at + 4, end);
  d.title = r.text(at + 24, end);
  for (std::size_t p = at + 24 + d.title.size() + 1; p < end;) {
    Control c = readControl(r, p, end);
    c.at = p - at;
    p += c.length;
    d.controls.push_back(std::move(c));
  }
  return d;
}

Block readBlock(const unsigned char* bytes, std::size_t size) {
  const Reader r(bytes, size);
  Block b{};
  b.totalLength = r.u32(0, size);
  const std::size_t end = 4 + std::size_t{b.totalLength};
  std::size_t p = 4;
  while (p < end) {
    b.dialogs.push_back(readDialog(r, p, end));
    p += b.dialogs.back().length;
  }
  b.end = p;
  return b;
}

const Block& block() {
  static const Block b = readBlock(DialogTemplateBlock, sizeof DialogTemplateBlock);
  return b;
}

const Dialog& dialog(std::uint16_t id) {
  for (const Dialog& d : block().dialogs)
    if (d.head.id == id) return d;
  throw std::runtime_error("no dialog " + std::to_string(id));
}

std::string hex(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) std::snprintf(b, sizeof b, "%02X ", c), out += b;
  return out;
}

// The key name of a label (0x02 name 0x01) or a button (0x05 name 0x01).
std::string keyName(const Control& c) {
  const char open = c.type == kLabel ? '\x02' : '\x05';
  const auto close = c.text.find('\x01');
  if (c.text.empty() || c.text[0] != open || close == std::string::npos) return {};
  return c.text.substr(1, close - 1);
}

std::uint16_t keyCode(std::string_view name) {
  static const std::pair<std::string_view, std::uint16_t> kKeys[] = {
      {"F2", 0x3C00}, {"F3", 0x3D00}, {"F4", 0x3E00},  {"F5", 0x3F00},  {"F6", 0x4000},
      {"F7", 0x4100}, {"F8", 0x4200}, {"F12", 0x5500}, {"INS", 0x5200}, {"Ctrl-INS", 0x0400},
  };
  for (const auto& [n, code] : kKeys)
    if (n == name) return code;
  return 0;
}

TEST(DialogTemplateBlock, LeadingWordCountsTheDialogRecordsToTheLastByte) {
  EXPECT_EQ(sizeof DialogTemplateBlock, 1123u);
  EXPECT_EQ(kDialogTemplateBlockSize, 1123u);
  EXPECT_EQ(block().totalLength, 1119u);
  EXPECT_EQ(block().end, 1123u);
  ASSERT_EQ(block().dialogs.size(), 3u);
  EXPECT_EQ(block().dialogs[0].head.id, 1001);
  EXPECT_EQ(block().dialogs[1].head.id, 1002);
  EXPECT_EQ(block().dialogs[2].head.id, 1003);
}

TEST(DialogTemplateBlock, DialogsLieAtTheirOffsetsWithTheirControls) {
  struct At {
    std::size_t at;
    std::uint16_t type;
  };
  struct Case {
    std::uint16_t id;
    std::size_t at, length, bodyLength;
    std::uint16_t flags, width, height;
    std::string_view title;
    std::vector<At> controls;
  };
  const Case cases[] = {
      {resources::kProgressDialogId, 4, 124, 120, 0x4008, 48, 5, "Przetwarzanie"_mz, {{38, kFrame}, {59, kStaticText}}},
      {resources::kSelectionDialogId,
       128,
       285,
       281,
       0x0200,
       78,
       18,
       "Wybierz zamówienie"_mz,
       {{43, kStaticText}, {125, kLabel}, {160, kList}, {181, kButton}, {210, kButton}, {244, kButton}}},
      {resources::kOptionsDialogId,
       413,
       710,
       706,
       0x0000,
       53,
       12,
       "Podaj dane wejściowe"_mz,
       {{45, kLabel},
        {79, kInputField},
        {122, kLabel},
        {150, kInputField},
        {193, kStaticText},
        {252, kLabel},
        {292, kInputField},
        {335, kLabel},
        {375, kInputField},
        {418, kLabel},
        {458, kInputField},
        {501, kLabel},
        {546, kInputField},
        {589, kLabel},
        {638, kInputField},
        {681, kButton}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Dialog& d = dialog(c.id);
    EXPECT_EQ(d.at, c.at);
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.bodyLength, c.bodyLength);
    EXPECT_EQ(d.head.type, 0xFFFF) << "marker";
    EXPECT_EQ(d.head.flags, c.flags);
    EXPECT_EQ(d.head.key, 0);
    EXPECT_EQ(d.head.x, 0);
    EXPECT_EQ(d.head.y, 0);
    EXPECT_EQ(d.head.width, c.width);
    EXPECT_EQ(d.head.height, c.height);
    EXPECT_EQ(d.head.extra, 0u);
    EXPECT_EQ(d.title, c.title);
    EXPECT_EQ(d.controlCount, d.controls.size());
    ASSERT_EQ(d.controls.size(), c.controls.size());
    for (std::size_t i = 0; i < c.controls.size(); ++i) {
      EXPECT_EQ(d.controls.at(i).at, c.controls[i].at) << "control " << i + 1;
      EXPECT_EQ(d.controls.at(i).type, c.controls[i].type) << "control " << i + 1;
    }
  }
}

TEST(DialogTemplateBlock, ControlLengthsFollowFromTypeAndText) {
  for (const Dialog& d : block().dialogs)
    for (const Control& c : d.controls) {
      SCOPED_TRACE("dialog " + std::to_string(d.head.id) + ", control at " + std::to_string(c.at));
      if (c.type == kInputField) {
        EXPECT_EQ(c.length, 43u);
        EXPECT_EQ(c.headerLength, 38);
        EXPECT_EQ(c.head.type, kInputField) << "the header repeats the type";
        EXPECT_EQ(c.text, "");
      } else {
        EXPECT_EQ(c.length, c.text.size() + 21);
        EXPECT_EQ(c.head.type, c.type);
      }
    }
}

TEST(DialogTemplateBlock, EveryControlLiesInsideItsDialog) {
  for (const Dialog& d : block().dialogs)
    for (const Control& c : d.controls) {
      SCOPED_TRACE("dialog " + std::to_string(d.head.id) + ", control at " + std::to_string(c.at));
      EXPECT_GT(c.head.width, 0);
      EXPECT_GT(c.head.height, 0);
      EXPECT_LE(c.head.x + c.head.width, d.head.width);
      EXPECT_LE(c.head.y + c.head.height, d.head.height);
    }
}

TEST(DialogTemplateBlock, LabelsAndButtonsFitTheirControls) {
  for (const Dialog& d : block().dialogs)
    for (const Control& c : d.controls) {
      if (c.type != kLabel && c.type != kButton) continue;
      SCOPED_TRACE(mazovia::toUtf8(c.text));
      EXPECT_EQ(c.head.height, 1);
      EXPECT_LE(resources::textCells(c.text), c.head.width);
    }

  // Ten digits in each of the five attributes, filling its control exactly.
  const Control& sample = dialog(resources::kProgressDialogId).controls.at(1);
  EXPECT_EQ(sample.text.size(), 44u);
  EXPECT_EQ(resources::textCells(sample.text), 40u);
  EXPECT_EQ(sample.head.width, 40);
}

TEST(DialogTemplateBlock, KeyNamesInTextsMatchTheKeyCodes) {
  // Buttons work by their key; the labels of 1003 carry their key as id, the
  // label of 1002 in the key field.
  for (const Dialog& d : block().dialogs)
    for (const Control& c : d.controls) {
      if (c.type != kLabel && c.type != kButton) continue;
      SCOPED_TRACE(mazovia::toUtf8(c.text));
      const std::uint16_t code = keyCode(keyName(c));
      ASSERT_NE(code, 0) << "no known key name";
      if (c.type == kButton || d.head.id == resources::kSelectionDialogId) {
        EXPECT_EQ(c.head.key, code);
      } else {
        EXPECT_EQ(c.head.id, code);
        EXPECT_EQ(c.head.key, 0);
      }
    }
}

TEST(DialogTemplateBlock, OnlyTheOkButtonClosesWithAcceptance) {
  for (std::uint16_t id : {resources::kSelectionDialogId, resources::kOptionsDialogId}) {
    SCOPED_TRACE(id);
    std::vector<const Control*> ok;
    for (const Control& c : dialog(id).controls)
      if (c.head.id == host::kOkControlId) ok.push_back(&c);
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0]->type, kButton);
    EXPECT_EQ(ok[0]->text, "\x05"
                           "F12\x01 OK");
  }
}

TEST(SelectionDialog, ListAndItsButtons) {
  const Dialog& d = dialog(resources::kSelectionDialogId);
  const Control& columns = d.controls.at(0);
  const Control& list = d.controls.at(2);
  EXPECT_EQ(list.type, kList);
  EXPECT_EQ(list.head.id, host::kListControlId);
  EXPECT_EQ(list.head.flags, 0x8488);
  EXPECT_EQ(list.head.height, 9) << "nine rows at a time";
  // The column layout lies one row above the list and is as wide.
  EXPECT_EQ(columns.head.id, 0x5801);
  EXPECT_EQ(columns.head.y + 1, list.head.y);
  EXPECT_EQ(columns.head.x, list.head.x);
  EXPECT_EQ(columns.head.width, list.head.width);

  // The marking buttons reach the key handler with their code as id.
  const std::pair<std::size_t, std::uint16_t> marking[] = {{4, host::key::kIns}, {5, host::key::kCtrlIns}};
  for (const auto& [i, code] : marking) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.controls.at(i).type, kButton);
    EXPECT_EQ(d.controls.at(i).head.id, code);
    EXPECT_EQ(d.controls.at(i).head.key, code);
    EXPECT_EQ(d.controls.at(i).head.flags, 0x0100);
  }
}

TEST(OptionsDialog, InputFieldsInTemplateOrderGiveTheDataLayout) {
  struct Field {
    std::size_t offset, room;
    std::uint16_t kind, options;
  };
  const Field expected[] = {
      {0, 9, 2, 0x0208},   {9, 9, 2, 0x0208},  {18, 26, 0, 0x0008}, {44, 26, 0, 0x0008},
      {70, 26, 0, 0x0008}, {96, 6, 0, 0x0008}, {102, 6, 0, 0x0008},
  };
  std::vector<resources::DataField> layout;
  std::size_t offset = 0;
  for (const Control& c : dialog(resources::kOptionsDialogId).controls) {
    if (c.type != kInputField) continue;
    SCOPED_TRACE("field at " + std::to_string(c.at));
    layout.push_back({offset, c.field.maxLength + 1u});
    offset += c.field.maxLength + 1u;
    const std::size_t i = layout.size() - 1;
    ASSERT_LT(i, std::size(expected));
    EXPECT_EQ(layout[i].offset, expected[i].offset);
    EXPECT_EQ(layout[i].room, expected[i].room);
    EXPECT_EQ(c.field.kind, expected[i].kind);
    EXPECT_EQ(c.field.options, expected[i].options);
    EXPECT_EQ(c.field.secondLength, c.field.maxLength);
    EXPECT_EQ(c.field.lastWord, 1);
    EXPECT_TRUE(c.field.leadingBytesZero);
    EXPECT_EQ(c.head.id, 0xFFFF);
    EXPECT_EQ(c.head.flags, 0x0400);
  }
  EXPECT_EQ(layout.size(), 7u);
  EXPECT_EQ(offset, 108u);
  EXPECT_EQ(resources::options_data::kSize, offset);
  ASSERT_EQ(resources::options_data::kFields.size(), layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    EXPECT_EQ(resources::options_data::kFields[i].offset, layout[i].offset) << i;
    EXPECT_EQ(resources::options_data::kFields[i].room, layout[i].room) << i;
  }
}

TEST(OptionsDialog, EachLabelNamesTheFieldBehindItOnItsRow) {
  const auto& controls = dialog(resources::kOptionsDialogId).controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].type != kInputField) continue;
    SCOPED_TRACE("field at " + std::to_string(controls[i].at));
    ASSERT_GT(i, 0u);
    const Control& label = controls[i - 1];
    EXPECT_EQ(label.type, kLabel);
    EXPECT_EQ(label.head.y, controls[i].head.y);
    EXPECT_LE(label.head.x + label.head.width, controls[i].head.x);
  }
}

TEST(TextCells, MarkupBytesTakeNoCell) {
  const struct {
    std::string_view text;
    std::size_t cells;
  } cases[] = {
      {"\x02"
       "F8\x01 Symbol Twojej placówki:"_mz,
       26},
      {"", 0},
      {"\x01\x02\x03\x04\x05", 0},
      {"\x06 \x7F", 3},
      {"ąęźż"_mz, 4},
      {"\x05"
       "Ctrl-INS\x01 Wszystkie",
       18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(hex(c.text));
    EXPECT_EQ(resources::textCells(c.text), c.cells);
  }
  EXPECT_EQ(std::string_view("\x02"
                             "F8\x01 Symbol Twojej placówki:"_mz)
                .size(),
            28u);

  const Control& label = dialog(resources::kOptionsDialogId).controls.at(13);
  EXPECT_EQ(label.text, "\x02"
                        "F8\x01 Symbol Twojej placówki:"_mz);
  EXPECT_EQ(label.head.width, 27);
}

TEST(DialogTemplateBlock, ExactBytes) {
  const struct {
    const char* what;
    std::size_t at;
    std::string_view bytes;
  } cases[] = {
      {"total length", 0, "\x5F\x04\x00\x00"sv},
      {"dialog 1001 record head and title", 4,
       "\x78\x00\x02\x00\xFF\xFF\xE9\x03\x08\x40\x00\x00\x00\x00\x00\x00\x30\x00\x05\x00\x00\x00\x00\x00"
       "Przetwarzanie\x00"sv},
      {"dialog 1001 frame", 42,
       "\x07\x00\xFF\xFF\x00\x00\x00\x00\x03\x00\x01\x00\x2A\x00\x03\x00\x03\x00\x00\x00\x00"sv},
      {"dialog 1001 sample text", 83,
       "1234567890\x05"
       "1234567890\x02"
       "12345\x03"
       "67890\x04"
       "1234567890\x00"sv},
      {"dialog 1002 column layout", 191,
       "z5l17Numer dok.\rl-1Kontrahent\rp15Warto\x9E\x8D brutto\rl12Data wyst.\x00"sv},
      {"dialog 1002 list", 288,
       "\x06\x00\x01\x40\x88\x84\x00\x00\x02\x00\x04\x00\x4A\x00\x09\x00\x00\x00\x00\x00\x00"sv},
      {"dialog 1002 OK button", 309,
       "\x00\x00\x01\x50\x00\x01\x00\x55\x07\x00\x0F\x00\x0F\x00\x01\x00\x00\x00\x00\x00\x05"
       "F12\x01 OK\x00"sv},
      {"dialog 1002 INS button head", 338, "\x00\x00\x00\x52\x00\x01\x00\x52"sv},
      {"dialog 1002 Ctrl-INS button head", 372, "\x00\x00\x00\x04\x00\x01\x00\x04"sv},
      {"dialog 1003 record head and title", 413,
       "\xC2\x02\x10\x00\xFF\xFF\xEB\x03\x00\x00\x00\x00\x00\x00\x00\x00\x35\x00\x0C\x00\x00\x00\x00\x00"
       "Podaj dane wej\x9E"
       "ciowe\x00"sv},
      {"dialog 1003 first date field", 492,
       "\x05\x00\x26\x00"
       "\x05\x00\xFF\xFF\x00\x04\x00\x00\x0E\x00\x02\x00\x0D\x00\x01\x00\x00\x00\x00\x00"
       "\x00\x00\x00\x00\x00\x00\x00\x00\x08\x00\x08\x02\x02\x00\x08\x00\x01\x00"
       "\x00"sv},
      {"dialog 1003 F8 label text", 1022,
       "\x02"
       "F8\x01 Symbol Twojej plac\xA2wki:\x00"sv},
      {"dialog 1003 OK button, the block's last record", 1094,
       "\x00\x00\x01\x50\x04\x00\x00\x55\x27\x00\x09\x00\x0A\x00\x01\x00\x00\x00\x00\x00\x05"
       "F12\x01 OK\x00"sv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.at + c.bytes.size(), sizeof DialogTemplateBlock);
    const std::string_view actual(reinterpret_cast<const char*>(DialogTemplateBlock) + c.at, c.bytes.size());
    EXPECT_EQ(hex(actual), hex(c.bytes));
  }
}

}  // namespace
