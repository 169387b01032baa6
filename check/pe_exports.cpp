#include "check/pe_exports.h"

#include <algorithm>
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
constexpr std::size_t kVirtualSize = 8, kAddress = 12, kRawSize = 16, kRawOffset = 20, kSize = 40;
// The loader reads a section's bytes from its raw offset rounded down to this.
constexpr std::uint32_t kRawOffsetUnit = 0x200;
}  // namespace section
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
  // section alignment, inside the image's size, its bytes read from the file
  // where the loader reads them.
  const std::uint64_t image = roundUp(imageSize_, sectionAlignment_);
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
    n.rawSize = u32At(s + section::kRawSize);
    n.rawOffset = u32At(s + section::kRawOffset) / section::kRawOffsetUnit * section::kRawOffsetUnit;
    const std::uint64_t mapped = roundUp(virtualSize ? virtualSize : n.rawSize, sectionAlignment_);
    if (n.address + mapped > image) {
      unreadable_ = Unreadable::SectionOutsideImage;
      detail_ = i + 1u;
      return false;
    }
    n.mappedSize = static_cast<std::uint32_t>(mapped);
    n.rawSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(n.rawSize, mapped));
    const std::uint64_t rawEnd = std::uint64_t{n.rawOffset} + n.rawSize;
    if (n.rawSize && rawEnd > size) {
      truncated(rawEnd);
      return false;
    }
    sections_.push_back(n);
  }
  if (headersSize_ > size) {
    truncated(headersSize_);
    return false;
  }
  return true;
}

void ExportTable::readDirectory() {
  if (directory_ == 0) return;  // a DLL that exports nothing
  unsigned char d[exports::kSize];
  if (!readRva(directory_, d, sizeof d)) {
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
  if (!readText(u32At(d + exports::kName), exportName_, exportNameOffset_)) exportName_.clear();
}

bool ExportTable::locate(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& inFile,
                         std::uint64_t& inImage) const {
  for (const Section& s : sections_) {
    if (rva < s.address || rva - s.address >= s.mappedSize) continue;
    const std::uint32_t at = rva - s.address;
    offset = std::uint64_t{s.rawOffset} + at;
    inImage = s.mappedSize - at;
    inFile = at < s.rawSize ? s.rawSize - at : 0;
    return true;
  }
  if (rva < headersSize_) {  // the headers are mapped as the file holds them
    offset = rva;
    inImage = headersSize_ - rva;
    inFile = inImage;
    return true;
  }
  return false;
}

bool ExportTable::readRva(std::uint64_t rva, void* to, std::size_t n) const {
  std::uint64_t offset, inFile, inImage;
  if (rva > 0xFFFFFFFFu || !locate(static_cast<std::uint32_t>(rva), offset, inFile, inImage) || n > inImage)
    return false;
  const std::size_t fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(n, inFile));
  if (!source_.read(offset, to, fromFile)) return false;
  std::memset(static_cast<unsigned char*>(to) + fromFile, 0, n - fromFile);  // past the section's bytes
  return true;
}

bool ExportTable::readU32(std::uint64_t rva, std::uint32_t& value) const {
  unsigned char b[4];
  if (!readRva(rva, b, sizeof b)) return false;
  value = u32At(b);
  return true;
}

bool ExportTable::readText(std::uint32_t rva, std::string& text, std::uint64_t& offset) const {
  std::uint64_t inFile, inImage;
  if (rva == 0 || !locate(rva, offset, inFile, inImage)) return false;
  const std::size_t fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(inFile, kMostText));
  char buffer[kMostText];
  if (!source_.read(offset, buffer, fromFile)) return false;
  const char* end = static_cast<const char*>(std::memchr(buffer, 0, fromFile));
  if (!end) {
    // Past the section's bytes the image holds zeros: the text ends there.
    if (fromFile == kMostText || inImage == fromFile) return false;
    end = buffer + fromFile;
  }
  text.assign(buffer, static_cast<std::size_t>(end - buffer));
  return true;
}

int ExportTable::indexOfName(const std::string& name, std::uint32_t& index, const char*& why) const {
  // A binary search over the sorted name table, as the loader looks a name up.
  std::uint32_t low = 0, high = names_;
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    std::uint32_t nameAt;
    std::string text;
    std::uint64_t offset;
    if (!readU32(std::uint64_t{nameTable_} + 4ull * middle, nameAt) || !readText(nameAt, text, offset)) {
      why = "its forwarder's name table lies outside the file";
      return -1;
    }
    const int order = std::strcmp(name.c_str(), text.c_str());
    if (order == 0) {
      unsigned char b[2];
      if (!readRva(std::uint64_t{nameOrdinalTable_} + 2ull * middle, b, sizeof b)) {
        why = "its forwarder's ordinal table lies outside the file";
        return -1;
      }
      index = u16At(b);
      return 1;
    }
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  return 0;
}

void ExportTable::lookUp(std::uint32_t index, Lookup& out) const {
  for (;;) {
    if (index >= functions_) {
      out.state = State::Missing;
      return;
    }
    std::uint32_t address;
    if (!readU32(std::uint64_t{functionTable_} + 4ull * index, address)) {
      out.state = State::Broken;
      out.why = "the export table's addresses lie outside the module";
      return;
    }
    if (address == 0) {
      out.state = State::Missing;
      return;
    }
    const bool forwarder = address >= directory_ && address - directory_ < directorySize_;
    if (!forwarder) {
      if (address >= imageSize_) {
        out.state = State::Broken;
        out.why = "its address lies outside the module";
        return;
      }
      out.state = State::Present;
      out.address = address;
      return;
    }
    if (out.forwards == kMostForwards) {
      out.state = State::Broken;
      out.why = "forwarded in a loop";
      return;
    }
    std::string text;
    std::uint64_t offset;
    if (!readText(address, text, offset)) {
      std::uint64_t at, inFile, inImage;
      out.state = State::Broken;
      out.why = locate(address, at, inFile, inImage) ? "its forwarder's text does not end inside its section"
                                                     : "its forwarder lies outside the module";
      return;
    }
    if (out.forwards++ == 0) {
      out.forwarder = text;
      out.forwarderOffset = offset;
    }
    // A forwarder the loader cannot follow is not found: the entry is missing.
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
      out.state = State::Missing;
      out.why = "its forwarder names no module and entry";
      return;
    }
    if (!namesSelf(std::string_view(text).substr(0, dot), self_)) {
      out.state = State::Forwarded;
      return;
    }
    const std::string entry = text.substr(dot + 1);
    if (entry[0] == '#') {
      // "#ordinal": the loader reads the digits up to the first other byte
      // (none read, 0), in 32 bits, leading zeros and all.
      std::uint32_t ordinal = 0;
      for (std::size_t i = 1; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i)
        ordinal = ordinal * 10 + static_cast<std::uint32_t>(entry[i] - '0');
      index = ordinal - base_;  // modulo 2^32, as for an ordinal asked for
      continue;
    }
    const char* why = "";
    const int found = indexOfName(entry, index, why);
    if (found <= 0) {
      out.state = found == 0 ? State::Missing : State::Broken;
      out.why = why;
      return;
    }
  }
}

Lookup ExportTable::byOrdinal(std::uint32_t ordinal) const {
  Lookup out;
  if (unreadable_ != Unreadable::None || !hasExports_) return out;
  // The loader's index, modulo 2^32: a base above the ordinal wraps round.
  lookUp(ordinal - base_, out);
  return out;
}

}  // namespace pe
