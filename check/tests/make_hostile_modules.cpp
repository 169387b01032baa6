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

struct Case {
  const char* name;
  std::function<Shape()> make;
};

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
    {"sections-96",
     [] {
       Shape s = full();
       s.sections = 96;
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
    {"forward-chain-16",
     [] {
       Shape s = full();
       for (std::size_t i = 0; i < 16; ++i)
         s.functions[entry(i) - s.base] = test_module::forward(forwardTo(entry(i + 1)));
       return s;
     }},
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
    const std::string bytes = test_module::build(c.make());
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
