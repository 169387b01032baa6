// The stand-in host's sales tables: the registers' data, the descriptors of
// tables 44 and 45 with their current-record buffers, and the scan services
// over them (PrepareRegisterKey, GetItemRegister, ScanBegin, ScanNext, ScanEnd).
//
// Registers. Document registers are numbered 1..999; GetItemRegister(r) is
// r + 1000 for them, and any other number is returned unchanged (a scan of a
// register that holds nothing is simply empty).
//
// Key block, 264 bytes, the caller's room; PrepareRegisterKey writes all of it:
//   0  u32  magic "TKEY"
//   4  u16  register
//   6  u16  0
//   8  i32  document key (0: every record of the register)
//  12  u32  check value over bytes 0..11, so a stray block is refused
//  16..263  zero
// With key 0 a document scan yields every document in register order and an
// item scan every item of every document; with a key, a document scan yields
// the documents with that documentKey and an item scan their items.
//
// Scan state, 192 bytes, the caller's room; ScanBegin writes all of it:
//   0  u32  magic "TSCN"
//   4  u32  scan id, unique in the process
//   8  u32  the id's complement
//  12  u32  the store's slot that holds the scan
//  16..191  zero
// The state carries no pointer: ScanNext and ScanEnd look the scan up by slot
// and id, so a garbage, copied or already ended state is refused (ScanNext
// returns 0) and never written through. A refused key or descriptor in ScanBegin still opens a
// scan, an empty one (ScanBegin returns 0), that ScanEnd must end like any
// other; the refusal is counted.
//
// Records reach the plug-in through the store's own descriptors: a document
// scan must be given the table 44 descriptor, an item scan the table 45 one
// (any other is refused), and ScanNext copies the whole record into the
// store's buffer that the descriptor's currentRecord points at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "host/host_types.h"
#include "standin/talmor/register/register_data.h"

namespace talmor::reg {

inline constexpr std::size_t kKeyBlockSize = 264;
inline constexpr std::size_t kScanStateSize = 192;
inline constexpr std::uint16_t kItemRegisterOffset = 1000;

struct ScanCounters {
  std::int64_t begun = 0;          // ScanBegin calls that opened a scan
  std::int64_t ended = 0;          // ScanEnd calls that closed one
  std::int64_t open = 0;           // opened and not yet closed
  std::int64_t documentScans = 0;  // opened over a document register
  std::int64_t itemScans = 0;      // opened over an item register
  std::int64_t refused = 0;        // calls refused: bad key, state or descriptor
};

class RegisterStore {
 public:
  RegisterStore();
  RegisterStore(const RegisterStore&) = delete;
  RegisterStore& operator=(const RegisterStore&) = delete;

  // Data. load() replaces every register; open scans then go on over the new
  // data from their positions. registerFor() creates an empty register when
  // missing and throws std::invalid_argument outside 1..999.
  void load(std::vector<Register> registers);
  Register& registerFor(std::uint16_t number);
  Register* find(std::uint16_t number);
  const Register* find(std::uint16_t number) const;

  // The descriptor of table 44 or 45, or null for any other table. The
  // descriptors and their buffers live as long as the store.
  host::TableDescriptor* descriptor(std::uint16_t table);

  // The host's scan services. None of them throws.
  void PrepareRegisterKey(std::uint16_t reg, host::TableDescriptor** descriptorVar, void* key,
                          std::int32_t documentKey);
  static std::uint16_t GetItemRegister(std::uint16_t reg);
  std::int32_t ScanBegin(void* scan, host::TableDescriptor* descriptor, std::uint16_t reg, const void* key,
                         std::int32_t, std::int32_t);
  std::int32_t ScanNext(void* scan);
  void ScanEnd(void* scan);

  const ScanCounters& counters() const { return counters_; }
  // Zeroes every counter but `open`, which stays the number of open scans.
  void resetCounters();

 private:
  // A slot for one scan. Slots are reused, and keep the room of their
  // position lists, so that the many short item scans of an export cost no
  // allocation each.
  struct OpenScan {
    std::uint32_t id = 0;  // 0 while the slot is free
    const void* state = nullptr;
    bool items = false;
    bool refused = false;
    std::uint16_t documentRegister = 0;
    bool keyed = false;
    std::vector<std::size_t> documents;  // positions, when keyed
    std::size_t doc = 0;                 // next position, in the register or in `documents`
    std::size_t item = 0;                // next item of the current document
    const Register* data = nullptr;      // the register, as found after load number `loads`
    std::uint64_t loads = 0;
  };

  const unsigned char* advance(OpenScan& s);
  const unsigned char* peek(const OpenScan& s) const;
  OpenScan* lookUp(const void* scan);

  std::map<std::uint16_t, Register> registers_;
  std::uint64_t loads_ = 1;  // load() calls, so that scans find their register anew
  DocumentBytes documentRecord_{};
  ItemBytes itemRecord_{};
  host::TableDescriptor documentTable_{};
  host::TableDescriptor itemTable_{};
  std::vector<OpenScan> scans_;
  std::vector<std::uint32_t> freeSlots_;
  ScanCounters counters_;
};

}  // namespace talmor::reg
