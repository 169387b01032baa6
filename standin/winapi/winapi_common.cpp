#include "standin/winapi/winapi.h"

#include "standin/winapi/winapi_internal.h"

namespace winapi {

Watch& watchState() {
  static Watch w;
  return w;
}

std::vector<Box>& boxes() { return watchState().boxes; }
std::deque<int>& boxAnswers() { return watchState().answers; }
std::function<int(const Box&)>& boxAnswerer() { return watchState().answerer; }
unsigned coreLookups() { return watchState().lookups; }

void reset() {
  watchState().boxes.clear();
  watchState().answers.clear();
  watchState().lookups = 0;
}

int answerBox(const char* text, const char* caption, unsigned style) {
  Watch& w = watchState();
  w.boxes.push_back({text ? text : "", caption ? caption : "", style});
  if (w.answerer) {
    const Box shown = w.boxes.back();  // the answerer may show further boxes
    return w.answerer(shown);
  }
  if (w.answers.empty()) return 0;
  const int a = w.answers.front();
  w.answers.pop_front();
  return a;
}

}  // namespace winapi
