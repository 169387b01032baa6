#pragma once

#include "standin/winapi/winapi.h"

namespace winapi {

struct Watch {
  std::vector<Box> boxes;
  std::deque<int> answers;
  std::function<int(const Box&)> answerer;
  unsigned lookups = 0;
};
Watch& watchState();

// Records a box and gives the next scripted answer.
int answerBox(const char* text, const char* caption, unsigned style);

}  // namespace winapi
