// Where a dialog's input fields keep their values in the data block that the
// caller of RunDialog hands over: one after another in template order, each
// taking its maximum length + 1 bytes. The template holds no offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/talmor/dialogs/template_reader.h"

namespace talmor::dialogs {

struct FieldBinding {
  std::size_t control = 0;  // index in Dialog::controls
  std::size_t offset = 0;   // in the data block
  std::size_t size = 0;     // maxLength + 1: the text and its zero byte
  std::uint16_t maxLength = 0;
};

// The dialog's input fields, in template order.
std::vector<FieldBinding> bindFields(const Dialog& dialog);

// Bytes of the data block the input fields need.
std::size_t dataSize(const Dialog& dialog);

}  // namespace talmor::dialogs
