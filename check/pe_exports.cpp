#include "check/pe_exports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pe {
namespace {

// The few numbers of the PE format this reader needs, and where its fields lie.
constexpr std::uint16_t kMz = 0x5A4D;           // "MZ"
constexpr std::uint32_t kPeSignature = 0x4550;  // "PE\0\0"
constexpr std::uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint64_t kSignatureSize = 4;

// The MS-DOS header: where the PE header is.
namespace dos {
constexpr std::uint64_t kSize = 64, kNewHeader = 0x3C;
}
// The file header, after the PE signature.
namespace file {
constexpr std::size_t kMachine = 0, kSectionCount = 2, kOptionalSize = 16, kCharacteristics = 18, kSize = 20;
}
// The PE32 optional header. The loader takes its fields where they lie,
// whatever SizeOfOptionalHeader says; that size only places the section table.
namespace optional {
constexpr std::size_t kMagic = 0, kSectionAlignment = 32, kImageSize = 56, kHeadersSize = 60;
constexpr std::size_t kDirectoryCount = 92, kExportDirectory = 96, kExportDirectorySize = 100;
constexpr std::size_t kRead = 104;  // up to the export directory's entry
}  // namespace optional
namespace section {
constexpr std::size_t kVirtualSize = 8, kAddress = 12, kRawSize = 16, kRawOffset = 20, kCharacteristics = 36,
                      kSize = 40;
// The loader reads a section's bytes from its raw offset rounded down to
// this, as many as its raw size rounded up to it, and takes the file to run
// on to its next multiple in zeros.
constexpr std::uint32_t kRawUnit = 0x200;
constexpr std::uint32_t kMemRead = 0x40000000;  // IMAGE_SCN_MEM_READ
}  // namespace section
// The loader rounds the image's size up to whole pages (or to a section
// alignment below a page).
constexpr std::uint32_t kPage = 0x1000;
namespace exports {
constexpr std::size_t kName = 12, kBase = 16, kFunctionCount = 20, kNameCount = 24, kFunctionTable = 28,
                      kNameTable = 32, kNameOrdinalTable = 36, kSize = 40;
}

std::uint16_t u16At(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32At(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// `n` rounded up to a multiple of `unit` (any unit; 0 leaves it as it is).
std::uint64_t roundUp(std::uint64_t n, std::uint32_t unit) { return unit ? (n + unit - 1) / unit * unit : n; }

std::string hex(std::uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(n));
  return text;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A forwarder's module names this one: "TALMOR" or "TALMOR.dll", in any case.
bool namesSelf(std::string_view module, std::string_view self) {
  if (sameIgnoringCase(module, self)) return true;
  return module.size() == self.size() + 4 && sameIgnoringCase(module.substr(0, self.size()), self) &&
         sameIgnoringCase(module.substr(self.size()), ".dll");
}

// "#N": the number as Wine's loader reads it (atoi: blanks, a sign, decimal
// digits, in 32 bits), and as the loader of Windows may read it (with
// RtlCharToInteger: every byte up to 0x20 skipped, a byte taken as signed or
// not, a sign, a "0x", "0o" or "0b" base). Where the readings part, the
// entry is damaged: which one a user's Windows takes is not known.
std::uint32_t atoiNumber(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
  std::uint32_t n = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) n = n * 10 + static_cast<std::uint32_t>(t[i] - '0');
  return minus ? 0u - n : n;
}
std::uint32_t charToIntegerNumber(std::string_view t, bool signedBytes) {
  std::size_t i = 0;
  const auto blank = [&](char c) {
    return signedBytes ? static_cast<signed char>(c) <= ' ' : static_cast<unsigned char>(c) <= ' ';
  };
  while (i < t.size() && blank(t[i])) ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) minus = t[i++] == '-';
  std::uint32_t base = 10;
  if (i + 1 < t.size() && t[i] == '0') {
    const char b = t[i + 1];
    base = b == 'x' ? 16 : b == 'o' ? 8 : b == 'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t n = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    std::uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<std::uint32_t>(c - '0');
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
      digit = static_cast<std::uint32_t>(lower(c) - 'a' + 10);
    else
      break;
    if (digit >= base) break;
    n = n * base + digit;
  }
  return minus ? 0u - n : n;
}

}  // namespace

bool MemorySource::read(std::uint64_t offset, void* to, std::size_t n) const {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  if (n) std::memcpy(to, bytes_.data() + offset, n);
  return true;
}

bool FileSource::read(std::uint64_t offset, void* to, std::size_t n) const {
  if (offset > size_ || n > size_ - offset) return false;
#ifdef _WIN32
  const bool placed = _fseeki64(file_, static_cast<long long>(offset), SEEK_SET) == 0;
#else
  const bool placed = fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
  if (!placed || std::fread(to, 1, n, file_) != n) {
    failed_ = true;  // inside the size taken at the start: the file failed or changed
    return false;
  }
  return true;
}

ExportTable::ExportTable(const Source& source, std::string_view self) : source_(source), self_(self) {
  std::uint64_t sectionTable = 0;
  std::uint16_t sectionCount = 0;
  if (!readHeaders(sectionTable, sectionCount) || !readSections(sectionTable, sectionCount)) return;
  readDirectory();
}

void ExportTable::truncated(std::uint64_t needed) {
  unreadable_ = Unreadable::Truncated;
  detail_ = needed;
}

void ExportTable::damaged(std::string why) {
  unreadable_ = Unreadable::Damaged;
  damage_ = std::move(why);
}

bool ExportTable::readHeaders(std::uint64_t& sectionTable, std::uint16_t& sectionCount) {
  unsigned char d[dos::kSize];
  if (!source_.read(0, d, 2) || u16At(d) != kMz) {
    unreadable_ = Unreadable::NotWindowsModule;
    return false;
  }
  if (!source_.read(0, d, sizeof d)) {
    truncated(dos::kSize);
    return false;
  }
  const std::uint64_t peAt = u32At(d + dos::kNewHeader);

  unsigned char head[kSignatureSize + file::kSize + 2];
  if (!source_.read(peAt, head, sizeof head)) {
    truncated(peAt + sizeof head);
    return false;
  }
  if (u32At(head) != kPeSignature) {
    unreadable_ = Unreadable::NotPe;
    return false;
  }
  const unsigned char* f = head + kSignatureSize;
  const std::uint16_t machine = u16At(f + file::kMachine), characteristics = u16At(f + file::kCharacteristics);
  const std::uint16_t magic = u16At(f + file::kSize + optional::kMagic);
  if (magic != kPe32 && magic != kPe32Plus) {
    unreadable_ = Unreadable::NotPe;
    return false;
  }
  if (magic == kPe32Plus) {
    unreadable_ = Unreadable::Module64;
    return false;
  }
  if (machine != kMachineI386) {
    unreadable_ = Unreadable::NotX86;
    detail_ = machine;
    return false;
  }
  if (!(characteristics & kFileDll)) {
    unreadable_ = Unreadable::NotDll;
    return false;
  }
  sectionCount = u16At(f + file::kSectionCount);
  if (sectionCount > kMostSections) {
    unreadable_ = Unreadable::TooManySections;
    detail_ = sectionCount;
    return false;
  }

  const std::uint64_t optionalAt = peAt + kSignatureSize + file::kSize;
  unsigned char o[optional::kRead];
  if (!source_.read(optionalAt, o, sizeof o)) {
    truncated(optionalAt + sizeof o);
    return false;
  }
  sectionAlignment_ = u32At(o + optional::kSectionAlignment);
  imageSize_ = u32At(o + optional::kImageSize);
  headersSize_ = u32At(o + optional::kHeadersSize);
  if (u32At(o + optional::kDirectoryCount) >= 1) {
    directory_ = u32At(o + optional::kExportDirectory);
    directorySize_ = u32At(o + optional::kExportDirectorySize);
  }
  sectionTable = optionalAt + u16At(f + file::kOptionalSize);
  headersEnd_ = std::max(optionalAt + sizeof o, sectionTable + sectionCount * std::uint64_t{section::kSize});
  return true;
}

bool ExportTable::readSections(std::uint64_t at, std::uint16_t count) {
  const std::uint64_t size = source_.size();
  const std::uint64_t end = at + count * section::kSize;
  if (end > size) {
    truncated(end);
    return false;
  }
  // The image as the loader lays it out: each section on whole units of the
  // section alignment inside the image's size (rounded up), its bytes read
  // from the file where the loader reads them.
  const std::uint32_t unit = sectionAlignment_ && sectionAlignment_ < kPage ? sectionAlignment_ : kPage;
  const std::uint64_t image = roundUp(imageSize_, unit);
  if (image > 0xFFFFFFFFu) {
    damaged("its SizeOfImage (" + hex(imageSize_) + ") is larger than a 32-bit module can be");
    return false;
  }
  // The file as the loader maps it: on to its next 512 bytes, in zeros.
  const std::uint64_t mappedFile = roundUp(size, section::kRawUnit);
  // Windows takes the sections one after another from the headers' end;
  // Wine takes them anywhere, a later one over an earlier.
  std::uint64_t next = roundUp(headersSize_, sectionAlignment_);
  sections_.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    unsigned char s[section::kSize];
    if (!source_.read(at + i * section::kSize, s, sizeof s)) {
      truncated(end);
      return false;
    }
    Section n;
    n.address = u32At(s + section::kAddress);
    const std::uint32_t virtualSize = u32At(s + section::kVirtualSize);
    const std::uint32_t rawSize = u32At(s + section::kRawSize), rawOffset = u32At(s + section::kRawOffset);
    n.readable = (u32At(s + section::kCharacteristics) & section::kMemRead) != 0;
    const std::uint64_t mapped = roundUp(virtualSize ? virtualSize : rawSize, sectionAlignment_);
    if (n.address + mapped > image) {
      unreadable_ = Unreadable::SectionOutsideImage;
      detail_ = i + 1u;
      return false;
    }
    if (n.address != next) {
      damaged("its section " + std::to_string(i + 1) + " lies at " + hex(n.address) + ", not at " + hex(next) +
              (i ? " where the one before it ends" : " where the headers end") +
              ": Windows does not load such a module");
      return false;
    }
    next = n.address + mapped;
    n.mappedSize = static_cast<std::uint32_t>(mapped);
    // PointerToRawData 0: the loader maps zeros, whatever the raw size says.
    if (rawOffset != 0) {
      const std::uint32_t start = rawOffset / section::kRawUnit * section::kRawUnit;
      const std::uint64_t bytes = roundUp(rawSize, section::kRawUnit);
      // More raw data than the file holds: Wine's loader, counting in 32
      // bits, may take it for none at all, or map only what the section
      // holds; what Windows makes of it is not known.
      const auto pastTheFile = [&] {
        damaged("its section " + std::to_string(i + 1) + "'s raw data (" + hex(rawSize) + " bytes at " +
                hex(rawOffset) + ") runs past the end of the file");
        return false;
      };
      if (bytes > 0xFFFFFFFFu) return pastTheFile();
      n.rawOffset = start;
      n.rawSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, mapped));
      if (n.rawSize && (rawOffset >= size || start + std::uint64_t{n.rawSize} > mappedFile)) {
        truncated(std::max<std::uint64_t>(start + std::uint64_t{n.rawSize}, std::uint64_t{rawOffset} + 1));
        return false;
      }
      if (start + bytes > mappedFile) return pastTheFile();
    }
    sections_.push_back(n);
  }
  if (headersSize_ > size) {
    damaged("its SizeOfHeaders (" + hex(headersSize_) + ") runs past the end of the file (" + hex(size) + ")");
    return false;
  }
  if (headersEnd_ > headersSize_) {
    // The loader takes the mapped headers for the module's own: past
    // SizeOfHeaders they are another section's bytes, or none.
    damaged("its PE header and section table end at " + hex(headersEnd_) + ", past its SizeOfHeaders (" +
            hex(headersSize_) + ")");
    return false;
  }
  imageSize_ = static_cast<std::uint32_t>(image);
  return true;
}

void ExportTable::readDirectory() {
  if (directory_ == 0) return;  // a DLL that exports nothing
  unsigned char d[exports::kSize];
  const Miss miss = readRva(directory_, d, sizeof d);
  if (miss == Miss::NoRead) {
    damaged("its export directory lies in a section without read access: every lookup faults");
    return;
  }
  if (miss != Miss::None) {
    unreadable_ = Unreadable::BadExportTable;
    return;
  }
  hasExports_ = true;
  base_ = u32At(d + exports::kBase);
  functions_ = u32At(d + exports::kFunctionCount);
  names_ = u32At(d + exports::kNameCount);
  functionTable_ = u32At(d + exports::kFunctionTable);
  nameTable_ = u32At(d + exports::kNameTable);
  nameOrdinalTable_ = u32At(d + exports::kNameOrdinalTable);
  const std::uint32_t name = u32At(d + exports::kName);
  if (name == 0 || readText(name, kMostText, exportName_) != Miss::None)
    exportName_.clear();
  else
    exportNameInFile_ = wholeInFile(name, exportName_.size(), exportNameOffset_);
}

ExportTable::Miss ExportTable::locate(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& inFile,
                                      std::uint64_t& inImage) const {
  for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
    if (rva < s->address || rva - s->address >= s->mappedSize) continue;
    if (!s->readable) return Miss::NoRead;
    const std::uint32_t at = rva - s->address;
    offset = std::uint64_t{s->rawOffset} + at;
    inImage = s->mappedSize - at;
    inFile = at < s->rawSize ? s->rawSize - at : 0;
    return Miss::None;
  }
  if (rva < headersSize_) {  // the headers are mapped as the file holds them
    offset = rva;
    inImage = headersSize_ - rva;
    inFile = inImage;
    return Miss::None;
  }
  return Miss::Outside;
}

ExportTable::Miss ExportTable::readRva(std::uint64_t rva, void* to, std::size_t n) const {
  auto* out = static_cast<unsigned char*>(to);
  while (n) {
    std::uint64_t offset, inFile, inImage;
    if (rva > 0xFFFFFFFFu) return Miss::Outside;
    const Miss miss = locate(static_cast<std::uint32_t>(rva), offset, inFile, inImage);
    if (miss != Miss::None) return miss;
    const std::size_t here = static_cast<std::size_t>(std::min<std::uint64_t>(n, inImage));
    // Past the file's end (inside its last 512 bytes) and past the section's
    // bytes the image holds zeros.
    const std::uint64_t size = source_.size();
    const std::uint64_t there = offset < size ? std::min(inFile, size - offset) : 0;
    const std::size_t fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(here, there));
    if (fromFile && !source_.read(offset, out, fromFile)) return Miss::File;
    std::memset(out + fromFile, 0, here - fromFile);
    out += here;
    n -= here;
    rva += here;
  }
  return Miss::None;
}

ExportTable::Miss ExportTable::within(std::uint64_t rva, std::size_t most, std::size_t& n) const {
  std::uint64_t offset, inFile, inImage;
  if (rva > 0xFFFFFFFFu) return Miss::Outside;
  const Miss miss = locate(static_cast<std::uint32_t>(rva), offset, inFile, inImage);
  if (miss == Miss::None) n = static_cast<std::size_t>(std::min<std::uint64_t>(most, inImage));
  return miss;
}

ExportTable::Miss ExportTable::readU32(std::uint64_t rva, std::uint32_t& value) const {
  unsigned char b[4];
  const Miss miss = readRva(rva, b, sizeof b);
  if (miss == Miss::None) value = u32At(b);
  return miss;
}

ExportTable::Miss ExportTable::readText(std::uint32_t rva, std::size_t most, std::string& text) const {
  text.clear();
  std::uint64_t at = rva;
  for (;;) {
    char piece[kMostText];
    // A piece inside one part of the image, so that a text at a part's end
    // is read up to its last byte and no further.
    std::size_t n = 0;
    Miss miss = within(at, kMostText, n);
    if (miss == Miss::None) miss = readRva(at, piece, n);
    if (miss != Miss::None) return miss;
    const char* end = static_cast<const char*>(std::memchr(piece, 0, n));
    text.append(piece, end ? static_cast<std::size_t>(end - piece) : n);
    if (text.size() >= most) return Miss::Outside;
    if (end) return Miss::None;
    at += n;
  }
}

ExportTable::Miss ExportTable::compareText(std::uint32_t rva, const std::string& name, int& order) const {
  // strcmp reads both texts up to the first byte that differs, or to their
  // zero: the name table's text no further than the name's zero.
  const char* want = name.c_str();
  std::uint64_t at = rva;
  for (std::size_t left = name.size() + 1;;) {
    char piece[kMostText];
    std::size_t n = 0;
    Miss miss = within(at, std::min<std::size_t>(kMostText, left), n);
    if (miss == Miss::None) miss = readRva(at, piece, n);
    if (miss != Miss::None) return miss;
    for (std::size_t i = 0; i < n; ++i, ++want) {
      const auto a = static_cast<unsigned char>(*want), b = static_cast<unsigned char>(piece[i]);
      if (a != b || a == 0) {
        order = a < b ? -1 : a > b ? 1 : 0;
        return Miss::None;
      }
    }
    left -= n;
    at += n;
  }
}

bool ExportTable::wholeInFile(std::uint32_t rva, std::size_t n, std::uint64_t& offset) const {
  std::uint64_t inFile, inImage;
  if (locate(rva, offset, inFile, inImage) != Miss::None) return false;
  return n <= inFile && offset + n <= source_.size();
}

int ExportTable::indexOfName(const std::string& name, std::uint32_t& index, const char*& why) const {
  const auto unreadable = [&](Miss miss) {
    why = miss == Miss::NoRead ? "its forwarder's name table lies in a section without read access"
                               : "its forwarder's name table lies outside the file";
    return -1;
  };
  const auto ordinalAt = [&](std::uint32_t i, std::uint32_t& to) {
    unsigned char b[2];
    const Miss miss = readRva(std::uint64_t{nameOrdinalTable_} + 2ull * i, b, sizeof b);
    if (miss == Miss::None) to = u16At(b);
    return miss;
  };
  if (names_ == 0) return 0;
  if (names_ > 0x7FFFFFFFu) {
    // The loaders count the names as a signed number.
    why = "its name table is larger than the loader searches";
    return -1;
  }
  // A binary search over the name table, as the loader looks a name up: the
  // middle of low and high inclusive first.
  std::int64_t low = 0, high = std::int64_t{names_} - 1;
  int found = 0;
  std::uint32_t searched = 0;
  while (low <= high) {
    const auto middle = static_cast<std::uint32_t>((low + high) / 2);
    std::uint32_t nameAt = 0;
    int order = 0;
    Miss miss = readU32(std::uint64_t{nameTable_} + 4ull * middle, nameAt);
    if (miss == Miss::None) miss = compareText(nameAt, name, order);
    if (miss != Miss::None) return unreadable(miss);
    if (order == 0) {
      if ((miss = ordinalAt(middle, searched)) != Miss::None) return unreadable(miss);
      found = 1;
      break;
    }
    if (order < 0)
      high = std::int64_t{middle} - 1;
    else
      low = std::int64_t{middle} + 1;
  }
  // The loader of Windows tries the name at the lookup's hint (0 for these
  // lookups) before its search; Wine's does not. Where the two part, the
  // entry is damaged.
  std::uint32_t firstAt = 0;
  int order = 0;
  Miss miss = readU32(nameTable_, firstAt);
  if (miss == Miss::None) miss = compareText(firstAt, name, order);
  if (miss != Miss::None) return unreadable(miss);
  if (order == 0) {
    std::uint32_t first = 0;
    if ((miss = ordinalAt(0, first)) != Miss::None) return unreadable(miss);
    if (!found || first != searched) {
      why = "its name table is out of order: the loaders of Windows and Wine find different entries";
      return -1;
    }
  }
  index = searched;
  return found;
}

// One lookup's way through the modules: the entries forwarded from so far,
// the module it is in, and what Windows might take otherwise on the way.
struct ExportTable::Walk {
  Resolver* resolver = nullptr;
  unsigned* steps = nullptr;  // modules stepped into, over every way taken
  std::vector<std::pair<const ExportTable*, std::uint32_t>> met;
  std::string file;     // the file of the module the lookup is in, "" for the one checked
  std::string caveats;  // each once
};

namespace {

void addNote(std::string& to, const std::string& note) {
  if (note.empty() || to.find(note) != std::string::npos) return;
  if (!to.empty()) to += "; ";
  to += note;
}

// How far a verdict is from the loader giving the entry.
int badness(State state) {
  switch (state) {
    case State::Present: return 0;
    case State::Forwarded: return 1;
    case State::Missing: return 2;
    case State::Broken: return 3;
  }
  return 3;
}

}  // namespace

bool ExportTable::entryIndex(const ExportTable& module, const std::string& entry, std::uint32_t& index, Lookup& out) {
  if (entry.size() > 1 && entry[0] == '#') {
    const std::string_view digits = std::string_view(entry).substr(1);
    const std::uint32_t ordinal = atoiNumber(digits);
    if (ordinal != charToIntegerNumber(digits, false) || ordinal != charToIntegerNumber(digits, true)) {
      out.state = State::Broken;
      out.why = "its forwarder's ordinal is read one way by the loader of Wine, another by that of Windows";
      return false;
    }
    index = ordinal - module.base_;  // modulo 2^32, as for an ordinal asked for
    return true;
  }
  const char* why = "";
  const int found = module.indexOfName(entry, index, why);
  if (found == 1 && (entry.empty() || entry == "#")) {
    // Wine's loader looks such a name up, or reads "#" as ordinal 0; the
    // loader of Windows is not known to.
    out.state = State::Broken;
    out.why = entry.empty() ? "forwarded to an entry named \"\", which the loaders of Windows and Wine may "
                              "take otherwise"
                            : "forwarded to \"#\", which the loaders of Windows and Wine may take otherwise";
    return false;
  }
  if (entry == "#" && found == 0 && 0u - module.base_ < module.functions_) {
    out.state = State::Broken;
    out.why = "forwarded to \"#\", which the loaders of Windows and Wine may take otherwise";
    return false;
  }
  if (found <= 0) {
    out.state = found == 0 ? State::Missing : State::Broken;
    out.why = why;
    return false;
  }
  return true;
}

void ExportTable::lookUp(const ExportTable* m, std::uint32_t index, Lookup& out, Walk& walk) const {
  // The verdict, and where it was reached when that is another module.
  const auto end = [&](State state, const char* why) {
    out.state = state;
    out.why = why;
    if (!walk.file.empty()) {
      out.where = state == State::Present                   ? "found in " + walk.file
                  : state == State::Missing && *why == '\0' ? walk.file + " does not export it"
                                                            : "in " + walk.file;
    }
    addNote(out.where, walk.caveats);
  };
  for (;;) {
    if (index >= m->functions_) return end(State::Missing, "");
    std::uint32_t address = 0;
    const Miss miss = m->readU32(std::uint64_t{m->functionTable_} + 4ull * index, address);
    if (miss != Miss::None) {
      return end(State::Broken, miss == Miss::NoRead
                                    ? "the export table's addresses lie in a section without read access"
                                    : "the export table's addresses lie outside the module");
    }
    if (address == 0) return end(State::Missing, "");
    const bool forwarder = address >= m->directory_ && address - m->directory_ < m->directorySize_;
    if (!forwarder) {
      if (address >= m->imageSize_) return end(State::Broken, "its address lies outside the module");
      out.address = address;
      return end(State::Present, "");
    }
    if (std::find(walk.met.begin(), walk.met.end(), std::make_pair(m, index)) != walk.met.end())
      return end(State::Broken, "forwarded in a loop");
    if (out.forwards == kMostForwards) {
      static_assert(kMostForwards == 64, "the reason names the bound");
      return end(State::Broken, "forwarded more than 64 times in a row");
    }
    walk.met.emplace_back(m, index);
    std::string text;
    const Miss textMiss = m->readText(address, kLongestForwarder, text);
    if (textMiss != Miss::None) {
      std::uint64_t at, inFile, inImage;
      return end(State::Broken,
                 textMiss == Miss::NoRead ? "its forwarder's text lies in a section without read access"
                 : m->locate(address, at, inFile, inImage) == Miss::None
                     ? "its forwarder's text does not end inside the module, or is longer than 65534 bytes"
                     : "its forwarder lies outside the module");
    }
    if (out.forwards++ == 0) {
      out.forwarder = text.substr(0, kMostText - 1);
      out.forwarderInFile = m->wholeInFile(address, out.forwarder.size(), out.forwarderOffset);
      if (!out.forwarderInFile) {
        std::uint64_t inFile, inImage;
        if (m->locate(address, out.forwarderOffset, inFile, inImage) != Miss::None) out.forwarderOffset = 0;
      }
    }
    // A forwarder the loader cannot follow is not found: the entry is missing.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return end(State::Missing, "its forwarder names no module and entry");
    const std::string_view name = std::string_view(text).substr(0, dot);
    const std::string entry = text.substr(dot + 1);
    // The module itself and the one checked are loaded already: the loader
    // takes them by their names. Any other is the resolver's to find.
    const ExportTable* next = namesSelf(name, m->self_) ? m : namesSelf(name, self_) ? this : nullptr;
    if (next == this) walk.file.clear();
    if (!next) {
      if (!walk.resolver) return end(State::Forwarded, "");
      if (++*walk.steps > kMostModuleSteps)
        return end(State::Broken, "forwarded through more modules than merdal-check follows");
      Resolver::Found found = walk.resolver->find(std::string(name));
      addNote(walk.caveats, found.caveat);
      if (found.unknown) {
        walk.file.clear();
        end(State::Forwarded, "");
        out.where = found.where;
        addNote(out.where, walk.caveats);
        return;
      }
      if (found.damaged) {
        walk.file.clear();
        end(State::Broken, "the module it is forwarded to cannot be used");
        out.where = found.where;
        addNote(out.where, walk.caveats);
        return;
      }
      if (!found.module) {
        walk.file.clear();
        end(State::Missing, "");
        out.where = found.where;
        addNote(out.where, walk.caveats);
        return;
      }
      if (found.other) {
        // The loader may take either module: the entry is present only if
        // both give it, and otherwise as the worse of the two says.
        const auto branch = [&](const ExportTable* module, const std::string& file) {
          Lookup l = out;
          Walk w = walk;
          w.file = file;
          std::uint32_t i = 0;
          if (entryIndex(*module, entry, i, l)) {
            lookUp(module, i, l, w);
          } else {
            l.where = l.state == State::Missing && *l.why == '\0' ? file + " does not export it" : "in " + file;
            addNote(l.where, w.caveats);
          }
          return l;
        };
        const Lookup first = branch(found.module, found.where), second = branch(found.other, found.otherWhere);
        const bool secondWorse = badness(second.state) > badness(first.state);
        out = secondWorse ? second : first;
        addNote(out.where, "the loader may take either " + found.where + " or " + found.otherWhere);
        addNote(out.where, walk.caveats);
        return;
      }
      next = found.module;
      walk.file = found.where;
    }
    if (!entryIndex(*next, entry, index, out)) return end(out.state, out.why);
    m = next;
  }
}

Lookup ExportTable::byOrdinal(std::uint32_t ordinal, Resolver* resolver) const {
  Lookup out;
  if (unreadable_ != Unreadable::None || !hasExports_) return out;
  unsigned steps = 0;
  Walk walk;
  walk.resolver = resolver;
  walk.steps = &steps;
  // The loader's index, modulo 2^32: a base above the ordinal wraps round.
  lookUp(this, ordinal - base_, out, walk);
  return out;
}

}  // namespace pe
