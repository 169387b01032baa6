// The three dialogs of the plug-in, assembled at compile time, checked against
// the offsets that the host and the plug-in rely on, and copied into the
// writable block that the host receives.
#include "resources/dialog_templates.h"

#include <utility>

#include "host/host_values.h"
#include "resources/dialog_builder.h"

namespace resources {
namespace {

using namespace dialog_builder;
using namespace host::key;
using host::kListControlId, host::kOkControlId;

// Ten digits in each of the display attributes, to show them side by side.
constexpr auto kProgressDialog = dialog({.id = kProgressDialogId, .box = {0, 0, 48, 5}, .flags = 0x4008},
                                        mz<"Przetwarzanie">,
                                        // One cell outside the text on every side.
                                        frame({.box = {3, 1, 42, 3}, .extra = 3}),
                                        staticText({.id = 0x4003, .box = {4, 2, 40, 1}}, mz<"1234567890\x05"
                                                                                            "1234567890\x02"
                                                                                            "12345\x03"
                                                                                            "67890\x04"
                                                                                            "1234567890">));

// The static text above the list is the list's column layout: a 5-cell
// mark column, then letter (l left, p right), width (-1: the rest) and title.
constexpr auto kSelectionDialog = dialog(
    {.id = kSelectionDialogId, .box = {0, 0, 78, 18}, .flags = 0x0200}, mz<"Wybierz zamówienie">,
    staticText({.id = 0x5801, .box = {2, 3, 74, 1}},
               mz<"z5l17Numer dok.\rl-1Kontrahent\rp15Wartość brutto\rl12Data wyst.">),
    label({.box = {2, 2, 20, 1}, .key = kF3}, mz<"\x02"
                                                 "F3\x01 Dokumenty">),
    list({.id = kListControlId, .box = {2, 4, 74, 9}, .flags = 0x8488}),
    button({.id = kOkControlId, .box = {7, 15, 15, 1}, .flags = 0x0100, .key = kF12}, mz<"\x05"
                                                                                         "F12\x01 OK">),
    button({.id = kIns, .box = {26, 15, 15, 1}, .flags = 0x0100, .key = kIns}, mz<"\x05"
                                                                                  "INS\x01 Zaznacz">),
    button({.id = kCtrlIns, .box = {45, 15, 25, 1}, .flags = 0x0100, .key = kCtrlIns}, mz<"\x05"
                                                                                          "Ctrl-INS\x01 Wszystkie">));

constexpr InputFieldSpec kDateField{
    .maxLength = 8, .options = 0x0208, .kind = kDateKind, .secondLength = 8, .lastWord = 1};
constexpr InputFieldSpec kFilterField{
    .maxLength = 25, .options = 0x0008, .kind = kTextKind, .secondLength = 25, .lastWord = 1};
constexpr InputFieldSpec kSymbolField{
    .maxLength = 5, .options = 0x0008, .kind = kTextKind, .secondLength = 5, .lastWord = 1};

constexpr auto optionField(Box box, const InputFieldSpec& editing) {
  return inputField({.box = box, .flags = 0x0400}, editing);
}

// Each label names the field behind it and carries its function key as id.
// The fields' order fixes the data block: options_data.
constexpr auto kOptionsDialog = dialog(
    {.id = kOptionsDialogId, .box = {0, 0, 53, 12}}, mz<"Podaj dane wejściowe">,
    label({.id = kF2, .box = {2, 2, 12, 1}}, mz<"\x02"
                                                "F2\x01 Okres od">),
    optionField({14, 2, 13, 1}, kDateField),
    label({.id = kF3, .box = {30, 2, 7, 1}}, mz<"\x02"
                                                "F3\x01 do">),
    optionField({37, 2, 13, 1}, kDateField),
    staticText({.box = {2, 4, 36, 1}}, mz<"Wyselekcjonuj dokumenty zawierające w:">),
    label({.id = kF4, .box = {2, 5, 18, 1}}, mz<"\x02"
                                                "F4\x01 nazwie  kontr.">),
    optionField({23, 5, 27, 1}, kFilterField),
    label({.id = kF5, .box = {2, 6, 18, 1}}, mz<"\x02"
                                                "F5\x01 adresie kontr.">),
    optionField({23, 6, 27, 1}, kFilterField),
    label({.id = kF6, .box = {2, 7, 18, 1}}, mz<"\x02"
                                                "F6\x01 symbolu kontr.">),
    optionField({23, 7, 27, 1}, kFilterField),
    label({.id = kF7, .box = {2, 9, 27, 1}}, mz<"\x02"
                                                "F7\x01 Skrót Twojej firmy:">),
    optionField({29, 9, 8, 1}, kSymbolField),
    label({.id = kF8, .box = {2, 10, 27, 1}}, mz<"\x02"
                                                 "F8\x01 Symbol Twojej placówki:">),
    optionField({29, 10, 8, 1}, kSymbolField),
    button({.id = kOkControlId, .box = {39, 9, 10, 1}, .flags = 0x0004, .key = kF12}, mz<"\x05"
                                                                                         "F12\x01 OK">));

constexpr auto kImage = block(kProgressDialog, kSelectionDialog, kOptionsDialog);

// Reading the image back the way the host walks it.

constexpr unsigned word(std::size_t at) { return kImage[at] | kImage[at + 1] << 8; }

constexpr unsigned long dword(std::size_t at) { return word(at) | static_cast<unsigned long>(word(at + 2)) << 16; }

// Offset just past the zero byte of the text at `at`.
constexpr std::size_t pastText(std::size_t at) {
  while (kImage[at] != 0) ++at;
  return at + 1;
}

constexpr bool isInputField(std::size_t at) { return word(at) == static_cast<unsigned>(ControlType::InputField); }

constexpr std::size_t controlEnd(std::size_t at) {
  return pastText(isInputField(at) ? at + 4 + word(at + 2) : at + 20);
}

constexpr std::size_t recordEnd(std::size_t dialogAt) { return dialogAt + 4 + word(dialogAt); }

// From offset 4 on, one dialog record after the other: these ids in this
// order, each with the dialog marker, the last one ending the block.
template <std::size_t K>
constexpr bool dialogsInOrder(const std::array<unsigned, K>& ids) {
  std::size_t at = 4;
  for (unsigned id : ids) {
    if (word(at + 4) != kDialogMarker || word(at + 6) != id) return false;
    at = recordEnd(at);
  }
  return at == kImage.size();
}

// Where the record of dialog `id` begins.
constexpr std::size_t dialogRecord(unsigned id) {
  std::size_t at = 4;
  while (word(at + 6) != id) at = recordEnd(at);
  return at;
}

// The controls of the dialog record at `at` are as many as the record says
// and the last one ends the record; input fields are 43 bytes with a header
// length of 38 and their type word repeated, every other control 21 bytes
// and its text.
constexpr bool controlsWellFormed(std::size_t at) {
  std::size_t p = pastText(at + 24), count = 0;
  while (p < recordEnd(at)) {
    const std::size_t end = controlEnd(p);
    if (isInputField(p) && (end - p != 43 || word(p + 2) != 38 || word(p + 4) != word(p))) return false;
    p = end;
    ++count;
  }
  return p == recordEnd(at) && count == word(at + 2);
}

// Every control lies inside its dialog's width and height.
constexpr bool controlsInside(std::size_t at) {
  const unsigned width = word(at + 16), height = word(at + 18);
  for (std::size_t p = pastText(at + 24); p < recordEnd(at); p = controlEnd(p)) {
    const std::size_t h = isInputField(p) ? p + 4 : p;
    if (word(h + 8) + word(h + 12) > width || word(h + 10) + word(h + 14) > height) return false;
  }
  return true;
}

// The input fields of dialog 1003, in template order, take the rooms of
// options_data: maximum length + 1 bytes each, back to back.
constexpr bool optionsDataMatches(std::size_t at) {
  std::size_t field = 0, offset = 0;
  for (std::size_t p = pastText(at + 24); p < recordEnd(at); p = controlEnd(p)) {
    if (!isInputField(p)) continue;
    const std::size_t room = word(p + 24 + 8) + 1u;
    if (field == options_data::kFields.size()) return false;
    if (options_data::kFields[field].offset != offset || options_data::kFields[field].room != room) return false;
    ++field;
    offset += room;
  }
  return field == options_data::kFields.size() && offset == options_data::kSize;
}

constexpr bool controlsSound(unsigned dialogId) {
  const std::size_t at = dialogRecord(dialogId);
  return controlsWellFormed(at) && controlsInside(at);
}

// The block's structure; where each record and control lies is the test's.
static_assert(kImage.size() == kDialogTemplateBlockSize && 4 + dword(0) == kImage.size());
static_assert(dialogsInOrder(std::array<unsigned, 3>{kProgressDialogId, kSelectionDialogId, kOptionsDialogId}));
static_assert(controlsSound(kProgressDialogId) && controlsSound(kSelectionDialogId) && controlsSound(kOptionsDialogId));
static_assert(optionsDataMatches(dialogRecord(kOptionsDialogId)));

}  // namespace

namespace {
// The bytes as initialised data of the library image: no start-up code writes
// them, so nothing can see the block before it holds its dialogs.
template <class Indices>
struct Image;
template <std::size_t... I>
struct Image<std::index_sequence<I...>> {
  static inline unsigned char bytes[sizeof...(I)] = {kImage[I]...};
};
}  // namespace

constinit unsigned char (&DialogTemplateBlock)[kDialogTemplateBlockSize] =
    Image<std::make_index_sequence<kDialogTemplateBlockSize>>::bytes;

}  // namespace resources
