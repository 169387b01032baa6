/*
 * Builds dialog template blocks in memory, looks dialogs up in them by id and compares what the
 * reader returns with the definitions they were built from. The malformed cases start from a valid
 * block, damage it through offsets the builder recorded, and expect a result without a dialog and
 * with a matching message. The last test passes a parsed dialog on to the data binding and checks
 * how its input fields are laid out in the caller's data. Every block goes through ExactCopy
 * before the reader gets a bare pointer to it.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "standin/talmor/dialogs/data_binding.h"
#include "standin/talmor/dialogs/template_reader.h"
#include "standin/talmor/dialogs/tests/block_builder.h"
#include "standin/talmor/dialogs/tests/sample_dialogs.h"

namespace td = talmor::dialogs;
using namespace dlgtest;

namespace {

// Dialog 2001 comes first and 2002 second, so index 0 of dialogAt and controlAt means the form and
// index 1 the list. The malformed cases depend on this order.
Built sampleBlock() { return build({formDialog(), listDialog()}); }

TEST(TemplateReader, ReadsEveryFieldOfTheSecondDialog) {
  const Built b = sampleBlock();
  const ExactCopy block(b.bytes);
  const td::ParseResult r = td::findDialog(block.get(), 2002);
  // Stops the test here on failure, because the next line dereferences the optional.
  ASSERT_TRUE(r.dialog) << r.error;
  const td::Dialog& d = *r.dialog;
  EXPECT_EQ(d.width, 40);
  EXPECT_EQ(d.height, 9);
  EXPECT_EQ(d.title, "Lista");
  ASSERT_EQ(d.controls.size(), 5u);
  const td::Control& ins = d.controls[4];
  EXPECT_EQ(ins.type, td::kButton);
  EXPECT_EQ(ins.id, kIns);
  EXPECT_EQ(ins.key, kIns);
  EXPECT_EQ(ins.x, 12);
  EXPECT_EQ(ins.y, 7);
  EXPECT_EQ(ins.width, 12);
  EXPECT_EQ(ins.height, 1);
  EXPECT_EQ(ins.text, "\x05"
                      "INS\x01 Zaznacz");
  EXPECT_EQ(d.controls[0].text, "z3l8Nr\rl-1Kto\rp9Kwota");
  EXPECT_FALSE(ins.input);

  const td::ParseResult f = td::findDialog(block.get(), 2001);
  ASSERT_TRUE(f.dialog) << f.error;
  // In the form, labels and input fields alternate, so controls 1 and 3 are the two fields.
  ASSERT_TRUE(f.dialog->controls[3].input);
  EXPECT_EQ(f.dialog->controls[3].input->maxLength, 5);
  EXPECT_EQ(f.dialog->controls[1].input->kind, 2);
  EXPECT_EQ(f.dialog->controls[1].input->secondLength, 8);
}

struct Malformed {
  const char* name;
  std::function<Built()> make;
  const char* error;  // part of the message
};

// Damages a freshly built block on each call, so no case sees another's changes.
Built spoiled(const std::function<void(Built&)>& f) {
  Built b = sampleBlock();
  f(b);
  return b;
}

void set16(Built& b, std::size_t at, std::uint16_t v) { le::write<std::uint16_t>(b.bytes.data(), at, v); }
std::uint16_t get16(const Built& b, std::size_t at) { return le::read<std::uint16_t>(b.bytes.data(), at); }

// Each case breaks one rule and keeps the rest plausible, so that the intended check is the one
// that answers. The length 0x10001 is 65537, one above the cap. With a count of 4 the list
// dialog's fifth control is left over: its text takes 14 bytes with the zero byte, the other
// fields 20, hence 34.
const Malformed kMalformed[] = {
    {"total length beyond the cap",
     [] { return spoiled([](Built& b) { le::write<std::uint32_t>(b.bytes.data(), 0, 0x10001); }); }, "beyond 65536"},
    {"record past the block",
     [] { return spoiled([](Built& b) { set16(b, b.dialogAt[1], get16(b, b.dialogAt[1]) + 1); }); },
     "runs past the block"},
    {"trailing bytes",
     [] {
       return spoiled([](Built& b) {
         b.bytes.insert(b.bytes.end(), {0, 0});
         // The leading length leaves out its own four bytes. It must grow with the block, or the
         // two added bytes would lie outside the declared length and go unnoticed.
         le::write<std::uint32_t>(b.bytes.data(), 0, static_cast<std::uint32_t>(b.bytes.size() - 4));
       });
     },
     "trailing bytes"},
    {"body shorter than a header", [] { return spoiled([](Built& b) { set16(b, b.dialogAt[1], 10); }); },
     "cannot hold a header"},
    {"marker", [] { return spoiled([](Built& b) { set16(b, b.dialogAt[0] + 4, 0); }); }, "marker"},
    {"dialog too large", [] { return spoiled([](Built& b) { set16(b, b.dialogAt[0] + 16, 300); }); }, "beyond 255"},
    {"title without its zero byte",
     [] {
       // Without controls the title ends the block, so the last byte is the title's zero byte.
       Built b = build({{7, 10, 3, "Tytuł"_mz, {}}});
       b.bytes.back() = 'x';
       return b;
     },
     "title has no zero byte"},
    {"control text without its zero byte", [] { return spoiled([](Built& b) { b.bytes.back() = 'x'; }); },
     "text has no zero byte"},
    {"unknown control type", [] { return spoiled([](Built& b) { set16(b, b.controlAt[0][4], 9); }); },
     "unknown control type 9"},
    {"count above the controls", [] { return spoiled([](Built& b) { set16(b, b.dialogAt[1] + 2, 6); }); },
     "runs past its dialog"},
    {"count below the controls", [] { return spoiled([](Built& b) { set16(b, b.dialogAt[1] + 2, 4); }); },
     "leaves 34 bytes"},
    {"input field header length", [] { return spoiled([](Built& b) { set16(b, b.controlAt[0][1] + 2, 40); }); },
     "header length is 40"},
    {"input field header type", [] { return spoiled([](Built& b) { set16(b, b.controlAt[0][1] + 4, 4); }); },
     "names type 4"},
    {"input field cut short",
     [] {
       Built b = build({{8, 20, 3, "Pole", {{.type = 5, .x = 1, .y = 1, .width = 10, .maxLength = 5}}}});
       b.cut(20);
       return b;
     },
     "runs past its dialog"},
    {"control outside the dialog", [] { return spoiled([](Built& b) { set16(b, b.controlAt[1][2] + 8, 5); }); },
     "lies outside the dialog"},
};

TEST(TemplateReader, RefusesMalformedBlocksWithoutReadingPastThem) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.name);
    const Built b = m.make();
    const ExactCopy block(b.bytes);
    // Several cases damage dialog 2002 or hold only another id, yet the lookup of 2001 must still
    // fail with the specific message: the reader checks the whole block, not just the dialog asked
    // for.
    const td::ParseResult r = td::findDialog(block.get(), 2001);
    EXPECT_FALSE(r.dialog);
    EXPECT_NE(r.error.find(m.error), std::string::npos) << r.error;
  }
}

TEST(TemplateReader, NamesAMissingDialog) {
  // The built block is a temporary that ends with this statement, so the lookup below needs
  // ExactCopy to hold its own bytes.
  const ExactCopy block(sampleBlock().bytes);
  const td::ParseResult r = td::findDialog(block.get(), 1003);
  EXPECT_FALSE(r.dialog);
  EXPECT_EQ(r.error, "dialog 1003 is not in the block");
  // A null block yields a result without a dialog.
  EXPECT_FALSE(td::findDialog(nullptr, 1003).dialog);
}

TEST(DataBinding, FieldsTakeTheirMaximumLengthPlusOneInTemplateOrder) {
  DialogDef d{3, 60, 12, "Opcje", {}};
  const std::uint16_t lengths[] = {8, 8, 25, 25, 25, 5, 5};
  for (std::uint16_t i = 0; i < 7; ++i) {
    // The text is split in two literals because F is a hex digit: "\x02F" would be the single
    // character 0x2F.
    d.controls.push_back({.type = 3,
                          .id = static_cast<std::uint16_t>(kF2 + 0x100 * i),
                          .x = 1,
                          .y = i,
                          .width = 5,
                          .text = "\x02"
                                  "F"});
    d.controls.push_back({.type = 5, .x = 10, .y = i, .width = 30, .maxLength = lengths[i]});
  }
  const ExactCopy block(build({d}).bytes);
  const td::ParseResult r = td::findDialog(block.get(), 3);
  ASSERT_TRUE(r.dialog) << r.error;
  const auto fields = td::bindFields(*r.dialog);
  ASSERT_EQ(fields.size(), 7u);
  // Running sums of length plus one: 9, 9, 26, 26, 26, 6, 6.
  const std::size_t offsets[] = {0, 9, 18, 44, 70, 96, 102};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(fields[i].offset, offsets[i]);
    EXPECT_EQ(fields[i].size, lengths[i] + 1u);
    // Labels sit at even indexes and take no data, so field i is control 2i + 1.
    EXPECT_EQ(fields[i].control, 2 * i + 1);
  }
  // The last field starts at 102 and takes 6 bytes.
  EXPECT_EQ(td::dataSize(*r.dialog), 108u);
}

}  // namespace
