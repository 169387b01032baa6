// Reader of a plug-in's dialog template block. The host is handed nothing but
// the block's address, so everything it knows about the block's extent comes
// from the block itself: the reader checks every length against the block's
// own total length and refuses a block that does not add up, rather than
// trusting one record and reading past the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talmor::dialogs {

// A block announcing more than this is not a dialog block.
inline constexpr std::uint32_t kMaxBlockLength = 64 * 1024;
// Largest dialog, in cells either way; keeps pictures and cursors small.
inline constexpr std::uint16_t kMaxDialogCells = 255;
// Id of a control that has none.
inline constexpr std::uint16_t kNoId = 0xFFFF;

// Control types, as a control's type word gives them.
inline constexpr std::uint16_t kButton = 0;
inline constexpr std::uint16_t kLabel = 3;
inline constexpr std::uint16_t kStaticText = 4;
inline constexpr std::uint16_t kInputField = 5;
inline constexpr std::uint16_t kList = 6;
inline constexpr std::uint16_t kFrame = 7;

struct InputFieldSpec {
  std::uint16_t maxLength = 0;  // characters the user can type; the value takes one byte more
  std::uint16_t options = 0;
  std::uint16_t kind = 0;  // 2 date, 0 plain text
  std::uint16_t secondLength = 0;
};

struct Control {
  std::uint16_t type = 0;
  std::uint16_t id = kNoId;
  std::uint16_t flags = 0;
  std::uint16_t key = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t extra = 0;
  std::string text;                     // Mazovia bytes with their markup, without the zero byte
  std::optional<InputFieldSpec> input;  // input fields only
};

struct Dialog {
  std::uint16_t id = 0;
  std::uint16_t flags = 0;
  std::uint16_t key = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t extra = 0;
  std::string title;  // Mazovia bytes, without the zero byte
  std::vector<Control> controls;
};

struct BlockResult {
  std::vector<Dialog> dialogs;  // empty when error is set
  std::string error;
};

struct ParseResult {
  std::optional<Dialog> dialog;
  std::string error;  // set when dialog is not
};

// Reads every dialog of the block. The whole block is checked, so a fault in
// one dialog makes the block unusable for all of them.
BlockResult readBlock(const void* block);

// The dialog with this id, or why there is none.
ParseResult findDialog(const void* block, std::uint16_t id);

}  // namespace talmor::dialogs
