#include "standin/talmor/dialogs/data_binding.h"

namespace talmor::dialogs {

std::vector<FieldBinding> bindFields(const Dialog& dialog) {
  std::vector<FieldBinding> fields;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const Control& c = dialog.controls[i];
    if (c.type != kInputField || !c.input) continue;
    const std::size_t size = std::size_t{c.input->maxLength} + 1;
    fields.push_back({i, offset, size, c.input->maxLength});
    offset += size;
  }
  return fields;
}

std::size_t dataSize(const Dialog& dialog) {
  const auto fields = bindFields(dialog);
  return fields.empty() ? 0 : fields.back().offset + fields.back().size;
}

}  // namespace talmor::dialogs
