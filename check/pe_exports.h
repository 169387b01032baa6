// The export table of a 32-bit Windows DLL, read from its file: the module is
// never loaded and none of its code runs. Every read is bounded and checked
// against the file, whatever its headers say: a lookup reads a few dozen
// pieces of a few hundred bytes at most, and nothing is kept beyond the
// section table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace pe {

// Where the module's bytes come from.
class Source {
 public:
  virtual ~Source() = default;
  virtual std::uint64_t size() const = 0;
  // The n bytes at `offset`; false when they are not all there or cannot be read.
  virtual bool read(std::uint64_t offset, void* to, std::size_t n) const = 0;
};

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  bool read(std::uint64_t offset, void* to, std::size_t n) const override;

 private:
  std::string_view bytes_;
};

// An open file, read piece by piece where it is asked for.
class FileSource final : public Source {
 public:
  // The file's size is taken once: the module is checked as it was then.
  FileSource(std::FILE* file, std::uint64_t size) : file_(file), size_(size) {}
  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, void* to, std::size_t n) const override;
  bool failed() const { return failed_; }  // a read of the file itself failed

 private:
  std::FILE* file_;
  std::uint64_t size_;
  mutable bool failed_ = false;
};

// Why a file is not a readable 32-bit Windows DLL.
enum class Unreadable {
  None,
  NotWindowsModule,     // no MZ header
  Truncated,            // ends before the headers or a section's bytes end
  NotPe,                // an MZ file without a PE header, or a header of no known form
  Module64,             // a PE32+ (64-bit) module
  NotX86,               // a 32-bit module for another processor
  NotDll,               // a program, not a DLL
  TooManySections,      // more sections than Windows loads (kMostSections)
  SectionOutsideImage,  // a section reaches past the image's size: the loader refuses it
  BadExportTable,       // the export directory lies outside the module's bytes
};

enum class State {
  Present,    // exported, at an address inside the module
  Missing,    // not exported
  Forwarded,  // forwarded to another module, which is not looked at
  // Found by the loader at an address outside the module, or a lookup the
  // loader cannot finish (a forwarding loop, tables or a text outside the image).
  Broken,
};

struct Lookup {
  State state = State::Missing;
  std::uint32_t address = 0;  // the function's address (RVA) when present
  // The first forwarder text met, as the file holds it, and where: every
  // forward to the module itself is followed, at most kMostForwards.
  std::string forwarder;
  std::uint64_t forwarderOffset = 0;
  unsigned forwards = 0;
  // For Broken, and for a forwarder the loader cannot follow (Missing):
  // what is wrong, in a few words.
  const char* why = "";
};

// Forwarders followed inside the module before a lookup is taken for a loop.
inline constexpr unsigned kMostForwards = 16;
// The longest text read from the module (a forwarder, a name), zero included.
inline constexpr std::size_t kMostText = 256;
// The most sections the loader of Windows XP takes in a module (Wine's takes
// no more). Later loaders may take more: a module beyond it is refused all
// the same, a "do not install" rather than a "go" on a guess.
inline constexpr unsigned kMostSections = 96;

class ExportTable {
 public:
  // Reads the headers, the section table and the export directory of the
  // module `self` (its name without ".dll": forwards to it are followed).
  ExportTable(const Source& source, std::string_view self);

  Unreadable unreadable() const { return unreadable_; }
  // For NotX86: the machine number; for Truncated: the bytes the headers
  // need; for TooManySections: the sections; for SectionOutsideImage: the
  // section's number, from 1.
  std::uint64_t detail() const { return detail_; }

  std::uint32_t imageSize() const { return imageSize_; }
  bool hasExports() const { return hasExports_; }
  std::uint32_t ordinalBase() const { return base_; }
  std::uint32_t functionCount() const { return functions_; }
  std::uint32_t nameCount() const { return names_; }
  // The module's own name in its export directory (empty when unreadable),
  // and its offset in the file.
  const std::string& exportName() const { return exportName_; }
  std::uint64_t exportNameOffset() const { return exportNameOffset_; }

  // What GetProcAddress(module, ordinal) would find, without calling it.
  Lookup byOrdinal(std::uint32_t ordinal) const;

 private:
  // A section where the loader maps it: `mappedSize` bytes from `address`,
  // the first `rawSize` of them from the file at `rawOffset`, zeros after.
  struct Section {
    std::uint32_t address = 0, mappedSize = 0, rawOffset = 0, rawSize = 0;
  };
  // The steps of the constructor; each false when the module is unreadable.
  bool readHeaders(std::uint64_t& sectionTable, std::uint16_t& sectionCount);
  bool readSections(std::uint64_t at, std::uint16_t count);
  void readDirectory();
  void truncated(std::uint64_t needed);
  // The file offset of the bytes at `rva`, and how many may be read there
  // from the file (`inFile`) and in the image (`inImage`, the rest zeros).
  bool locate(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& inFile, std::uint64_t& inImage) const;
  bool readRva(std::uint64_t rva, void* to, std::size_t n) const;
  bool readU32(std::uint64_t rva, std::uint32_t& value) const;
  // A zero-ended text at `rva`, of at most kMostText bytes with its zero,
  // inside the section that holds it (a loader would read on into the next
  // one: such a text is taken for damaged, never for present).
  bool readText(std::uint32_t rva, std::string& text, std::uint64_t& offset) const;
  void lookUp(std::uint32_t index, Lookup& out) const;
  // 1 found, 0 not exported, -1 the tables cannot be read (`why`).
  int indexOfName(const std::string& name, std::uint32_t& index, const char*& why) const;

  const Source& source_;
  std::string self_;
  Unreadable unreadable_ = Unreadable::None;
  std::uint64_t detail_ = 0;
  std::vector<Section> sections_;
  std::uint32_t headersSize_ = 0, imageSize_ = 0, sectionAlignment_ = 0;
  bool hasExports_ = false;
  std::uint32_t directory_ = 0, directorySize_ = 0;
  std::uint32_t base_ = 0, functions_ = 0, names_ = 0;
  std::uint32_t functionTable_ = 0, nameTable_ = 0, nameOrdinalTable_ = 0;
  std::string exportName_;
  std::uint64_t exportNameOffset_ = 0;
};

}  // namespace pe
