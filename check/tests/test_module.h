// A small 32-bit Windows DLL (PE32, i386) built in memory with the export
// table a test asks for, for the tests of the PE reader and the modules that
// are judged both by merdal-check --host and by the Windows loader. The
// layout: the headers, a code section at 0x1000 (a `ret`), the export section
// at 0x2000, then any empty sections asked for, each a page of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_module {

inline constexpr std::uint32_t kCodeRva = 0x1000, kExportRva = 0x2000;
inline constexpr std::uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000;

// One slot of the function table.
struct Function {
  enum Kind { Code, Zero, Rva, Forward, AfterDirectory } kind = Code;
  std::uint32_t rva = 0;  // Rva: this address
  std::string text;       // Forward: the forwarder's text
};

inline Function code() { return {}; }
inline Function zero() { return {Function::Zero, 0, {}}; }
inline Function at(std::uint32_t rva) { return {Function::Rva, rva, {}}; }
inline Function forward(std::string text) { return {Function::Forward, 0, std::move(text)}; }
// The first byte past the export directory's declared extent.
inline Function afterDirectory() { return {Function::AfterDirectory, 0, {}}; }

struct Shape {
  bool exports = true;
  std::string exportName = "TALMOR.dll";
  std::uint32_t base = 1;
  std::map<std::uint32_t, Function> functions;               // by index into the table
  std::optional<std::uint32_t> count;                        // the table's declared size, when not its last index + 1
  std::vector<std::pair<std::string, std::uint32_t>> names;  // name, index; sorted when built
  bool sortNames = true;  // false: the name table in the order given, as no linker writes it
  // The forwarders' texts begin this many bytes before a page boundary of
  // the export section (zeros before them), where patch::splitExportSection
  // may cut the section in two.
  std::optional<std::uint32_t> forwardersBeforePage;
  // The last forwarder's text fills the export section to its last mapped
  // byte, without a zero after it.
  bool lastForwarderUnended = false;
  std::uint16_t optionalSize = 224;
  std::uint32_t rvaAndSizes = 16;
  unsigned sections = 2;  // at least the code and the export sections
  // PointerToRawData of the export section this many bytes past its bytes,
  // which lie at the multiple of 512 below.
  std::uint32_t rawShift = 0;
  std::optional<std::uint32_t> exportVirtualSize;
  std::optional<std::uint32_t> directorySize;
  std::uint16_t machine = 0x14C;
  std::uint16_t characteristics = 0x2102;  // DLL, executable, 32-bit
};

namespace detail {
inline void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
inline std::size_t align(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace detail

// Where a built module keeps what the tests look at.
struct Layout {
  std::uint32_t directory = 0, directorySize = 0;
  std::uint32_t exportRawOffset = 0;      // where the export section's bytes lie in the file
  std::uint32_t codeRawOffset = 0;        // and the code section's
  std::uint32_t peAt = 0;                 // the PE signature's offset
  std::uint32_t sectionTable = 0;         // the section table's offset
  std::uint32_t pageAfterForwarders = 0;  // with forwardersBeforePage: that boundary, from the section's start
};

inline std::string build(Shape shape, Layout* layout = nullptr) {
  using detail::align;
  using detail::put16;
  using detail::put32;
  if (shape.sortNames) std::sort(shape.names.begin(), shape.names.end());

  // The export section: the directory, the three tables, the texts.
  std::string e;
  const auto here = [&] { return kExportRva + static_cast<std::uint32_t>(e.size()); };
  const auto text = [&](const std::string& t) {
    const std::uint32_t a = here();
    e += t;
    e += '\0';
    return a;
  };
  const std::uint32_t directory = kExportRva;
  std::uint32_t directorySize = 0;
  std::uint32_t boundary = 0;
  if (shape.exports) {
    const std::uint32_t count = shape.count               ? *shape.count
                                : shape.functions.empty() ? 0
                                                          : shape.functions.rbegin()->first + 1;
    const std::size_t tableSlots = std::min<std::size_t>(
        count, shape.functions.empty() ? 0 : shape.functions.rbegin()->first + 1);
    e.assign(40, '\0');
    const std::uint32_t functions = here();
    e.resize(e.size() + 4 * tableSlots, '\0');
    const std::uint32_t nameTable = here();
    e.resize(e.size() + 4 * shape.names.size(), '\0');
    const std::uint32_t nameOrdinals = here();
    e.resize(align(e.size() + 2 * shape.names.size(), 4), '\0');
    const std::uint32_t moduleName = text(shape.exportName);
    for (std::size_t i = 0; i < shape.names.size(); ++i) {
      put32(e, nameTable - kExportRva + 4 * i, text(shape.names[i].first));
      put16(e, nameOrdinals - kExportRva + 2 * i, shape.names[i].second);
    }
    std::map<std::uint32_t, std::uint32_t> forwardAt;
    if (shape.forwardersBeforePage) {
      boundary = static_cast<std::uint32_t>(align(e.size() + *shape.forwardersBeforePage, kSectionAlign));
      e.resize(boundary - *shape.forwardersBeforePage, '\0');
    }
    std::uint32_t last = 0;
    for (const auto& [i, f] : shape.functions)
      if (f.kind == Function::Forward) last = i;
    for (const auto& [i, f] : shape.functions)
      if (f.kind == Function::Forward && !(shape.lastForwarderUnended && i == last)) forwardAt[i] = text(f.text);
    if (shape.lastForwarderUnended) {
      const std::string& t = shape.functions[last].text;
      const std::size_t end = align(e.size() + t.size(), kSectionAlign);
      e.resize(end - t.size(), '\0');
      forwardAt[last] = here();
      e += t;
    }
    directorySize = shape.directorySize ? *shape.directorySize : here() - directory;
    for (const auto& [i, f] : shape.functions) {
      std::uint32_t a = kCodeRva;
      switch (f.kind) {
        case Function::Code: break;
        case Function::Zero: a = 0; break;
        case Function::Rva: a = f.rva; break;
        case Function::Forward: a = forwardAt[i]; break;
        case Function::AfterDirectory: a = directory + directorySize; break;
      }
      if (i < tableSlots) put32(e, functions - kExportRva + 4 * i, a);
    }
    put32(e, 12, moduleName);
    put32(e, 16, shape.base);
    put32(e, 20, count);
    put32(e, 24, static_cast<std::uint32_t>(shape.names.size()));
    put32(e, 28, functions);
    put32(e, 32, nameTable);
    put32(e, 36, nameOrdinals);
  }
  if (e.empty()) e.assign(16, '\0');
  // A function just past the directory: the code there is a `ret` too.
  for (const auto& [i, f] : shape.functions)
    if (f.kind == Function::AfterDirectory && shape.exports) {
      if (directorySize >= e.size()) e.resize(directorySize + 1, '\0');
      e[directorySize] = '\xC3';
    }
  const std::uint32_t exportVirtual = static_cast<std::uint32_t>(e.size());
  e.resize(align(e.size(), kFileAlign), '\0');
  const std::uint32_t exportRaw = static_cast<std::uint32_t>(e.size());

  const unsigned sections = std::max(2u, shape.sections);
  const std::size_t peAt = 0x40, optionalAt = peAt + 24;
  const std::size_t headers = align(optionalAt + shape.optionalSize + 40 * sections, kFileAlign);
  std::string h(headers, '\0');
  h[0] = 'M';
  h[1] = 'Z';
  put32(h, 0x3C, peAt);
  std::memcpy(&h[peAt], "PE\0\0", 4);
  put16(h, peAt + 4, shape.machine);
  put16(h, peAt + 6, sections);
  put16(h, peAt + 20, shape.optionalSize);
  put16(h, peAt + 22, shape.characteristics);
  const std::size_t o = optionalAt;
  // The optional header's fixed part is written whatever its declared size:
  // a smaller one overlaps the section table, which is written after it.
  std::string opt(224, '\0');
  put16(opt, 0, 0x10B);
  put32(opt, 4, kFileAlign);
  put32(opt, 20, kCodeRva);
  put32(opt, 24, kExportRva);
  put32(opt, 28, 0x10000000);
  put32(opt, 32, kSectionAlign);
  put32(opt, 36, kFileAlign);
  put16(opt, 40, 4);
  put16(opt, 48, 4);
  const std::uint32_t imageSize = kExportRva + static_cast<std::uint32_t>(align(exportVirtual, kSectionAlign)) +
                                  (sections - 2) * kSectionAlign;
  put32(opt, 56, imageSize);
  put32(opt, 60, static_cast<std::uint32_t>(headers));
  put16(opt, 68, 3);
  put16(opt, 70, 0x0140);
  put32(opt, 72, 0x100000);
  put32(opt, 76, 0x1000);
  put32(opt, 80, 0x100000);
  put32(opt, 84, 0x1000);
  put32(opt, 92, shape.rvaAndSizes);
  if (shape.exports) {
    put32(opt, 96, directory);
    put32(opt, 100, directorySize);
  }
  std::memcpy(&h[o], opt.data(), opt.size());

  const std::uint32_t codeAt = static_cast<std::uint32_t>(headers), exportAt = codeAt + kFileAlign;
  const std::size_t table = o + shape.optionalSize;
  std::memset(&h[table], 0, 40 * sections);
  const auto section = [&](unsigned n, const char* name, std::uint32_t virtualSize, std::uint32_t rva,
                           std::uint32_t rawSize, std::uint32_t rawAt, std::uint32_t flags) {
    const std::size_t s = table + 40 * n;
    std::memcpy(&h[s], name, std::strlen(name));
    put32(h, s + 8, virtualSize);
    put32(h, s + 12, rva);
    put32(h, s + 16, rawSize);
    put32(h, s + 20, rawAt);
    put32(h, s + 36, flags);
  };
  section(0, ".text", 1, kCodeRva, kFileAlign, codeAt, 0x60000020);
  section(1, ".edata", shape.exportVirtualSize ? *shape.exportVirtualSize : exportVirtual, kExportRva, exportRaw,
          exportAt + shape.rawShift, 0x40000040);
  for (unsigned n = 2; n < sections; ++n)
    section(n, ".bss", kSectionAlign, imageSize - (sections - n) * kSectionAlign, 0, 0, 0xC0000080);

  std::string code(kFileAlign, '\0');
  code[0] = '\xC3';  // ret
  if (layout)
    *layout = {
        directory, directorySize, exportAt, codeAt, static_cast<std::uint32_t>(peAt), static_cast<std::uint32_t>(table),
        boundary};
  return h + code + e;
}

// Changes made to a built module's bytes, for the twists no linker makes.
namespace patch {
inline std::uint32_t get32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline void set32(std::string& b, std::size_t at, std::uint32_t v) { detail::put32(b, at, v); }

// A section header's fields, by the section's number from 0.
struct SectionHeader {
  std::uint32_t virtualSize, address, rawSize, rawOffset, flags;
};
inline std::size_t sectionAt(const Layout& l, unsigned n) { return l.sectionTable + 40 * n; }
inline unsigned sectionCount(const std::string& b, const Layout& l) {
  return static_cast<unsigned char>(b[l.peAt + 6]) | static_cast<unsigned char>(b[l.peAt + 7]) << 8;
}
inline SectionHeader section(const std::string& b, const Layout& l, unsigned n) {
  const std::size_t s = sectionAt(l, n);
  return {get32(b, s + 8), get32(b, s + 12), get32(b, s + 16), get32(b, s + 20), get32(b, s + 36)};
}
inline void setSection(std::string& b, const Layout& l, unsigned n, const SectionHeader& h) {
  const std::size_t s = sectionAt(l, n);
  set32(b, s + 8, h.virtualSize);
  set32(b, s + 12, h.address);
  set32(b, s + 16, h.rawSize);
  set32(b, s + 20, h.rawOffset);
  set32(b, s + 36, h.flags);
}
// One more section after the others (the headers hold room for a few).
inline void addSection(std::string& b, const Layout& l, const char* name, const SectionHeader& h) {
  const unsigned n = sectionCount(b, l);
  detail::put16(b, l.peAt + 6, n + 1);
  std::memcpy(&b[sectionAt(l, n)], name, std::strlen(name));
  setSection(b, l, n, h);
}
// The export section cut in two where the forwarders' page begins, each part
// a section of its own (flags for the second): one directory across two.
inline void splitExportSection(std::string& b, const Layout& l, std::uint32_t secondFlags) {
  const std::uint32_t at = l.pageAfterForwarders;
  SectionHeader first = section(b, l, 1);
  SectionHeader second = first;
  first.virtualSize = first.rawSize = at;
  second.virtualSize -= at;
  second.rawSize -= at;
  second.address += at;
  second.rawOffset += at;
  second.flags = secondFlags;
  setSection(b, l, 1, first);
  addSection(b, l, ".edata2", second);
}
// The optional header's fields by their offset in it.
inline std::size_t optionalAt(const Layout& l, std::size_t field) { return l.peAt + 24 + field; }
}  // namespace patch

}  // namespace test_module
