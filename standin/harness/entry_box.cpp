#include "standin/harness/entry_box.h"

#include "standin/talmor/control.h"
#include "standin/winapi/winapi.h"
#include "support/mazovia.h"
#include "support/utf8.h"

namespace harness {

EntryBoxes::EntryBoxes(Answer answer) : answer_(std::move(answer)) {
  winapi::boxAnswerer() = [this](const winapi::Box& b) {
    EntryBox box;
    box.seq = talmor::nextShown();
    box.caption = platformTextToUtf8(b.caption);
    box.text = platformTextToUtf8(b.text);
    const BoxAnswer a = answer_(box);
    box.answer = a.answer;
    box.defaulted = a.defaulted;
    shown_.push_back(std::move(box));
    return a.answer;
  };
}

EntryBoxes::~EntryBoxes() { winapi::boxAnswerer() = nullptr; }

std::string platformTextToUtf8(const std::string& cp1250) {
  std::string out;
  for (const char c : cp1250) {
    const auto b = static_cast<unsigned char>(c);
    char32_t code = b < 0x80 ? b : U'?';
    for (const mazovia::Letter& l : mazovia::kLetters)
      if (b >= 0x80 && l.cp1250 == b) code = l.code;
    utf8::append(out, code);
  }
  return out;
}

}  // namespace harness
