// The PE reader at its edges, on modules built in memory: lookups as the
// Windows loader makes them (an ordinal's index modulo 2^32, raw data mapped
// where the loader maps it, the optional header's fields where they lie, the
// headers mapped, the image's size rounded up), the name table's binary
// search, "#N" read as the loader reads it, forwarding chains and loops, the
// section table's bound, texts across sections and at the image's end,
// sections without read access, the modules on which the loaders of Windows
// and Wine part (damaged, never present), and module texts shown escaped.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "check/host_module.h"
#include "check/pe_exports.h"
#include "check/tests/test_module.h"

namespace {

using test_module::Shape;
using test_module::patch::SectionHeader;
// A change of a built module's bytes.
using Twist = std::function<void(std::string&, const test_module::Layout&)>;

std::string built(const Shape& shape, const Twist& twist, test_module::Layout& layout) {
  std::string bytes = test_module::build(shape, &layout);
  if (twist) twist(bytes, layout);
  return bytes;
}

// A module's bytes and the reader over them, kept together.
struct Module {
  explicit Module(const Shape& shape, const Twist& twist = nullptr)
      : bytes(built(shape, twist, layout)), source(bytes), table(source, "TALMOR") {}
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
  Twist twist = nullptr;
};

// The export section's fields changed by `change`.
Twist exportSection(std::function<void(SectionHeader&)> change) {
  return [change](std::string& b, const test_module::Layout& l) {
    SectionHeader e = test_module::patch::section(b, l, 1);
    change(e);
    test_module::patch::setSection(b, l, 1, e);
  };
}

// The function table's slot `index` set to `address`.
Twist slot(std::uint32_t index, std::uint32_t address) {
  return [=](std::string& b, const test_module::Layout& l) {
    const std::uint32_t table = test_module::patch::get32(b, l.exportRawOffset + 28);
    test_module::patch::set32(b, l.exportRawOffset + (table - test_module::kExportRva) + 4 * index, address);
  };
}

// SizeOfImage a byte past the last section's start, for the loader to
// round up, and the function table's slots 0 and 1 at the image's last byte
// and at its end.
void unroundedImage(std::string& b, const test_module::Layout& l) {
  const std::size_t at = test_module::patch::optionalAt(l, 56);
  const std::uint32_t image = test_module::patch::get32(b, at);
  test_module::patch::set32(b, at, image - test_module::kSectionAlign + 1);
  slot(0, image - 1)(b, l);
  slot(1, image)(b, l);
}

// Names at indices 0..3 out of order, each naming index 8.
Shape unsortedNames() {
  Shape s = plain(9);
  s.sortNames = false;
  s.names = {{"Z", 8}, {"D", 8}, {"C", 8}, {"E", 8}};
  s.functions[0] = test_module::forward("TALMOR.C");
  s.functions[1] = test_module::forward("TALMOR.Z");
  s.functions[2] = test_module::forward("TALMOR.D");
  return s;
}

// The forwarders' texts in a section of their own, with these flags; the
// first text begins `before` bytes before it.
Shape splitForwarders(std::uint32_t before) {
  Shape s = plain();
  s.forwardersBeforePage = before;
  s.functions[0] = test_module::forward(hash(2));
  return s;
}
Twist splitAt(std::uint32_t flags) {
  return [=](std::string& b, const test_module::Layout& l) { test_module::patch::splitExportSection(b, l, flags); };
}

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
  sections96.optionalSize = 104;  // the headers within the page before the first section
  sections96.rvaAndSizes = 1;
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
      {"a chain of 20 forwards", chain(20), 1, pe::State::Present, 20},
      {"a chain of 64 forwards", chain(64), 1, pe::State::Present, 64},
      {"a chain of 65 forwards", chain(65), 1, pe::State::Broken, 64, "forwarded more than 64 times in a row"},
      {"a loop", with(with(plain(), 0, test_module::forward(hash(2))), 1, test_module::forward(hash(1))), 1,
       pe::State::Broken, 2, "forwarded in a loop"},
      {"a loop after a chain", with(chain(30), 30, test_module::forward(hash(10))), 1, pe::State::Broken, 31,
       "forwarded in a loop"},
      {"the first byte past the directory", with(plain(), 0, test_module::afterDirectory()), 1, pe::State::Present, 0},
      {"a forwarder to the image's last byte, no zero", unended, 1, pe::State::Broken, 0,
       "its forwarder's text does not end inside the module, or is longer than 65534 bytes"},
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
      // As atoi reads it: blanks and a sign first; where Windows may
      // read it otherwise (every byte below a blank skipped, a base), damaged.
      {"# and a blank", with(plain(), 0, test_module::forward("TALMOR.# 2")), 1, pe::State::Present, 1},
      {"# and a tab", with(plain(), 0, test_module::forward("TALMOR.#\t2")), 1, pe::State::Present, 1},
      {"# and blanks of each kind", with(plain(), 0, test_module::forward("TALMOR.#\n\v\f\r 2")), 1,
       pe::State::Present, 1},
      {"#+N", with(plain(), 0, test_module::forward("TALMOR.#+2")), 1, pe::State::Present, 1},
      {"#-N, modulo 2^32", with(plain(), 0, test_module::forward("TALMOR.#-4294967294")), 1, pe::State::Present, 1},
      {"# and a control byte", with(plain(), 0, test_module::forward("TALMOR.#\x01" "2")), 1, pe::State::Broken, 1,
       "its forwarder's ordinal is read one way by the loader of Wine, another by that of Windows"},
      {"# and a byte above 0x7F", with(plain(), 0, test_module::forward("TALMOR.#\xA0" "2")), 1, pe::State::Broken,
       1},
      {"#0x", with(plain(), 0, test_module::forward("TALMOR.#0x2")), 1, pe::State::Broken, 1},
      {"#0 and digits, the same either way", with(plain(), 0, test_module::forward("TALMOR.#02")), 1,
       pe::State::Present, 1},
      {"a forwarder of 300 bytes", with(plain(), 0, test_module::forward("TALMOR.#" + std::string(291, '0') + "2")), 1,
       pe::State::Present, 1},
      {"a forwarder of 65534 bytes", with(plain(), 0, test_module::forward("TALMOR.#" + std::string(65525, '0') + "2")),
       1, pe::State::Present, 1},
      {"a forwarder of 65535 bytes", with(plain(), 0, test_module::forward("TALMOR.#" + std::string(65526, '0') + "2")),
       1, pe::State::Broken, 0},
      // The name table searched as the loader searches it, out of order too.
      {"out of order, not met by the search", unsortedNames(), 1, pe::State::Missing, 1},
      {"out of order, met by Windows' first look only", unsortedNames(), 2, pe::State::Broken, 1,
       "its name table is out of order: the loaders of Windows and Wine find different entries"},
      {"out of order, met by the search", unsortedNames(), 3, pe::State::Present, 1},
      {"a forward to \"\", a name the table holds", [] {
         Shape s = with(plain(), 0, test_module::forward("TALMOR."));
         s.names = {{"", 2}, {"B", 3}};
         return s;
       }(), 1, pe::State::Broken, 1},
      // Across sections, as the loader's memory runs on.
      {"a forwarder across two sections", splitForwarders(4), 1, pe::State::Present, 1, nullptr,
       splitAt(0x40000040)},
      {"a forwarder in a section without read access", splitForwarders(0), 1, pe::State::Broken, 0,
       "its forwarder's text lies in a section without read access", splitAt(0x00000040)},
      // The file taken on to its next 512 bytes in zeros.
      {"raw data past the file's end, inside its last 512 bytes", plain(), 3, pe::State::Present, 0, nullptr,
       [](std::string& b, const test_module::Layout&) { b.resize(b.find_last_not_of('\0') + 1); }},
      // SizeOfImage rounded up: its last byte inside, its end outside.
      {"the rounded image's last byte", plain(), 1, pe::State::Present, 0, nullptr, unroundedImage},
      {"the rounded image's end", plain(), 2, pe::State::Broken, 0, "its address lies outside the module",
       unroundedImage},
      {"an address equal to the image's size", plain(), 3, pe::State::Broken, 0, "its address lies outside the module",
       slot(2, test_module::kExportRva + test_module::kSectionAlign)},
      {"another module", with(plain(), 0, test_module::forward("KERNEL32.Sleep")), 1, pe::State::Forwarded, 1},
      {"a module named like it but longer", with(plain(), 0, test_module::forward("TALMOR.DLLX.x")), 1,
       pe::State::Forwarded, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Module m(row.shape, row.twist);
    ASSERT_EQ(m.table.unreadable(), pe::Unreadable::None) << m.table.damage();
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

// The "other modules" a resolver finds, by the forwarder's module name in
// capitals: each read by the same reader, its name given as its self.
class FakeModules final : public pe::Resolver {
 public:
  void add(const std::string& name, const Shape& shape) {
    modules_.emplace(name, std::make_unique<Other>(shape, name));
  }
  Found find(const std::string& name) override {
    asked.push_back(name);
    std::string key;
    for (char c : name) key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (key.size() > 4 && key.substr(key.size() - 4) == ".DLL") key.resize(key.size() - 4);
    Found f;
    if (key == "API-MS-WIN-CORE-SYNCH-L1-1-0") {
      f.unknown = true;
      f.where = "an API set";
    } else if (key == "DAMAGED") {
      f.damaged = true;
      f.where = "DAMAGED.dll is a 64-bit module";
    } else if (key == "EITHER" || key == "BOTHHAVE" || key == "SYSTEMLACKS") {
      f.module = &modules_.at(key == "EITHER" ? "LACKING" : "OTHER")->table;
      f.other = &modules_.at(key == "SYSTEMLACKS" ? "LACKING" : "OTHER")->table;
      f.where = "here\\X.dll";
      f.otherWhere = "system\\X.dll";
    } else if (const auto it = modules_.find(key); it != modules_.end()) {
      f.module = &it->second->table;
      f.where = "system\\" + key + ".dll";
    } else {
      f.where = "no " + key + ".dll in here or in system";
    }
    return f;
  }
  std::vector<std::string> asked;

 private:
  struct Other {
    Other(const Shape& shape, const std::string& name)
        : bytes(test_module::build(shape)), source(bytes), table(source, name) {}
    std::string bytes;
    pe::MemorySource source;
    pe::ExportTable table;
  };
  std::map<std::string, std::unique_ptr<Other>> modules_;
};

// A module other than TALMOR: `names` of code, at indices from 0, base 1.
Shape other(const char* exportName, std::vector<std::string> names) {
  Shape s;
  s.exportName = exportName;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    s.functions[i] = test_module::code();
    s.names.emplace_back(names[i], i);
  }
  return s;
}

TEST(PeExports, FollowsForwardsToOtherModulesAsTheResolverFindsThem) {
  FakeModules modules;
  modules.add("OTHER", other("OTHER.dll", {"Sleep", "Wait"}));
  modules.add("LACKING", other("LACKING.dll", {"Wait"}));
  Shape chained = other("CHAINED.dll", {"Sleep"});
  chained.functions[0] = test_module::forward("other.Sleep");  // and on, into a third module
  modules.add("CHAINED", chained);
  Shape back = other("BACK.dll", {"ToTalmor", "ToItself", "Loop"});
  back.functions[0] = test_module::forward("TALMOR.#3");   // into the module checked
  back.functions[1] = test_module::forward("BACK.Wait3");  // into itself, by its own name
  back.functions[2] = test_module::forward("TALMOR.#1");   // back to where it started
  back.names.emplace_back("Wait3", 3);
  back.functions[3] = test_module::code();
  modules.add("BACK", back);
  const struct {
    const char* forwarder;
    pe::State state;
    unsigned forwards;
    const char* where;
    const char* why = "";
  } rows[] = {
      {"OTHER.Sleep", pe::State::Present, 1, "found in system\\OTHER.dll"},
      {"other.dll.Wait", pe::State::Present, 1, "found in system\\OTHER.dll"},
      {"OTHER.#2", pe::State::Present, 1, "found in system\\OTHER.dll"},
      {"OTHER.NoSuchEntry", pe::State::Missing, 1, "system\\OTHER.dll does not export it"},
      {"OTHER.#3", pe::State::Missing, 1, "system\\OTHER.dll does not export it"},
      {"NOWHERE.Sleep", pe::State::Missing, 1, "no NOWHERE.dll in here or in system"},
      {"DAMAGED.Sleep", pe::State::Broken, 1, "DAMAGED.dll is a 64-bit module",
       "the module it is forwarded to cannot be used"},
      {"CHAINED.Sleep", pe::State::Present, 2, "found in system\\OTHER.dll"},
      {"api-ms-win-core-synch-l1-1-0.Sleep", pe::State::Forwarded, 1, "an API set"},
      {"BACK.ToTalmor", pe::State::Present, 2, ""},
      {"BACK.ToItself", pe::State::Present, 2, "found in system\\BACK.dll"},
      {"BACK.Loop", pe::State::Broken, 2, "", "forwarded in a loop"},  // met again in TALMOR
      // In both folders: present only when both give it.
      {"BOTHHAVE.Sleep", pe::State::Present, 1,
       "found in here\\X.dll; the loader may take either here\\X.dll or system\\X.dll"},
      {"EITHER.Sleep", pe::State::Missing, 1,
       "here\\X.dll does not export it; the loader may take either here\\X.dll or system\\X.dll"},
      // As for one of Windows' known DLLs: the host's folder has it, the
      // system folder's copy, which the loader takes, does not.
      {"SYSTEMLACKS.Sleep", pe::State::Missing, 1,
       "system\\X.dll does not export it; the loader may take either here\\X.dll or system\\X.dll"},
      {"EITHER.Wait", pe::State::Present, 1,
       "found in here\\X.dll; the loader may take either here\\X.dll or system\\X.dll"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.forwarder);
    const Module m(with(plain(), 0, test_module::forward(row.forwarder)));
    const pe::Lookup l = m.table.byOrdinal(1, &modules);
    EXPECT_EQ(l.state, row.state);
    EXPECT_EQ(l.forwards, row.forwards);
    EXPECT_EQ(l.where, row.where);
    EXPECT_STREQ(l.why, row.why);
    EXPECT_EQ(l.forwarder, row.forwarder);  // the first forwarder, the module's own
    // Without a resolver the same forward is left to whoever reads the list.
    EXPECT_EQ(m.table.byOrdinal(1).state, pe::State::Forwarded);
  }
}

TEST(PeExports, AForwardToTheCheckedModuleOrItselfIsNeverAskedOfTheResolver) {
  FakeModules modules;
  Shape s = plain();
  s.functions[0] = test_module::forward("talmor.dll.#2");
  const Module m(s);
  EXPECT_EQ(m.table.byOrdinal(1, &modules).state, pe::State::Present);
  EXPECT_TRUE(modules.asked.empty());
}

TEST(PeExports, ALoopAcrossModulesEndsDamaged) {
  // TALMOR #1 -> PING.A -> PONG.B -> PING.A: the loader would never finish.
  FakeModules modules;
  Shape ping = other("PING.dll", {"A"}), pong = other("PONG.dll", {"B"});
  ping.functions[0] = test_module::forward("PONG.B");
  pong.functions[0] = test_module::forward("PING.A");
  modules.add("PING", ping);
  modules.add("PONG", pong);
  const Module m(with(plain(), 0, test_module::forward("PING.A")));
  const pe::Lookup l = m.table.byOrdinal(1, &modules);
  EXPECT_EQ(l.state, pe::State::Broken);
  EXPECT_STREQ(l.why, "forwarded in a loop");
  EXPECT_EQ(l.forwards, 3u);
}

TEST(PeExports, ForkingModulesAreBoundedByTheModuleSteps) {
  // Each module in both folders forwards to the next by a name of the same
  // kind: every step doubles the ways, which the bound on module steps ends.
  struct Doubling final : pe::Resolver {
    Doubling()
        : bytes(test_module::build([] {
            Shape s = other("BOTHHAVE.dll", {"Sleep"});
            s.functions[0] = test_module::forward("BOTHHAVE.Sleep2");
            s.names.emplace_back("Sleep2", 1);
            s.functions[1] = test_module::forward("NEXT.Sleep");
            return s;
          }())),
          source(bytes), a(source, "A"), b(source, "B") {}
    Found find(const std::string&) override {
      ++calls;
      Found f;
      f.module = &a;
      f.other = &b;
      f.where = "a";
      f.otherWhere = "b";
      return f;
    }
    std::string bytes;
    pe::MemorySource source;
    pe::ExportTable a, b;
    unsigned calls = 0;
  } doubling;
  const Module m(with(plain(), 0, test_module::forward("NEXT.Sleep")));
  const pe::Lookup l = m.table.byOrdinal(1, &doubling);
  EXPECT_EQ(l.state, pe::State::Broken);
  EXPECT_LE(doubling.calls, pe::kMostModuleSteps);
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
    EXPECT_TRUE(l.forwarderInFile);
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
  // The headers with an export directory of 0, as a section's bytes.
  const auto headersExportingNothing = [](const std::string& b, const test_module::Layout& l) {
    std::string h = b.substr(0, l.codeRawOffset);
    test_module::patch::set32(h, test_module::patch::optionalAt(l, 96), 0);
    return h;
  };
  const struct {
    const char* what;
    Shape shape;
    pe::Unreadable why;
    std::uint64_t detail;
    Twist twist = nullptr;
    const char* damage = "";  // for Damaged: the property it names
  } rows[] = {
      {"97 sections", sections97, pe::Unreadable::TooManySections, 97},
      {"a virtual size of 0xFFFFFFFF", virtualMost, pe::Unreadable::SectionOutsideImage, 2},
      {"a section a page past the image", virtualPast, pe::Unreadable::SectionOutsideImage, 2},
      {"a program", program, pe::Unreadable::NotDll, 0},
      {"another processor", arm, pe::Unreadable::NotX86, 0x1C0},
      // The raw data a whole 512 bytes past the file: the loader refuses it.
      {"raw data past the file's last 512 bytes", plain(), pe::Unreadable::Truncated, 0x800,
       exportSection([](SectionHeader& e) { e.rawSize += 0x200, e.virtualSize += 0x200; })},
      // Where Wine's loader maps what Windows refuses or is not known to take.
      {"a section over another", plain(), pe::Unreadable::Damaged, 0,
       [](std::string& b, const test_module::Layout& l) {
         SectionHeader e = test_module::patch::section(b, l, 1);
         e.rawOffset = l.codeRawOffset;
         test_module::patch::addSection(b, l, ".over", e);
       },
       "its section 3 lies at 0x2000, not at 0x3000 where the one before it ends"},
      {"a section at address 0 over the headers", plain(), pe::Unreadable::Damaged, 0,
       [&](std::string& b, const test_module::Layout& l) {
         const std::string h = headersExportingNothing(b, l);
         const auto at = static_cast<std::uint32_t>(b.size());
         b += h;
         test_module::patch::addSection(b, l, ".head", {0, 0, static_cast<std::uint32_t>(h.size()), at, 0x40000040});
       },
       "its section 3 lies at 0x0, not at 0x3000"},
      {"a gap before a section", plain(), pe::Unreadable::Damaged, 0,
       [](std::string& b, const test_module::Layout& l) {
         exportSection([](SectionHeader& e) { e.address += test_module::kSectionAlign; })(b, l);
         const std::size_t at = test_module::patch::optionalAt(l, 56);
         test_module::patch::set32(b, at, test_module::patch::get32(b, at) + test_module::kSectionAlign);
       },
       "its section 2 lies at 0x3000, not at 0x2000"},
      {"e_lfanew past SizeOfHeaders", plain(), pe::Unreadable::Damaged, 0,
       [](std::string& b, const test_module::Layout& l) {
         const std::string pe = b.substr(l.peAt, l.codeRawOffset - l.peAt);
         const auto moved = static_cast<std::uint32_t>(b.size());
         b += pe;
         b.resize((b.size() + 0x1FF) / 0x200 * 0x200, '\0');
         test_module::patch::set32(b, 0x3C, moved);
       },
       "its PE header and section table end at"},
      {"the export section without read access", plain(), pe::Unreadable::Damaged, 0,
       exportSection([](SectionHeader& e) { e.flags = 0x00000040; }), "without read access: every lookup faults"},
      {"a raw size of 0xFFFFFFFF", plain(), pe::Unreadable::Damaged, 0,
       exportSection([](SectionHeader& e) { e.rawSize = 0xFFFFFFFF; }),
       "its section 2's raw data (0xFFFFFFFF bytes at 0x400) runs past the end of the file"},
      {"SizeOfHeaders past the file", plain(), pe::Unreadable::Damaged, 0,
       [](std::string& b, const test_module::Layout& l) {
         test_module::patch::set32(b, test_module::patch::optionalAt(l, 60), static_cast<std::uint32_t>(b.size() + 1));
       },
       "its SizeOfHeaders (0x601) runs past the end of the file (0x600)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Module m(row.shape, row.twist);
    EXPECT_EQ(m.table.unreadable(), row.why);
    EXPECT_EQ(m.table.detail(), row.detail);
    EXPECT_NE(m.table.damage().find(row.damage), std::string::npos) << m.table.damage();
    EXPECT_EQ(m.table.damage().empty(), row.why != pe::Unreadable::Damaged);
    EXPECT_EQ(m.table.byOrdinal(1).state, pe::State::Missing);
  }
}

// What the loader maps besides the sections' own bytes: the headers, and
// zeros for a section whose PointerToRawData is 0.
TEST(PeExports, MapsWhatTheLoaderMaps) {
  // The module's name in the headers' last bytes.
  const Module named(plain(), [](std::string& b, const test_module::Layout& l) {
    const std::uint32_t at = l.codeRawOffset - 16;
    b.replace(at, 11, std::string("TALMOR.dll", 11));
    test_module::patch::set32(b, l.exportRawOffset + 12, at);
  });
  ASSERT_EQ(named.table.unreadable(), pe::Unreadable::None);
  EXPECT_EQ(named.table.exportName(), "TALMOR.dll");
  EXPECT_EQ(named.table.exportNameOffset(), named.layout.codeRawOffset - 16);
  EXPECT_TRUE(named.table.exportNameInFile());
  EXPECT_EQ(named.table.byOrdinal(3).state, pe::State::Present);

  // PointerToRawData 0: zeros, not the file's first bytes (where an export
  // directory of 8 functions at the code's address would be read).
  const Module zeros(plain(), [](std::string& b, const test_module::Layout& l) {
    exportSection([](SectionHeader& e) { e.rawOffset = 0; })(b, l);
    test_module::patch::set32(b, 16, 1);
    test_module::patch::set32(b, 20, 8);
    test_module::patch::set32(b, 28, test_module::kCodeRva);
  });
  ASSERT_EQ(zeros.table.unreadable(), pe::Unreadable::None);
  EXPECT_EQ(zeros.table.functionCount(), 0u);
  EXPECT_EQ(zeros.table.ordinalBase(), 0u);
  EXPECT_EQ(zeros.table.exportName(), "");
  EXPECT_EQ(zeros.table.byOrdinal(1).state, pe::State::Missing);

  // SizeOfImage a byte into its last page: rounded up.
  const Module unrounded(plain(), unroundedImage);
  ASSERT_EQ(unrounded.table.unreadable(), pe::Unreadable::None);
  EXPECT_EQ(unrounded.table.imageSize(), test_module::kExportRva + test_module::kSectionAlign);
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
