// The options of one export: the issue-date range, three filters on the
// contractor, and the user's firm and branch for the export lines. They are
// the data block of dialog 1003 and are kept in "merdal.ini" between runs.
#pragma once

#include <cstddef>

#include "host/host_types.h"
#include "resources/dialog_templates.h"

namespace merdal {

// Seven zero-ended Mazovia texts, back to back, each in its field's room.
struct ExportOptions {
  char dateFrom[9];
  char dateTo[9];
  char nameFilter[26];
  char addressFilter[26];
  char symbolFilter[26];
  char firmAbbreviation[6];
  char branchSymbol[6];
};

namespace detail {
constexpr bool matches(std::size_t offset, std::size_t size, resources::DataField f) {
  return offset == f.offset && size == f.room;
}
}  // namespace detail

#define MERDAL_OPTION_FIELD(member, field) \
  detail::matches(offsetof(ExportOptions, member), sizeof(ExportOptions::member), resources::options_data::field)
static_assert(MERDAL_OPTION_FIELD(dateFrom, kDateFrom));
static_assert(MERDAL_OPTION_FIELD(dateTo, kDateTo));
static_assert(MERDAL_OPTION_FIELD(nameFilter, kNameFilter));
static_assert(MERDAL_OPTION_FIELD(addressFilter, kAddressFilter));
static_assert(MERDAL_OPTION_FIELD(symbolFilter, kSymbolFilter));
static_assert(MERDAL_OPTION_FIELD(firmAbbreviation, kFirmAbbreviation));
static_assert(MERDAL_OPTION_FIELD(branchSymbol, kBranchSymbol));
#undef MERDAL_OPTION_FIELD
static_assert(sizeof(ExportOptions) == resources::options_data::kSize);

// Loads "Opcje", runs dialog 1003 on the options and stores them when the user
// accepts, each double quote in them turned into an apostrophe first. 0 when
// accepted, 1 when the dialog was left any other way.
host::i32 AskExportOptions(ExportOptions& options);

}  // namespace merdal
