// Writes the modules that merdal-check --host and the Windows loader must
// judge alike: copies of a TALMOR.DLL exporting every entry merdal calls, each
// with one hostile twist of its headers or export table. Each goes to
// DIR/NAME/TALMOR.dll (a forward to TALMOR reaches the module itself), and
// DIR/cases lists the names.
//
// make_hostile_modules DIR
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include "check/tests/test_module.h"
#include "host/talmor_entry_use.h"

namespace {

using test_module::Shape;

std::vector<std::uint32_t> entries() {
  std::vector<std::uint32_t> out;
  for (const host::EntryUse& use : host::kEntryUses) out.push_back(use.ordinal);
  return out;
}

std::uint32_t lowest() {
  std::uint32_t low = 0xFFFF;
  for (std::uint32_t o : entries()) low = std::min(low, o);
  return low;
}

// Every entry at index ordinal - base (modulo 2^32).
Shape full(std::uint32_t base = lowest()) {
  Shape s;
  s.base = base;
  for (std::uint32_t o : entries()) s.functions[o - base] = test_module::code();
  return s;
}

// The entries in list order: the first, second, ... of them.
std::uint32_t entry(std::size_t n) { return entries()[n]; }

std::string forwardTo(std::uint32_t ordinal, const char* module = "TALMOR") {
  return std::string(module) + ".#" + std::to_string(ordinal);
}

using test_module::Layout;
using test_module::patch::SectionHeader;

struct Case {
  const char* name;
  std::function<Shape()> make;
  // A twist of the built bytes, for what the shape cannot say.
  std::function<void(std::string&, const Layout&)> twist = nullptr;
};

// Every entry forwarded to the next one in the list, `steps` of them.
Shape chain(std::size_t steps) {
  Shape s = full();
  for (std::size_t i = 0; i < steps; ++i)
    s.functions[entry(i) - s.base] = test_module::forward(forwardTo(entry(i + 1)));
  return s;
}

// The headers with an export directory of 0: a module that exports nothing.
std::string headersExportingNothing(const std::string& b, const Layout& l) {
  std::string h = b.substr(0, l.codeRawOffset);
  test_module::patch::set32(h, test_module::patch::optionalAt(l, 96), 0);
  test_module::patch::set32(h, test_module::patch::optionalAt(l, 100), 0);
  return h;
}

const Case kCases[] = {
    {"plain", [] { return full(); }},
    {"virtual-size-max",
     [] {
       Shape s = full();
       s.exportVirtualSize = 0xFFFFFFFF;
       return s;
     }},
    {"virtual-size-page-past",
     [] {
       Shape s = full();
       s.exportVirtualSize = 0x20000;
       return s;
     }},
    {"virtual-size-far",
     [] {
       Shape s = full();
       s.exportVirtualSize = 0x10000000;
       return s;
     }},
    {"virtual-size-zero",
     [] {
       Shape s = full();
       s.exportVirtualSize = 0;
       return s;
     }},
    {"base-above-ordinals", [] { return full(0xFFFFFF00); }},
    {"base-at-most", [] { return full(0xFFFFFFFF); }},
    {"base-one", [] { return full(1); }},
    {"raw-offset-unaligned",
     [] {
       Shape s = full();
       s.rawShift = 0x10;
       return s;
     }},
    {"raw-offset-last-byte",
     [] {
       Shape s = full();
       s.rawShift = 0x1FF;
       return s;
     }},
    {"optional-header-104",
     [] {
       Shape s = full();
       s.optionalSize = 104;
       s.rvaAndSizes = 1;
       return s;
     }},
    {"optional-header-104-all-directories",
     [] {
       Shape s = full();
       s.optionalSize = 104;
       return s;
     }},
    {"no-directories",
     [] {
       Shape s = full();
       s.rvaAndSizes = 0;
       return s;
     }},
    // The headers of 96 sections within the first page (the short optional
    // header), where the first section begins.
    {"sections-96",
     [] {
       Shape s = full();
       s.sections = 96;
       s.optionalSize = 104;
       s.rvaAndSizes = 1;
       return s;
     }},
    // More than the 96 sections Windows XP's loader takes (Wine's takes no
    // more); later loaders may.
    {"sections-97",
     [] {
       Shape s = full();
       s.sections = 97;
       return s;
     }},
    {"count-most",
     [] {
       Shape s = full();
       s.count = 0xFFFFFFFF;
       return s;
     }},
    {"addresses-zero-and-far",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::zero();
       s.functions[entry(1) - s.base] = test_module::at(0x7FFFFFF0);
       s.functions[entry(2) - s.base] = test_module::at(0x3000);  // just past the image
       s.functions[entry(3) - s.base] = test_module::afterDirectory();
       return s;
     }},
    {"count-short",
     [] {
       Shape s = full();
       s.count = entry(5) - s.base;  // every entry from the sixth one's index on is past the table
       return s;
     }},
    {"forwards-to-itself",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::forward(forwardTo(entry(1)));
       s.functions[entry(2) - s.base] = test_module::forward(forwardTo(entry(3), "talmor.dll"));
       s.functions[entry(4) - s.base] = test_module::forward("TALMOR.DLL.Named");
       s.functions[entry(5) - s.base] = test_module::forward("talmor.dll.Named");
       s.functions[entry(6) - s.base] = test_module::forward("TALMOR.Unnamed");
       s.functions[entry(7) - s.base] = test_module::forward(forwardTo(1));      // below the base
       s.functions[entry(8) - s.base] = test_module::forward(forwardTo(65535));  // past the table
       s.names = {{"Named", entry(9) - s.base}};
       return s;
     }},
    {"forward-ordinal-texts",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.#0");
       s.functions[entry(1) - s.base] = test_module::forward("TALMOR.#999999");
       s.functions[entry(2) - s.base] = test_module::forward("TALMOR.#0" + std::to_string(entry(3)));
       s.functions[entry(4) - s.base] = test_module::forward("TALMOR.#");
       s.functions[entry(5) - s.base] = test_module::forward("TALMOR.#" + std::to_string(entry(6)) + "x");
       // 2^32 more than an entry's ordinal.
       s.functions[entry(7) - s.base] = test_module::forward("TALMOR.#" +
                                                             std::to_string(std::uint64_t{entry(8)} + 0x100000000ull));
       s.functions[entry(9) - s.base] = test_module::forward("TALMOR.#x");
       return s;
     }},
    {"directory-size-zero",
     [] {
       Shape s = full();
       s.directorySize = 0;
       return s;
     }},
    {"machine-x64",
     [] {
       Shape s = full();
       s.machine = 0x8664;
       return s;
     }},
    {"forward-chain-16", [] { return chain(16); }},
    {"forward-wraps-base",
     [] {
       Shape s = full(0xFFFFFF00);
       s.functions[entry(0) - s.base] = test_module::forward(forwardTo(entry(1)));
       return s;
     }},
    {"many-names",
     [] {
       Shape s = full();
       std::vector<std::uint32_t> all = entries();
       for (std::size_t i = 0; i < 300; ++i) {
         char name[16];
         std::snprintf(name, sizeof name, "Name%03zu", i);
         s.names.push_back({name, all[4 + i % (all.size() - 4)] - s.base});
       }
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.Name000");
       s.functions[entry(1) - s.base] = test_module::forward("TALMOR.Name299");
       s.functions[entry(2) - s.base] = test_module::forward("TALMOR.Name150");
       s.functions[entry(3) - s.base] = test_module::forward("TALMOR.Name1500");
       return s;
     }},
    // The name table out of order: the loader's search looks at
    // (low + high) / 2 first and does not find "C"; Windows may try the
    // first name before its search and find "Z" where Wine does not.
    {"names-unsorted",
     [] {
       Shape s = full();
       s.sortNames = false;
       s.names = {
           {"Z", entry(9) - s.base}, {"D", entry(9) - s.base}, {"C", entry(9) - s.base}, {"E", entry(9) - s.base}};
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.C");
       s.functions[entry(1) - s.base] = test_module::forward("TALMOR.Z");
       s.functions[entry(2) - s.base] = test_module::forward("TALMOR.D");
       return s;
     }},
    // PointerToRawData 0: the loader maps zeros, not the file's first bytes,
    // which hold an export directory of TALMOR.dll in the MS-DOS header.
    {"raw-offset-zero", [] { return full(); },
     [](std::string& b, const Layout& l) {
       SectionHeader e = test_module::patch::section(b, l, 1);
       e.rawOffset = 0;
       test_module::patch::setSection(b, l, 1, e);
       const std::uint32_t name = l.codeRawOffset - 16;
       b.replace(name, 11, std::string("TALMOR.dll", 11));
       test_module::patch::set32(b, 12, name);
       test_module::patch::set32(b, 16, lowest());
       test_module::patch::set32(b, 20, 0x10000);
       test_module::patch::set32(b, 28, test_module::kCodeRva);
     }},
    // A third section at the export section's address, of the code's bytes.
    {"sections-same-address", [] { return full(); },
     [](std::string& b, const Layout& l) {
       SectionHeader e = test_module::patch::section(b, l, 1);
       e.rawOffset = l.codeRawOffset;
       e.rawSize = test_module::kFileAlign;
       test_module::patch::addSection(b, l, ".over", e);
     }},
    // e_lfanew past SizeOfHeaders: the file's PE header there maps the
    // module, but at that address the image holds the export section's
    // bytes: no PE header.
    {"pe-header-past-headers", [] { return full(); },
     [](std::string& b, const Layout& l) {
       const auto moved = static_cast<std::uint32_t>(b.size() + 0x40);
       const std::string pe = b.substr(l.peAt, l.codeRawOffset - l.peAt);
       b += std::string(0x40, '\0') + pe;
       b.resize((b.size() + 0x1FF) / 0x200 * 0x200, '\0');
       b.replace(l.peAt, pe.size(), std::string(pe.size(), '\0'));
       test_module::patch::set32(b, 0x3C, moved);
     }},
    // A section at address 0 over the headers, with headers exporting nothing.
    {"section-over-headers", [] { return full(); },
     [](std::string& b, const Layout& l) {
       const std::string h = headersExportingNothing(b, l);
       const auto at = static_cast<std::uint32_t>(b.size());
       b += h;
       test_module::patch::addSection(b, l, ".head", {0, 0, static_cast<std::uint32_t>(h.size()), at, 0x40000040});
     }},
    // The export section without read access: every lookup faults.
    {"export-section-unreadable", [] { return full(); },
     [](std::string& b, const Layout& l) {
       SectionHeader e = test_module::patch::section(b, l, 1);
       e.flags = 0x00000040;
       test_module::patch::setSection(b, l, 1, e);
     }},
    // The forwarders' texts in a section of their own, without read access.
    {"forwarder-section-unreadable",
     [] {
       Shape s = full();
       s.forwardersBeforePage = 0;
       s.functions[entry(0) - s.base] = test_module::forward(forwardTo(entry(1)));
       return s;
     },
     [](std::string& b, const Layout& l) { test_module::patch::splitExportSection(b, l, 0x00000040); }},
    // The export directory across two adjoining sections, a forwarder's text
    // across the two.
    {"directory-across-sections",
     [] {
       Shape s = full();
       s.forwardersBeforePage = 4;
       s.functions[entry(0) - s.base] = test_module::forward(forwardTo(entry(1)));
       s.functions[entry(2) - s.base] = test_module::forward(forwardTo(entry(3)));
       return s;
     },
     [](std::string& b, const Layout& l) { test_module::patch::splitExportSection(b, l, 0x40000040); }},
    // SizeOfRawData 0xFFFFFFFF: far past the end of the file.
    {"raw-size-max", [] { return full(); },
     [](std::string& b, const Layout& l) {
       SectionHeader e = test_module::patch::section(b, l, 1);
       e.rawSize = 0xFFFFFFFF;
       test_module::patch::setSection(b, l, 1, e);
     }},
    // The last section's raw data ends past the file, inside its last 512 bytes.
    {"file-short-of-raw-data", [] { return full(); },
     [](std::string& b, const Layout&) {
       const std::size_t last = b.find_last_not_of('\0');
       b.resize(last + 1);
     }},
    // The last section's raw data a whole 512 bytes past the end of the file.
    {"raw-data-past-file", [] { return full(); },
     [](std::string& b, const Layout& l) {
       SectionHeader e = test_module::patch::section(b, l, 1);
       e.rawSize += 0x200;
       e.virtualSize += 0x200;
       test_module::patch::setSection(b, l, 1, e);
     }},
    // SizeOfHeaders past the end of the file (still inside the first page).
    {"headers-size-past-file", [] { return full(); },
     [](std::string& b, const Layout& l) {
       test_module::patch::set32(b, test_module::patch::optionalAt(l, 60), static_cast<std::uint32_t>(b.size() + 0x10));
     }},
    // The DLL flag clear.
    {"not-dll",
     [] {
       Shape s = full();
       s.characteristics = 0x0102;
       return s;
     }},
    // "#N" read as atoi reads it: blanks and a sign before the digits; a
    // control byte or a "0x" that Windows may read otherwise than Wine.
    {"forward-ordinal-blanks",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.# " + std::to_string(entry(1)));
       s.functions[entry(2) - s.base] = test_module::forward("TALMOR.#+" + std::to_string(entry(3)));
       s.functions[entry(4) - s.base] = test_module::forward("TALMOR.#\t" + std::to_string(entry(5)));
       s.functions[entry(6) - s.base] = test_module::forward("TALMOR.#\x01" + std::to_string(entry(7)));
       char hex[16];
       std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(entry(9)));
       s.functions[entry(8) - s.base] = test_module::forward(std::string("TALMOR.#0x") + hex);
       s.functions[entry(10) - s.base] = test_module::forward("TALMOR.#-" + std::to_string(0x100000000ull - entry(11)));
       return s;
     }},
    // A forward to an export named "", which the name table holds.
    {"forward-empty-name",
     [] {
       Shape s = full();
       s.names = {{"", entry(1) - s.base}, {"Named", entry(1) - s.base}};
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.");
       return s;
     }},
    // A forwarder's text of 300 bytes: leading zeros of its ordinal.
    {"forward-text-long",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::forward("TALMOR.#" + std::string(300, '0') +
                                                             std::to_string(entry(1)));
       return s;
     }},
    {"forward-chain-20", [] { return chain(20); }},
    // Forwards to other modules: an entry that is there, one that is not, a
    // module that is not.
    {"forward-other-modules",
     [] {
       Shape s = full();
       s.functions[entry(0) - s.base] = test_module::forward("KERNEL32.Sleep");
       s.functions[entry(1) - s.base] = test_module::forward("KERNEL32.NoSuchEntryAnywhere");
       s.functions[entry(2) - s.base] = test_module::forward("NOSUCHMODULE.Sleep");
       return s;
     }},
    // SizeOfImage not a multiple of the section alignment: the loader rounds
    // it up; an address just below that and one equal to it.
    {"image-size-unrounded", [] { return full(); },
     [](std::string& b, const Layout& l) {
       const std::size_t sizeAt = test_module::patch::optionalAt(l, 56);
       const std::uint32_t image = test_module::patch::get32(b, sizeAt);
       test_module::patch::set32(b, sizeAt, image - test_module::kSectionAlign + 1);
       const std::uint32_t functions = test_module::patch::get32(b, l.exportRawOffset + 28);
       const auto slot = [&](std::size_t n) {
         return l.exportRawOffset + (functions - test_module::kExportRva) + 4 * (entry(n) - lowest());
       };
       test_module::patch::set32(b, slot(0), image - 1);
       test_module::patch::set32(b, slot(1), image);
     }},
    // The module's name in the headers: the headers are mapped too.
    {"export-name-in-headers", [] { return full(); },
     [](std::string& b, const Layout& l) {
       const std::uint32_t at = l.codeRawOffset - 16;
       b.replace(at, 11, std::string("TALMOR.dll", 11));
       test_module::patch::set32(b, l.exportRawOffset + 12, at);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hostile_modules DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string list;
  for (const Case& c : kCases) {
    const std::string folder = dir + "/" + c.name;
#ifdef _WIN32
    _mkdir(folder.c_str());
#else
    mkdir(folder.c_str(), 0777);
#endif
    Layout layout;
    std::string bytes = test_module::build(c.make(), &layout);
    if (c.twist) c.twist(bytes, layout);
    std::FILE* f = std::fopen((folder + "/TALMOR.dll").c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !written) {
      std::perror(folder.c_str());
      return 1;
    }
    list += std::string(c.name) + "\n";
  }
  std::FILE* f = std::fopen((dir + "/cases").c_str(), "wb");
  if (!f || std::fputs(list.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::perror(dir.c_str());
    return 1;
  }
  return 0;
}
