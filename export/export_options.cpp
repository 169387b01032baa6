#include "export/export_options.h"

#include <cstdint>

#include "host/host_api.h"
#include "host/host_values.h"
#include "host/profile_access.h"

namespace merdal {
namespace {

// The stored form: seven quoted texts separated by commas. The read gives each
// conversion its field's length, so a longer stored item cannot run past it.
constexpr const char* kReadFormat = "%8s,%8s,%25s,%25s,%25s,%5s,%5s";
constexpr const char* kWriteFormat = "\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"";

// Every text ends inside its room, whatever the host left there.
void endTexts(ExportOptions& o) {
  for (char* last : {&o.dateFrom[sizeof o.dateFrom - 1], &o.dateTo[sizeof o.dateTo - 1],
                     &o.nameFilter[sizeof o.nameFilter - 1], &o.addressFilter[sizeof o.addressFilter - 1],
                     &o.symbolFilter[sizeof o.symbolFilter - 1],
                     &o.firmAbbreviation[sizeof o.firmAbbreviation - 1],
                     &o.branchSymbol[sizeof o.branchSymbol - 1]})
    *last = 0;
}

// The stored form cannot hold a double quote: the host's reading of the
// quoted items would go wrong from there on. Each becomes an apostrophe in the
// options themselves, so what this run uses is what the next one shows.
void replaceQuotes(ExportOptions& o) {
  for (char* field : {o.dateFrom, o.dateTo, o.nameFilter, o.addressFilter, o.symbolFilter, o.firmAbbreviation,
                      o.branchSymbol})
    for (char* p = field; *p; ++p)
      if (*p == '"') *p = '\'';
}

}  // namespace

host::i32 AskExportOptions(ExportOptions& o) {
  // The status is not looked at: the dialog shows whatever the read left.
  host::readProfile("merdal.ini", "merdal", "Opcje", kReadFormat, o.dateFrom, o.dateTo,
                    o.nameFilter, o.addressFilter, o.symbolFilter, o.firmAbbreviation, o.branchSymbol);
  endTexts(o);

  const host::i16 code =
      host::RunDialog(resources::DialogTemplateBlock, resources::kOptionsDialogId, &o, std::intptr_t{0});
  endTexts(o);
  if (code != host::kClosedByOk) return 1;

  replaceQuotes(o);

  host::writeProfile("merdal.ini", "merdal", "Opcje", kWriteFormat, o.dateFrom, o.dateTo,
                     o.nameFilter, o.addressFilter, o.symbolFilter, o.firmAbbreviation, o.branchSymbol);
  return 0;
}

}  // namespace merdal
