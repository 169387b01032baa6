#include "export/export_options.h"

#include <cstdint>

#include "host/host_api.h"
#include "host/host_values.h"
#include "host/profile_access.h"

namespace merdal {
namespace {

// The stored form: seven quoted texts separated by commas. The read gives each
// conversion its field's room less the zero, so a longer stored item cannot
// run past it; both formats are made from the list of the options.
struct OptionsFormat {
  char bytes[64];
};

constexpr OptionsFormat makeFormat(bool read) {
  OptionsFormat f{};
  std::size_t at = 0;
  const auto append = [&](const char* text) {
    while (*text) f.bytes[at++] = *text++;
  };
  const auto appendNumber = [&](std::size_t n) {
    std::size_t scale = 1;
    while (n / scale >= 10) scale *= 10;
    for (; scale > 0; scale /= 10) f.bytes[at++] = static_cast<char>('0' + n / scale % 10);
  };
  bool first = true;
  const auto addField = [&](std::size_t room) {
    if (!first) append(",");
    first = false;
    if (read) {
      append("%");
      appendNumber(room - 1);
      append("s");
    } else {
      append("\"%s\"");
    }
  };
#define MERDAL_OPTION_FORMAT(member, field) addField(sizeof(ExportOptions::member));
  MERDAL_EXPORT_OPTIONS(MERDAL_OPTION_FORMAT)
#undef MERDAL_OPTION_FORMAT
  return f;
}

constexpr OptionsFormat kReadFormatText = makeFormat(true);
constexpr OptionsFormat kWriteFormatText = makeFormat(false);
constexpr const char* kReadFormat = kReadFormatText.bytes;
constexpr const char* kWriteFormat = kWriteFormatText.bytes;

// Every text ends inside its room, whatever the host left there.
void endTexts(ExportOptions& o) {
  withOptionTexts(o, [](auto&... text) { ((text[sizeof text - 1] = 0), ...); });
}

// The stored form cannot hold a double quote: the host's reading of the
// quoted items would go wrong from there on. Each becomes an apostrophe in the
// options themselves, so what this run uses is what the next one shows.
void replaceQuotes(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '"') *p = '\'';
}

}  // namespace

host::i32 AskExportOptions(ExportOptions& o) {
  // The status is not looked at: the dialog shows whatever the read left.
  withOptionTexts(
      o, [](auto&... text) { host::readProfile(host::kIniFile, host::kIniSection, "Opcje", kReadFormat, text...); });
  endTexts(o);

  const host::i16 code = host::RunDialog(resources::DialogTemplateBlock, resources::kOptionsDialogId, &o,
                                         std::intptr_t{0});
  endTexts(o);
  if (code != host::kClosedByOk) return 1;

  withOptionTexts(o, [](auto&... text) { (replaceQuotes(text), ...); });

  withOptionTexts(
      o, [](auto&... text) { host::writeProfile(host::kIniFile, host::kIniSection, "Opcje", kWriteFormat, text...); });
  return 0;
}

}  // namespace merdal
