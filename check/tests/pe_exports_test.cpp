// The PE reader at its edges, on modules built in memory: lookups as the
// Windows loader makes them (an ordinal's index modulo 2^32, raw offsets
// rounded down, the optional header's fields where they lie), the name
// table's binary search, the forwarding bound, the section table's bound,
// texts at a section's end, and module texts shown escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "check/host_module.h"
#include "check/pe_exports.h"
#include "check/tests/test_module.h"

namespace {

using test_module::Shape;

// A module's bytes and the reader over them, kept together.
struct Module {
  explicit Module(const Shape& shape)
      : bytes(test_module::build(shape, &layout)), source(bytes), table(source, "TALMOR") {}
  test_module::Layout layout;
  std::string bytes;
  pe::MemorySource source;
  pe::ExportTable table;
};

// Ordinals 1..n at indices 0..n-1, each a `ret`.
Shape plain(std::uint32_t n = 8) {
  Shape s;
  for (std::uint32_t i = 0; i < n; ++i) s.functions[i] = test_module::code();
  return s;
}

std::string hash(std::uint32_t ordinal) { return "TALMOR.#" + std::to_string(ordinal); }

struct Row {
  const char* what;
  Shape shape;
  std::uint32_t ordinal;
  pe::State state;
  unsigned forwards;
  const char* why = nullptr;  // for a damaged entry, when it matters which
};

Shape manyNames() {
  Shape s = plain(400);
  for (std::uint32_t i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Name%03u", static_cast<unsigned>(i));
    s.names.push_back({name, 100 + i});
  }
  s.functions[0] = test_module::forward("TALMOR.Name000");   // the first name
  s.functions[1] = test_module::forward("TALMOR.Name299");   // the last
  s.functions[2] = test_module::forward("TALMOR.Name150");   // one in the middle
  s.functions[3] = test_module::forward("TALMOR.Name1500");  // between two names
  s.functions[4] = test_module::forward("TALMOR.Name");      // before the first
  s.functions[5] = test_module::forward("TALMOR.Name300");   // after the last
  s.functions[6] = test_module::forward("TALMOR.A");
  s.functions[7] = test_module::forward("TALMOR.z");
  return s;
}

// Ordinal 1 forwarded through `steps` forwarders, to a `ret` at the end.
Shape chain(std::uint32_t steps) {
  Shape s = plain(steps + 1);
  for (std::uint32_t i = 0; i < steps; ++i) s.functions[i] = test_module::forward(hash(i + 2));
  return s;
}

Shape with(Shape s, std::uint32_t index, test_module::Function f) {
  s.functions[index] = std::move(f);
  return s;
}

Shape based(std::uint32_t base) {
  Shape s;
  s.base = base;
  for (std::uint32_t ordinal = 1; ordinal <= 8; ++ordinal) s.functions[ordinal - base] = test_module::code();
  return s;
}

TEST(PeExports, LooksUpAsTheLoaderDoes) {
  Shape rawShifted = plain();
  rawShifted.rawShift = 0x1FF;
  Shape optional104 = plain();
  optional104.optionalSize = 104;
  optional104.rvaAndSizes = 1;
  Shape sections96 = plain();
  sections96.sections = 96;
  Shape virtualZero = plain();
  virtualZero.exportVirtualSize = 0;
  Shape wrappedForward = based(0xFFFFFF00);
  wrappedForward.functions[1 - 0xFFFFFF00u] = test_module::forward(hash(2));
  Shape unended = with(plain(), 0, test_module::forward("TALMOR.#2"));
  unended.lastForwarderUnended = true;
  Shape shortTable = plain();
  shortTable.count = 4;

  const Row rows[] = {
      {"the first of many names", manyNames(), 1, pe::State::Present, 1},
      {"the last of many names", manyNames(), 2, pe::State::Present, 1},
      {"a name in the middle", manyNames(), 3, pe::State::Present, 1},
      {"a name between two", manyNames(), 4, pe::State::Missing, 1},
      {"a name before the first", manyNames(), 5, pe::State::Missing, 1},
      {"a name after the last", manyNames(), 6, pe::State::Missing, 1},
      {"a name below every one", manyNames(), 7, pe::State::Missing, 1},
      {"a name above every one", manyNames(), 8, pe::State::Missing, 1},
      {"a chain of 16 forwards", chain(16), 1, pe::State::Present, 16},
      {"a chain of 17 forwards", chain(17), 1, pe::State::Broken, 16, "forwarded in a loop"},
      {"a loop", with(with(plain(), 0, test_module::forward(hash(2))), 1, test_module::forward(hash(1))), 1,
       pe::State::Broken, 16},
      {"the first byte past the directory", with(plain(), 0, test_module::afterDirectory()), 1, pe::State::Present, 0},
      {"a forwarder to the section's last byte, no zero", unended, 1, pe::State::Broken, 0,
       "its forwarder's text does not end inside its section"},
      {"the same forwarder with room for its zero", with(plain(), 0, test_module::forward("TALMOR.#2")), 1,
       pe::State::Present, 1},
      {"TALMOR.DLL.x", with(with(plain(), 0, test_module::forward("TALMOR.DLL.x")), 2, test_module::code()), 1,
       pe::State::Missing, 1},
      {"exactly 96 sections", sections96, 8, pe::State::Present, 0},
      {"a base above the ordinals", based(0xFFFFFF00), 5, pe::State::Present, 0},
      {"the base at its most", based(0xFFFFFFFF), 8, pe::State::Present, 0},
      {"below a base of 2", based(2), 1, pe::State::Missing, 0},
      {"a #N forward past a base above it", wrappedForward, 1, pe::State::Present, 1},
      {"a raw offset a byte short of 512 past its bytes", rawShifted, 3, pe::State::Present, 0},
      {"an optional header of 104 bytes", optional104, 3, pe::State::Present, 0},
      {"a virtual size of 0", virtualZero, 3, pe::State::Present, 0},
      {"an address of 0", with(plain(), 2, test_module::zero()), 3, pe::State::Missing, 0},
      {"an address past the image", with(plain(), 2, test_module::at(0x7FFFFFF0)), 3, pe::State::Broken, 0},
      {"the last of a short table", shortTable, 4, pe::State::Present, 0},
      {"past a short table", shortTable, 5, pe::State::Missing, 0},
      {"a forwarder naming no entry", with(plain(), 0, test_module::forward("TALMOR.")), 1, pe::State::Missing, 1},
      // "#N": the digits up to the first other byte, in 32 bits.
      {"#N and more", with(plain(), 0, test_module::forward("TALMOR.#2x")), 1, pe::State::Present, 1},
      {"#N with leading zeros", with(plain(), 0, test_module::forward("TALMOR.#000002")), 1, pe::State::Present, 1},
      {"#N past 2^32", with(plain(), 0, test_module::forward("TALMOR.#4294967298")), 1, pe::State::Present, 1},
      {"# without digits", with(plain(), 0, test_module::forward("TALMOR.#x")), 1, pe::State::Missing, 1},
      {"another module", with(plain(), 0, test_module::forward("KERNEL32.Sleep")), 1, pe::State::Forwarded, 1},
      {"a module named like it but longer", with(plain(), 0, test_module::forward("TALMOR.DLLX.x")), 1,
       pe::State::Forwarded, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Module m(row.shape);
    ASSERT_EQ(m.table.unreadable(), pe::Unreadable::None);
    const pe::Lookup l = m.table.byOrdinal(row.ordinal);
    EXPECT_EQ(l.state, row.state);
    EXPECT_EQ(l.forwards, row.forwards);
    if (l.state == pe::State::Broken) {
      EXPECT_STRNE(l.why, "");
    }
    if (row.why) {
      EXPECT_STREQ(l.why, row.why);
    }
    if (l.state == pe::State::Present) {
      EXPECT_LT(l.address, m.table.imageSize());
    }
  }
}

TEST(PeExports, APresentEntryPastTheDirectoryIsCodeNotAForwarder) {
  const Module m(with(plain(), 0, test_module::afterDirectory()));
  const pe::Lookup l = m.table.byOrdinal(1);
  EXPECT_EQ(l.state, pe::State::Present);
  EXPECT_EQ(l.address, m.layout.directory + m.layout.directorySize);
  EXPECT_TRUE(l.forwarder.empty());
}

TEST(PeExports, ForwardsToTheModuleItselfInEitherCase) {
  for (const char* text : {"TALMOR.DLL.Named", "talmor.dll.Named", "Talmor.Named", "TALMOR.#3"}) {
    SCOPED_TRACE(text);
    Shape s = with(plain(), 0, test_module::forward(text));
    s.names = {{"Named", 2}};
    const Module m(s);
    const pe::Lookup l = m.table.byOrdinal(1);
    EXPECT_EQ(l.state, pe::State::Present);
    EXPECT_EQ(l.forwarder, text);
    EXPECT_EQ(m.bytes.substr(l.forwarderOffset, l.forwarder.size()), text);
  }
}

TEST(PeExports, RefusesWhatTheLoaderRefuses) {
  Shape sections97 = plain();
  sections97.sections = 97;
  Shape virtualMost = plain();
  virtualMost.exportVirtualSize = 0xFFFFFFFF;
  Shape virtualPast = plain();
  virtualPast.exportVirtualSize = 0x2000;  // a page past the image
  Shape program = plain();
  program.characteristics = 0x0102;
  Shape arm = plain();
  arm.machine = 0x1C0;
  const struct {
    const char* what;
    Shape shape;
    pe::Unreadable why;
    std::uint64_t detail;
  } rows[] = {
      {"97 sections", sections97, pe::Unreadable::TooManySections, 97},
      {"a virtual size of 0xFFFFFFFF", virtualMost, pe::Unreadable::SectionOutsideImage, 2},
      {"a section a page past the image", virtualPast, pe::Unreadable::SectionOutsideImage, 2},
      {"a program", program, pe::Unreadable::NotDll, 0},
      {"another processor", arm, pe::Unreadable::NotX86, 0x1C0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Module m(row.shape);
    EXPECT_EQ(m.table.unreadable(), row.why);
    EXPECT_EQ(m.table.detail(), row.detail);
    EXPECT_EQ(m.table.byOrdinal(1).state, pe::State::Missing);
  }
}

TEST(PeExports, TellsTheHostsModuleFromAnother) {
  Shape none = plain();
  none.exports = false;
  Shape empty;
  Shape zeroDirectories = plain();
  zeroDirectories.rvaAndSizes = 0;
  const struct {
    const char* name;
    Shape shape;
    const char* why;
  } rows[] = {
      {"TALMOR.DLL", plain(), ""},
      {"talmor.dll", plain(), ""},
      {"TaLmOr.DlL", plain(), ""},
      {"merdal.dll", plain(), "it names itself merdal.dll"},
      {"TALMOR", plain(), "it names itself TALMOR"},
      {"TALMOR.DLL ", plain(), "it names itself TALMOR.DLL "},
      {"", plain(), "its export table gives it no name"},
      {"TALMOR.DLL", none, "it exports nothing"},
      {"TALMOR.DLL", empty, "it exports nothing"},
      {"TALMOR.DLL", zeroDirectories, "it exports nothing"},
      // 0x7F, bytes above it and a backslash, as a console cannot show them.
      {"TAL\x7FMOR\xA9\xFF\\.dll", plain(), "it names itself TAL\\x7FMOR\\xA9\\xFF\\\\.dll"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Shape s = row.shape;
    s.exportName = row.name;
    const Module m(s);
    ASSERT_EQ(m.table.unreadable(), pe::Unreadable::None);
    EXPECT_EQ(host_check::notTheCore(m.table), row.why);
  }
}

TEST(PeExports, ShowsAForwardersBytesEscaped) {
  const Module m(with(plain(), 0, test_module::forward("KERNEL32.Sl\x7F\xC4\x85p")));
  const pe::Lookup l = m.table.byOrdinal(1);
  ASSERT_EQ(l.state, pe::State::Forwarded);
  EXPECT_EQ(l.forwarder, "KERNEL32.Sl\x7F\xC4\x85p");  // the reader keeps the bytes as they are
  host_check::Report report;
  report.entries.push_back({&host::kEntryUses[0], l});
  report.forwarded = 1;
  EXPECT_NE(host_check::csv(report).find("forwarded to KERNEL32.Sl\\x7F\\xC4\\x85p"), std::string::npos);
}

}  // namespace
