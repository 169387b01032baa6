// The export table of a 32-bit Windows DLL, read from its file: the module is
// never loaded and none of its code runs. The image is read as the loader
// lays it out (the headers, then each section's bytes where the loader takes
// them from the file, zeros after them), and every read is bounded and
// checked against the file, whatever its headers say: a piece of at most
// kMostText bytes at a time, a bounded number of them a lookup, and nothing
// kept beyond the section table and one forwarder's text.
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
  NotDll,               // a program, not a DLL (the DLL flag of its file header clear)
  TooManySections,      // more sections than Windows loads (kMostSections)
  SectionOutsideImage,  // a section reaches past the image's size: the loader refuses it
  BadExportTable,       // the export directory lies outside the module's bytes
  // A module no linker makes, on which the loaders of Windows and Wine part
  // or the loader's way is not known: damage() says which property.
  Damaged,
};

enum class State {
  Present,  // exported, at an address inside the module
  Missing,  // not exported
  // Forwarded to another module, which is not looked at: without a Resolver,
  // or one that cannot say where the loader would find it (`where` says why).
  Forwarded,
  // Found by the loader at an address outside the module, or a lookup the
  // loader cannot finish (a forwarding loop, tables or a text outside the image).
  Broken,
};

struct Lookup {
  State state = State::Missing;
  // The function's address (RVA) when present, in the module it was found
  // in: another one when reached through a Resolver.
  std::uint32_t address = 0;
  // The first forwarder text met, as the image holds it (its first
  // kMostText - 1 bytes), and where its first byte lies in the file; when
  // `forwarderInFile` the text is the file's bytes from there. Every forward
  // to the module itself is followed, and through a Resolver every forward to
  // another, at most kMostForwards in a row in all.
  std::string forwarder;
  std::uint64_t forwarderOffset = 0;
  bool forwarderInFile = false;
  unsigned forwards = 0;
  // For Broken, and for a forwarder the loader cannot follow (Missing):
  // what is wrong, in a few words.
  const char* why = "";
  // Where a forward to another module was followed (a Resolver's words):
  // the file the entry was found in, or the one that lacks it, the folders
  // looked in for a module not found, what is damaged in that module, and
  // where Windows might take another module of the name; "" when the lookup
  // stayed inside the module.
  std::string where;
};

class ExportTable;

// Finds the module a forwarder names as Windows' loader would, for a lookup
// to follow the forward into it. Only the resolver knows a file system.
class Resolver {
 public:
  struct Found {
    // The module read, or null: none found (`where` says where it was
    // looked for), or found and unusable (`damaged`, `where` says why).
    const ExportTable* module = nullptr;
    bool damaged = false;
    // The loader finds the module in a way the resolver does not follow
    // (`where` says which): the entry stays Forwarded.
    bool unknown = false;
    // Another module of the name the loader may take instead (Windows' known
    // DLLs, Wine's own modules), or null: a lookup follows both and takes
    // the worse verdict.
    const ExportTable* other = nullptr;
    std::string where, otherWhere;  // the modules' files, for the notes
    // Where Windows' own search could find a module this one did not read.
    std::string caveat;
  };
  virtual ~Resolver() = default;
  // `name`: the forwarder's module as it gives it (its text before the
  // entry's dot), neither the module the forwarder is in nor the one
  // checked. The same module is to be the same ExportTable each time it is
  // found, for a loop through modules to be told.
  virtual Found find(const std::string& name) = 0;
};

// Forwarders followed inside the module in a row. A loop is told by an
// entry met twice; a longer chain without one is taken for damaged (the
// loaders follow each forward a call deeper: a long chain may run them out
// of stack).
inline constexpr unsigned kMostForwards = 64;
// The most bytes read from the file at once, and the most of a forwarder's
// text kept in a lookup, zero included.
inline constexpr std::size_t kMostText = 256;
// The longest forwarder text read, zero included: the loader of Windows holds
// it in a counted string of 16 bits; a longer one is taken for damaged.
inline constexpr std::size_t kLongestForwarder = 0xFFFF;
// The most sections the loader of Windows XP takes in a module (Wine's takes
// no more). Later loaders may take more: a module beyond it is refused all
// the same, a "do not install" rather than a "go" on a guess.
inline constexpr unsigned kMostSections = 96;
// The most modules a lookup steps into, over every way the loader may take:
// beyond it the lookup is taken for one the reader cannot finish.
inline constexpr unsigned kMostModuleSteps = 256;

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
  // For Damaged: which property of the module, in a few words.
  const std::string& damage() const { return damage_; }

  // SizeOfImage rounded up as the loader rounds it.
  std::uint32_t imageSize() const { return imageSize_; }
  bool hasExports() const { return hasExports_; }
  std::uint32_t ordinalBase() const { return base_; }
  std::uint32_t functionCount() const { return functions_; }
  std::uint32_t nameCount() const { return names_; }
  // The module's own name in its export directory (empty when unreadable),
  // and its offset in the file.
  const std::string& exportName() const { return exportName_; }
  std::uint64_t exportNameOffset() const { return exportNameOffset_; }
  // Whether the name is the file's bytes at that offset, in one piece.
  bool exportNameInFile() const { return exportNameInFile_; }

  // What GetProcAddress(module, ordinal) would find, without calling it;
  // forwards to other modules followed through `resolver` when given.
  Lookup byOrdinal(std::uint32_t ordinal, Resolver* resolver = nullptr) const;
  // The name forwards to this module give (its file's name without ".dll").
  const std::string& self() const { return self_; }

 private:
  // A section where the loader maps it: `mappedSize` bytes from `address`,
  // the first `rawSize` of them from the file at `rawOffset` (zeros past the
  // file's end), zeros after.
  struct Section {
    std::uint32_t address = 0, mappedSize = 0, rawOffset = 0, rawSize = 0;
    bool readable = true;
  };
  // Why a read of the image fails.
  enum class Miss { None, Outside, NoRead, File };
  // The steps of the constructor; each false when the module is unreadable.
  bool readHeaders(std::uint64_t& sectionTable, std::uint16_t& sectionCount);
  bool readSections(std::uint64_t at, std::uint16_t count);
  void readDirectory();
  void truncated(std::uint64_t needed);
  void damaged(std::string why);
  // The piece of the image at `rva`: the file offset of its bytes, how many
  // of them come from the file (`inFile`, zeros after) and how many the
  // piece holds (`inImage`). The later section wins where two would meet.
  Miss locate(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& inFile, std::uint64_t& inImage) const;
  // The n bytes of the image at `rva`, across pieces as the loader's memory
  // runs on; n at most kMostText.
  Miss readRva(std::uint64_t rva, void* to, std::size_t n) const;
  Miss readU32(std::uint64_t rva, std::uint32_t& value) const;
  // How many of `most` bytes at `rva` lie in the part of the image there.
  Miss within(std::uint64_t rva, std::size_t most, std::size_t& n) const;
  // A zero-ended text at `rva` of fewer than `most` bytes (Outside when
  // longer), read as far as it runs, across pieces as the loader reads it.
  Miss readText(std::uint32_t rva, std::size_t most, std::string& text) const;
  // strcmp of `name` with the text at `rva`, reading no further than strcmp.
  Miss compareText(std::uint32_t rva, const std::string& name, int& order) const;
  struct Walk;
  void lookUp(const ExportTable* module, std::uint32_t index, Lookup& out, Walk& walk) const;
  // The entry `entry` of the forwarder's text in `module` (this one or
  // another): its index, or false with `out` set.
  static bool entryIndex(const ExportTable& module, const std::string& entry, std::uint32_t& index, Lookup& out);
  // 1 found, 0 not exported, -1 the lookup cannot be told (`why`).
  int indexOfName(const std::string& name, std::uint32_t& index, const char*& why) const;
  // Whether the n bytes at `rva` are the file's own, in one piece at `offset`.
  bool wholeInFile(std::uint32_t rva, std::size_t n, std::uint64_t& offset) const;

  const Source& source_;
  std::string self_;
  Unreadable unreadable_ = Unreadable::None;
  std::uint64_t detail_ = 0;
  std::vector<Section> sections_;
  std::uint32_t headersSize_ = 0, imageSize_ = 0, sectionAlignment_ = 0;
  std::uint64_t headersEnd_ = 0;  // the end of the PE header and the section table in the file
  bool hasExports_ = false;
  std::uint32_t directory_ = 0, directorySize_ = 0;
  std::uint32_t base_ = 0, functions_ = 0, names_ = 0;
  std::uint32_t functionTable_ = 0, nameTable_ = 0, nameOrdinalTable_ = 0;
  std::string exportName_;
  std::uint64_t exportNameOffset_ = 0;
  bool exportNameInFile_ = false;
  std::string damage_;
};

}  // namespace pe
