// The stand-in host's sales register data: one register's documents in the
// order the host delivers them, each with its items. Records are held as the
// host's raw bytes (record_layout.h), so whatever a fixture or a test put
// there reaches the plug-in unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "standin/talmor/register/record_layout.h"

namespace talmor::reg {

struct Item {
  ItemBytes record{};
};

struct Document {
  DocumentBytes record{};
  std::vector<Item> items;

  std::int32_t documentKey() const { return valueOf<std::int32_t>(record, doc::documentKey); }
};

// One register. Item scans find a document's items through an index by
// documentKey, rebuilt on first use after a change, so a nested scan of every
// document's items stays linear in the register's size.
class Register {
 public:
  explicit Register(std::uint16_t number) : number_(number) {}

  std::uint16_t number() const { return number_; }
  std::size_t size() const { return documents_.size(); }
  const Document& document(std::size_t i) const { return documents_.at(i); }

  // Changes reach the scans begun afterwards. Take edit() anew for every
  // change: it is what marks the key index for rebuilding.
  Document& edit(std::size_t i) {
    indexStale_ = true;
    return documents_.at(i);
  }
  // Room for n documents, for building a large register in one go.
  void reserve(std::size_t n) { documents_.reserve(n); }
  Document& add(Document d) {
    indexStale_ = true;
    documents_.push_back(std::move(d));
    return documents_.back();
  }

  // Positions of the documents with this key, in register order.
  const std::vector<std::size_t>& withKey(std::int32_t key) const;

 private:
  std::uint16_t number_;
  std::vector<Document> documents_;
  mutable std::unordered_map<std::int32_t, std::vector<std::size_t>> index_;
  mutable bool indexStale_ = true;
};

inline const std::vector<std::size_t>& Register::withKey(std::int32_t key) const {
  static const std::vector<std::size_t> none;
  if (indexStale_) {
    index_.clear();
    for (std::size_t i = 0; i < documents_.size(); ++i) index_[documents_[i].documentKey()].push_back(i);
    indexStale_ = false;
  }
  const auto it = index_.find(key);
  return it == index_.end() ? none : it->second;
}

}  // namespace talmor::reg
