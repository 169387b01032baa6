// The options of one export: the issue-date range, three filters on the
// contractor, and the user's firm and branch for the export lines. They are
// the data block of dialog 1003 and are kept in "merdal.ini" between runs.
#pragma once

#include <cstddef>

#include "host/host_types.h"
#include "resources/dialog_templates.h"

namespace merdal {

// Dialog 1003's seven fields, in the order of its data block and of "Opcje":
// each option's member and the data block's field that gives its room. The
// struct, its layout's checks, the ini formats, the ends, the quote
// replacement and the ini calls are all made from this one list.
#define MERDAL_EXPORT_OPTIONS(OPTION)         \
  OPTION(dateFrom, kDateFrom)                 \
  OPTION(dateTo, kDateTo)                     \
  OPTION(nameFilter, kNameFilter)             \
  OPTION(addressFilter, kAddressFilter)       \
  OPTION(symbolFilter, kSymbolFilter)         \
  OPTION(firmAbbreviation, kFirmAbbreviation) \
  OPTION(branchSymbol, kBranchSymbol)

// Seven zero-ended Mazovia texts, back to back, each in its field's room.
struct ExportOptions {
#define MERDAL_OPTION_MEMBER(member, field) char member[resources::options_data::field.room];
  MERDAL_EXPORT_OPTIONS(MERDAL_OPTION_MEMBER)
#undef MERDAL_OPTION_MEMBER
};

namespace detail {
constexpr bool matches(std::size_t offset, std::size_t size, resources::DataField f) {
  return offset == f.offset && size == f.room;
}

template <class F, class... Texts>
decltype(auto) callWith(F& f, Texts&... texts) {
  return f(texts...);
}
}  // namespace detail

// The list in the data block's order: each member where its field lies, and
// every field of the block listed.
#define MERDAL_OPTION_FIELD(member, field)                                                      \
  static_assert(detail::matches(offsetof(ExportOptions, member), sizeof(ExportOptions::member), \
                                resources::options_data::field));
MERDAL_EXPORT_OPTIONS(MERDAL_OPTION_FIELD)
#undef MERDAL_OPTION_FIELD
#define MERDAL_OPTION_COUNT(member, field) +1
static_assert(0 MERDAL_EXPORT_OPTIONS(MERDAL_OPTION_COUNT) == resources::options_data::kFields.size());
#undef MERDAL_OPTION_COUNT
static_assert(sizeof(ExportOptions) == resources::options_data::kSize);

// Calls f with every option's text (a char array, by reference), in the
// list's order, and returns what f returns.
template <class Options, class F>
decltype(auto) withOptionTexts(Options& o, F&& f) {
#define MERDAL_OPTION_TEXT(member, field) , o.member
  return detail::callWith(f MERDAL_EXPORT_OPTIONS(MERDAL_OPTION_TEXT));
#undef MERDAL_OPTION_TEXT
}

// Loads "Opcje", runs dialog 1003 on the options and stores them when the user
// accepts, each double quote in them turned into an apostrophe first. 0 when
// accepted, 1 when the dialog was left any other way.
host::i32 AskExportOptions(ExportOptions& options);

}  // namespace merdal
