#include "standin/terminal/message_box.h"

#include <algorithm>

#include "host/host_values.h"
#include "standin/talmor/message_text.h"

namespace term {

MessageBox boxOf(const talmor::Message& m) {
  MessageBox b;
  b.lines = talmor::renderMessage(m.text);
  if (m.service == "RunBuiltinDialog") {
    // The notice stays until its user says it need not come again.
    b.caption = m.flags == host::kInstallNoticeDialog ? "Installation" : "Host dialog " + std::to_string(m.flags);
    b.keys = "Enter: do not show again   Esc: show next time";
  } else {
    b.caption = talmor::toUtf8(m.caption);
    b.keys = "press a key";
    b.stop = (m.flags & host::kStopMessageMask) == host::kStopMessageMask;
  }
  return b;
}

MessageBox boxOf(const harness::EntryBox& e) {
  MessageBox b;
  b.caption = e.caption;
  std::string line;
  for (const char c : e.text + "\n") {
    if (c != '\n') {
      line += c;
      continue;
    }
    b.lines.push_back(line);
    line.clear();
  }
  b.keys = "A: Abort   R: Retry   I: Ignore";
  b.stop = true;
  return b;
}

bool drawMessage(Screen& s, const MessageBox& b) {
  std::vector<std::u32string> lines;
  for (const std::string& l : b.lines) lines.push_back(fromUtf8(l));
  const std::u32string caption = fromUtf8(b.caption), keys = fromUtf8(b.keys);
  int inner = std::max(static_cast<int>(caption.size()), static_cast<int>(keys.size())) + 2;
  for (const std::u32string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  const int w = inner + 4, h = static_cast<int>(lines.size()) + 4;
  if (w > s.width() || h > s.height()) {
    drawNotice(s, {"The terminal is " + std::to_string(s.width()) + " x " + std::to_string(s.height()) + " cells;",
                   "the message \"" + b.caption + "\" needs " + std::to_string(w) + " x " + std::to_string(h) + ".",
                   "Enlarge the window to read it."});
    return false;
  }
  const Attr attr = b.stop ? Attr::Stop : Attr::Message;
  const int x = (s.width() - w) / 2, y = (s.height() - h) / 2;
  s.cursor = {};
  s.fill(x, y, w, h, attr);
  s.frame(x, y, w, h, attr);
  auto onEdge = [&](int row, const std::u32string& text) {
    if (text.empty()) return;
    const int at = x + (w - static_cast<int>(text.size()) - 2) / 2;
    s.put(at, row, U' ', attr);
    s.write(at + 1, row, text, attr);
    s.put(at + 1 + static_cast<int>(text.size()), row, U' ', attr);
  };
  onEdge(y, caption);
  onEdge(y + h - 1, keys);
  for (std::size_t i = 0; i < lines.size(); ++i) s.write(x + 2, y + 2 + static_cast<int>(i), lines[i], attr);
  return true;
}

}  // namespace term
