#include "standin/talmor/register/register_store.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/le_bytes.h"

namespace talmor::reg {
namespace {

constexpr std::uint32_t kKeyMagic = 0x59454B54;   // "TKEY"
constexpr std::uint32_t kScanMagic = 0x4E435354;  // "TSCN"

bool isDocumentRegister(std::uint16_t r) { return r >= 1 && r < kItemRegisterOffset; }
bool isItemRegister(std::uint16_t r) { return r > kItemRegisterOffset && r < 2 * kItemRegisterOffset; }

// FNV-1a over the key's meaningful bytes.
std::uint32_t keyCheck(const unsigned char* key) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < 12; ++i) h = (h ^ key[i]) * 16777619u;
  return h;
}

// Asks for a record's bytes ahead of their use: a scan's caller works on one
// record while the next one comes in from memory.
void prefetch(const unsigned char* record, std::size_t size) {
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(record + at);
}

// Scan ids are unique in the process, so a state from another store is refused too.
std::uint32_t nextScanId() {
  static std::atomic<std::uint32_t> next{1};
  std::uint32_t id = next.fetch_add(1);
  if (id == 0) id = next.fetch_add(1);
  return id;
}

}  // namespace

RegisterStore::RegisterStore() {
  documentTable_.recordSize = static_cast<host::i16>(kDocumentRecordSize);
  documentTable_.currentRecord = documentRecord_.data();
  itemTable_.recordSize = static_cast<host::i16>(kItemRecordSize);
  itemTable_.currentRecord = itemRecord_.data();
}

void RegisterStore::load(std::vector<Register> registers) {
  ++loads_;
  registers_.clear();
  for (auto& r : registers) {
    const auto n = r.number();
    registers_.insert_or_assign(n, std::move(r));
  }
}

Register& RegisterStore::registerFor(std::uint16_t number) {
  if (!isDocumentRegister(number)) throw std::invalid_argument("document registers are numbered 1..999");
  return registers_.try_emplace(number, number).first->second;
}

Register* RegisterStore::find(std::uint16_t number) {
  const auto it = registers_.find(number);
  return it == registers_.end() ? nullptr : &it->second;
}

const Register* RegisterStore::find(std::uint16_t number) const {
  const auto it = registers_.find(number);
  return it == registers_.end() ? nullptr : &it->second;
}

host::TableDescriptor* RegisterStore::descriptor(std::uint16_t table) {
  if (table == kDocumentTable) return &documentTable_;
  if (table == kItemTable) return &itemTable_;
  return nullptr;
}

void RegisterStore::PrepareRegisterKey(std::uint16_t reg, host::TableDescriptor** descriptorVar, void* key,
                                       std::int32_t documentKey) {
  if (descriptorVar) *descriptorVar = isItemRegister(reg) ? &itemTable_ : &documentTable_;
  if (!key) {
    ++counters_.refused;
    return;
  }
  auto* k = static_cast<unsigned char*>(key);
  std::memset(k, 0, kKeyBlockSize);
  le::write<std::uint32_t>(k, 0, kKeyMagic);
  le::write<std::uint16_t>(k, 4, reg);
  le::write<std::int32_t>(k, 8, documentKey);
  le::write<std::uint32_t>(k, 12, keyCheck(k));
}

std::uint16_t RegisterStore::GetItemRegister(std::uint16_t reg) {
  return isDocumentRegister(reg) ? static_cast<std::uint16_t>(reg + kItemRegisterOffset) : reg;
}

std::int32_t RegisterStore::ScanBegin(void* scan, host::TableDescriptor* descriptor, std::uint16_t reg, const void* key,
                                      std::int32_t, std::int32_t) {
  if (!scan) {
    ++counters_.refused;
    return 0;
  }
  try {
    if (freeSlots_.empty()) {
      scans_.emplace_back();
      freeSlots_.push_back(static_cast<std::uint32_t>(scans_.size() - 1));
    }
    const std::uint32_t slot = freeSlots_.back();
    OpenScan& s = scans_[slot];
    s.state = scan;
    s.items = isItemRegister(reg);
    s.refused = false;
    s.documentRegister = s.items ? static_cast<std::uint16_t>(reg - kItemRegisterOffset) : reg;
    s.keyed = false;
    s.documents.clear();
    s.doc = 0;
    s.item = 0;
    s.data = nullptr;
    s.loads = 0;

    const auto* k = static_cast<const unsigned char*>(key);
    const bool keyOk = k && le::read<std::uint32_t>(k, 0) == kKeyMagic && le::read<std::uint16_t>(k, 4) == reg &&
                       le::read<std::uint32_t>(k, 12) == keyCheck(k);
    const bool descriptorOk = descriptor == (s.items ? &itemTable_ : &documentTable_);
    if (!keyOk || !descriptorOk) {
      s.refused = true;
      ++counters_.refused;
    } else if (const std::int32_t documentKey = le::read<std::int32_t>(k, 8); documentKey != 0) {
      s.keyed = true;
      if (const Register* r = find(s.documentRegister)) {
        const std::vector<std::size_t>& positions = r->withKey(documentKey);
        s.documents.assign(positions.begin(), positions.end());
      }
    }

    const std::uint32_t id = nextScanId();
    auto* st = static_cast<unsigned char*>(scan);
    std::memset(st, 0, kScanStateSize);
    le::write<std::uint32_t>(st, 0, kScanMagic);
    le::write<std::uint32_t>(st, 4, id);
    le::write<std::uint32_t>(st, 8, ~id);
    le::write<std::uint32_t>(st, 12, slot);
    s.id = id;
    freeSlots_.pop_back();

    ++counters_.begun;
    ++counters_.open;
    ++(s.items ? counters_.itemScans : counters_.documentScans);

    // Whether there is a first record, without moving the scan past it.
    const bool any = advance(s) != nullptr;
    s.doc = 0;
    s.item = 0;
    return any ? 1 : 0;
  } catch (...) {
    ++counters_.refused;
    return 0;
  }
}

std::int32_t RegisterStore::ScanNext(void* scan) {
  OpenScan* s = lookUp(scan);
  if (!s) {
    ++counters_.refused;
    return 0;
  }
  const unsigned char* record = advance(*s);
  if (!record) return 0;
  if (s->items)
    std::memcpy(itemRecord_.data(), record, kItemRecordSize);
  else
    std::memcpy(documentRecord_.data(), record, kDocumentRecordSize);
  if (const unsigned char* next = peek(*s)) prefetch(next, s->items ? kItemRecordSize : kDocumentRecordSize);
  return 1;
}

void RegisterStore::ScanEnd(void* scan) {
  OpenScan* s = lookUp(scan);
  if (!s) {
    ++counters_.refused;
    return;
  }
  s->id = 0;
  s->state = nullptr;
  freeSlots_.push_back(le::read<std::uint32_t>(scan, 12));
  // The state stays readable but no longer names a scan.
  le::write<std::uint32_t>(scan, 0, 0);
  ++counters_.ended;
  --counters_.open;
}

void RegisterStore::resetCounters() {
  counters_ = ScanCounters{};
  counters_.open = static_cast<std::int64_t>(scans_.size() - freeSlots_.size());
}

RegisterStore::OpenScan* RegisterStore::lookUp(const void* scan) {
  if (!scan) return nullptr;
  if (le::read<std::uint32_t>(scan, 0) != kScanMagic) return nullptr;
  const auto id = le::read<std::uint32_t>(scan, 4);
  if (id == 0 || le::read<std::uint32_t>(scan, 8) != ~id) return nullptr;
  const auto slot = le::read<std::uint32_t>(scan, 12);
  if (slot >= scans_.size() || scans_[slot].id != id || scans_[slot].state != scan) return nullptr;
  return &scans_[slot];
}

// The next record of the scan, moving past it; null at the end. Positions are
// checked against the data as it is now, so documents added or replaced while
// the scan is open never lead outside the register.
// The record the next advance() gives, when it is at hand without a search
// (the next item of the same document, for an item scan).
const unsigned char* RegisterStore::peek(const OpenScan& s) const {
  const Register* r = s.data;
  if (s.refused || !r || s.loads != loads_) return nullptr;
  const std::size_t at = !s.keyed ? s.doc : s.doc < s.documents.size() ? s.documents[s.doc] : r->size();
  if (at >= r->size()) return nullptr;
  const Document& d = r->document(at);
  if (!s.items) return d.record.data();
  return s.item < d.items.size() ? d.items[s.item].record.data() : nullptr;
}

const unsigned char* RegisterStore::advance(OpenScan& s) {
  if (s.refused) return nullptr;
  if (!s.data || s.loads != loads_) {
    s.data = find(s.documentRegister);
    s.loads = loads_;
  }
  const Register* r = s.data;
  if (!r) return nullptr;
  const std::size_t count = s.keyed ? s.documents.size() : r->size();
  for (; s.doc < count; ++s.doc, s.item = 0) {
    const std::size_t at = s.keyed ? s.documents[s.doc] : s.doc;
    if (at >= r->size()) continue;
    const Document& d = r->document(at);
    if (!s.items) {
      ++s.doc;
      return d.record.data();
    }
    if (s.item < d.items.size()) return d.items[s.item++].record.data();
  }
  return nullptr;
}

}  // namespace talmor::reg
