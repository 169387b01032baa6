// Writes a small 32-bit Windows DLL (PE32, i386) whose export table holds
// every entry of the host interface, or a chosen variant of it, for the tests
// of merdal-check --host. Each export points at one `ret`.
//
// make_test_dll OUT [option...]
//   --omit ORDINAL           leave the entry out of the table
//   --just ORDINAL           a table of only the entries named so (and those
//                            given --forward or --name): a small module
//   --forward ORDINAL=TEXT   export it as a forwarder ("MODULE.NAME", "MODULE.#N")
//   --name ORDINAL=NAME      export it by this name as well
//   --pe32plus               a 64-bit module (PE32+, x86-64) with the same table
//   --program                an executable program, not a DLL
//   --no-exports             no export table at all
//   --module-name NAME       the name the export table gives the module
//                            (TALMOR.dll unless given); \xNN is the byte NN,
//                            which a command line under Windows would recode
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/talmor_entry_use.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
std::size_t align(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "make_test_dll: %s\nusage: make_test_dll OUT [--omit N] [--forward N=TEXT] [--name N=NAME] "
               "[--just N] [--pe32plus] [--program] [--no-exports] [--module-name NAME]\n",
               why);
  std::exit(2);
}

unsigned ordinalOf(const std::string& text) {
  char* end = nullptr;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end || n == 0 || n > 0xFFFF) usage("not an ordinal");
  return static_cast<unsigned>(n);
}

std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
      out += static_cast<char>(std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) usage("no output file");
  std::set<unsigned> ordinals;
  for (const host::EntryUse& e : host::kEntryUses) ordinals.insert(e.ordinal);
  std::map<unsigned, std::string> forwards, names;
  std::set<unsigned> just;
  bool pe32plus = false, program = false, exports = true;
  std::string moduleNameText = "TALMOR.dll";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&] {
      if (i + 1 >= argc) usage("an option without its value");
      return std::string(argv[++i]);
    };
    const auto pair = [&](std::map<unsigned, std::string>& to) {
      const std::string v = value();
      const std::size_t eq = v.find('=');
      if (eq == std::string::npos) usage("ORDINAL=TEXT expected");
      const unsigned n = ordinalOf(v.substr(0, eq));
      ordinals.insert(n);
      to[n] = v.substr(eq + 1);
    };
    if (a == "--omit") {
      ordinals.erase(ordinalOf(value()));
    } else if (a == "--just") {
      just.insert(ordinalOf(value()));
    } else if (a == "--forward") {
      pair(forwards);
    } else if (a == "--name") {
      pair(names);
    } else if (a == "--pe32plus") {
      pe32plus = true;
    } else if (a == "--program") {
      program = true;
    } else if (a == "--no-exports") {
      exports = false;
    } else if (a == "--module-name") {
      moduleNameText = unescaped(value());
    } else {
      usage("unknown option");
    }
  }

  if (!just.empty()) {
    ordinals = just;
    for (const auto& [n, text] : forwards) ordinals.insert(n);
    for (const auto& [n, text] : names) ordinals.insert(n);
  }

  // One section at 0x1000 (file offset 0x200): a `ret`, then the export
  // directory, its tables and texts.
  constexpr std::uint32_t kSectionRva = 0x1000, kFileAlign = 0x200, kSectionAlign = 0x1000;
  Bytes s(16, 0);
  s[0] = 0xC3;  // ret
  const std::uint32_t directory = kSectionRva + static_cast<std::uint32_t>(s.size());
  std::uint32_t directorySize = 0;
  if (exports && !ordinals.empty()) {
    const unsigned base = *ordinals.begin(), count = *ordinals.rbegin() - base + 1;
    s.resize(s.size() + 40, 0);
    const std::size_t d = directory - kSectionRva;
    const auto here = [&] { return kSectionRva + static_cast<std::uint32_t>(s.size()); };
    const std::uint32_t functions = here();
    s.resize(s.size() + 4 * count, 0);
    std::vector<std::pair<std::string, unsigned>> byName;  // the name table is sorted
    for (const auto& [n, name] : names) byName.emplace_back(name, n);
    std::sort(byName.begin(), byName.end());
    const std::uint32_t nameTable = here();
    s.resize(s.size() + 4 * byName.size(), 0);
    const std::uint32_t nameOrdinals = here();
    s.resize(align(s.size() + 2 * byName.size(), 4), 0);
    const auto text = [&](const std::string& t) {
      const std::uint32_t at = here();
      s.insert(s.end(), t.begin(), t.end());
      s.push_back(0);
      return at;
    };
    const std::uint32_t moduleName = text(moduleNameText);
    for (std::size_t i = 0; i < byName.size(); ++i) {
      const std::uint32_t at = text(byName[i].first);
      put32(s, nameTable - kSectionRva + 4 * i, at);
      put16(s, nameOrdinals - kSectionRva + 2 * i, byName[i].second - base);
    }
    std::map<unsigned, std::uint32_t> forwardAt;
    for (const auto& [n, t] : forwards) forwardAt[n] = text(t);
    directorySize = here() - directory;  // forwarders lie inside the directory
    for (unsigned n : ordinals)
      put32(s, functions - kSectionRva + 4 * (n - base), forwardAt.count(n) ? forwardAt[n] : kSectionRva);
    put32(s, d + 12, moduleName);
    put32(s, d + 16, base);
    put32(s, d + 20, count);
    put32(s, d + 24, static_cast<std::uint32_t>(byName.size()));
    put32(s, d + 28, functions);
    put32(s, d + 32, nameTable);
    put32(s, d + 36, nameOrdinals);
  }
  const std::size_t rawSize = align(s.size(), kFileAlign);
  s.resize(rawSize, 0);

  const std::size_t optionalSize = pe32plus ? 240 : 224;
  Bytes h(kFileAlign, 0);
  h[0] = 'M';
  h[1] = 'Z';
  put32(h, 0x3C, 0x40);
  std::size_t at = 0x40;
  std::memcpy(&h[at], "PE\0\0", 4);
  at += 4;
  put16(h, at, pe32plus ? 0x8664 : 0x14C);  // machine
  put16(h, at + 2, 1);                      // one section
  put16(h, at + 16, static_cast<std::uint32_t>(optionalSize));
  put16(h, at + 18, (program ? 0 : 0x2000) | 0x0002 | (pe32plus ? 0x0020 : 0x0100));
  at += 20;
  const std::size_t o = at;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(kSectionRva + align(s.size(), kSectionAlign));
  put16(h, o, pe32plus ? 0x20B : 0x10B);
  put32(h, o + 4, static_cast<std::uint32_t>(rawSize));  // size of code
  put32(h, o + 20, kSectionRva);                         // base of code
  std::size_t rest;                                      // section alignment onward
  if (pe32plus) {
    put32(h, o + 24, 0x10000000);  // image base, 64 bits
    rest = o + 32;
  } else {
    put32(h, o + 24, kSectionRva);  // base of data
    put32(h, o + 28, 0x10000000);   // image base
    rest = o + 32;
  }
  put32(h, rest, kSectionAlign);
  put32(h, rest + 4, kFileAlign);
  put16(h, rest + 8, 4);   // operating system version
  put16(h, rest + 16, 4);  // subsystem version
  put32(h, o + 56, imageSize);
  put32(h, o + 60, kFileAlign);  // size of headers
  put16(h, o + 68, 3);           // console subsystem
  put16(h, o + 70, 0x0140);      // dynamic base, NX compatible
  const std::size_t stacks = o + 72, directories = pe32plus ? o + 112 : o + 96;
  const std::size_t step = pe32plus ? 8 : 4;
  put32(h, stacks, 0x100000);
  put32(h, stacks + step, 0x1000);
  put32(h, stacks + 2 * step, 0x100000);
  put32(h, stacks + 3 * step, 0x1000);
  put32(h, directories - 4, 16);  // data directories
  if (directorySize) {
    put32(h, directories, directory);
    put32(h, directories + 4, directorySize);
  }
  const std::size_t section = o + optionalSize;
  std::memcpy(&h[section], ".text", 5);
  put32(h, section + 8, static_cast<std::uint32_t>(s.size()));  // virtual size
  put32(h, section + 12, kSectionRva);
  put32(h, section + 16, static_cast<std::uint32_t>(rawSize));
  put32(h, section + 20, kFileAlign);
  put32(h, section + 36, 0x60000020);  // code, executable, readable

  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(h.data(), 1, h.size(), f) == h.size() &&
                       std::fwrite(s.data(), 1, s.size(), f) == s.size();
  if (std::fclose(f) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
