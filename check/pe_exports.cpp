#include "check/pe_exports.h"

#include <algorithm>
#include <cstring>

namespace pe {
namespace {

// The few numbers of the PE format this reader needs.
constexpr std::uint16_t kMz = 0x5A4D;           // "MZ"
constexpr std::uint32_t kPeSignature = 0x4550;  // "PE\0\0"
constexpr std::uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kFileDll = 0x2000;
constexpr std::uint64_t kDosHeaderSize = 64, kNewHeaderField = 0x3C;
constexpr std::uint64_t kFileHeaderSize = 20, kSectionHeaderSize = 40;
constexpr std::uint16_t kOptionalHeaderBase = 96;  // PE32, before the data directories
constexpr std::uint32_t kExportDirectorySize = 40;

std::uint16_t u16At(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32At(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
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
  const std::uint64_t size = source.size();
  const auto truncated = [&](std::uint64_t needed) {
    unreadable_ = Unreadable::Truncated;
    detail_ = needed;
  };

  unsigned char dos[kDosHeaderSize];
  if (!source.read(0, dos, 2) || u16At(dos) != kMz) {
    unreadable_ = Unreadable::NotWindowsModule;
    return;
  }
  if (!source.read(0, dos, sizeof dos)) {
    truncated(kDosHeaderSize);
    return;
  }
  const std::uint64_t peAt = u32At(dos + kNewHeaderField);

  unsigned char head[4 + kFileHeaderSize + 2];
  if (!source.read(peAt, head, sizeof head)) {
    truncated(peAt + sizeof head);
    return;
  }
  if (u32At(head) != kPeSignature) {
    unreadable_ = Unreadable::NotPe;
    return;
  }
  const unsigned char* file = head + 4;
  const std::uint16_t machine = u16At(file), sectionCount = u16At(file + 2);
  const std::uint16_t optionalSize = u16At(file + 16), characteristics = u16At(file + 18);
  const std::uint16_t magic = u16At(file + kFileHeaderSize);
  if (optionalSize < 2 || (magic != kPe32 && magic != kPe32Plus)) {
    unreadable_ = Unreadable::NotPe;
    return;
  }
  if (magic == kPe32Plus) {
    unreadable_ = Unreadable::Module64;
    return;
  }
  if (machine != kMachineI386) {
    unreadable_ = Unreadable::NotX86;
    detail_ = machine;
    return;
  }
  if (!(characteristics & kFileDll)) {
    unreadable_ = Unreadable::NotDll;
    return;
  }
  if (sectionCount > kMostSections) {
    unreadable_ = Unreadable::TooManySections;
    detail_ = sectionCount;
    return;
  }
  if (optionalSize < kOptionalHeaderBase) {
    unreadable_ = Unreadable::NotPe;
    return;
  }

  const std::uint64_t optionalAt = peAt + 4 + kFileHeaderSize;
  unsigned char optional[kOptionalHeaderBase + 8];
  const std::size_t optionalRead = optionalSize >= sizeof optional ? sizeof optional : kOptionalHeaderBase;
  if (!source.read(optionalAt, optional, optionalRead)) {
    truncated(optionalAt + optionalRead);
    return;
  }
  imageSize_ = u32At(optional + 56);
  headersSize_ = u32At(optional + 60);
  const std::uint32_t directories = u32At(optional + 92);
  if (directories >= 1 && optionalRead == sizeof optional) {
    directory_ = u32At(optional + kOptionalHeaderBase);
    directorySize_ = u32At(optional + kOptionalHeaderBase + 4);
  }

  // The section table, and every section's bytes inside the file.
  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  const std::uint64_t sectionsEnd = sectionsAt + sectionCount * kSectionHeaderSize;
  if (sectionsEnd > size) {
    truncated(sectionsEnd);
    return;
  }
  sections_.reserve(sectionCount);
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    unsigned char s[kSectionHeaderSize];
    if (!source.read(sectionsAt + i * kSectionHeaderSize, s, sizeof s)) {
      truncated(sectionsEnd);
      return;
    }
    const Section section{u32At(s + 12), u32At(s + 8), u32At(s + 20), u32At(s + 16)};
    const std::uint64_t rawEnd = std::uint64_t{section.rawOffset} + section.rawSize;
    if (section.rawSize && rawEnd > size) {
      truncated(rawEnd);
      return;
    }
    sections_.push_back(section);
  }
  if (headersSize_ > size) {
    truncated(headersSize_);
    return;
  }

  if (directory_ == 0) return;  // a DLL that exports nothing
  unsigned char d[kExportDirectorySize];
  if (!readRva(directory_, d, sizeof d)) {
    unreadable_ = Unreadable::BadExportTable;
    return;
  }
  hasExports_ = true;
  base_ = u32At(d + 16);
  functions_ = u32At(d + 20);
  names_ = u32At(d + 24);
  functionTable_ = u32At(d + 28);
  nameTable_ = u32At(d + 32);
  nameOrdinalTable_ = u32At(d + 36);
  if (!readText(u32At(d + 12), exportName_, exportNameOffset_)) exportName_.clear();
}

bool ExportTable::locate(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& inFile,
                         std::uint64_t& inImage) const {
  for (const Section& s : sections_) {
    const std::uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    if (rva < s.address || rva - s.address >= extent) continue;
    const std::uint32_t at = rva - s.address;
    offset = std::uint64_t{s.rawOffset} + at;
    inImage = extent - at;
    inFile = at < s.rawSize ? std::min<std::uint64_t>(s.rawSize - at, inImage) : 0;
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
      out.state = State::Broken;
      out.why = "its forwarder lies outside the file";
      return;
    }
    if (out.forwards++ == 0) {
      out.forwarder = text;
      out.forwarderOffset = offset;
    }
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
      out.state = State::Broken;
      out.why = "its forwarder names no module and entry";
      return;
    }
    if (!namesSelf(std::string_view(text).substr(0, dot), self_)) {
      out.state = State::Forwarded;
      return;
    }
    const std::string entry = text.substr(dot + 1);
    if (entry[0] == '#') {
      // "#ordinal": at most five digits, an ordinal being 16 bits.
      std::uint32_t ordinal = 0;
      if (entry.size() < 2 || entry.size() > 6) {
        out.state = State::Broken;
        out.why = "its forwarder's ordinal is no ordinal";
        return;
      }
      for (std::size_t i = 1; i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9') {
          out.state = State::Broken;
          out.why = "its forwarder's ordinal is no ordinal";
          return;
        }
        ordinal = ordinal * 10 + static_cast<std::uint32_t>(entry[i] - '0');
      }
      if (ordinal < base_) {
        out.state = State::Missing;
        return;
      }
      index = ordinal - base_;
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
  if (unreadable_ != Unreadable::None || !hasExports_ || ordinal < base_) return out;
  lookUp(ordinal - base_, out);
  return out;
}

}  // namespace pe
