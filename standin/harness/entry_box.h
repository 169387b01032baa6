// The platform's box that the plug-in shows for a host entry it lacks
// ("POWAŻNY BŁĄD WTYCZKI", Abort/Retry/Ignore), as the stand-in's programs
// show it to their user: in its place among what the host shows, with the
// answer it got.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harness {

struct EntryBox {
  std::uint64_t seq = 0;  // order among everything the host showed (talmor::nextShown)
  std::string caption;    // UTF-8, as the box showed them
  std::string text;
  int answer = 0;          // kBoxAbort, kBoxRetry or kBoxIgnore
  bool defaulted = false;  // nobody gave an answer: the program's default
};

struct BoxAnswer {
  int answer;
  bool defaulted;
};

// While it lives, every platform box the plug-in shows takes its answer from
// `answer` and is kept, in order.
class EntryBoxes {
 public:
  using Answer = std::function<BoxAnswer(const EntryBox&)>;
  explicit EntryBoxes(Answer answer);
  ~EntryBoxes();
  EntryBoxes(const EntryBoxes&) = delete;
  EntryBoxes& operator=(const EntryBoxes&) = delete;

  const std::vector<EntryBox>& shown() const { return shown_; }

 private:
  Answer answer_;
  std::vector<EntryBox> shown_;
};

// A text as the platform box shows it, in UTF-8: the box reads its bytes in
// the Windows code page (1250), into which the plug-in has the host convert
// its Mazovia; a byte of that code page that no Polish text uses shows as '?'.
std::string platformTextToUtf8(const std::string& cp1250);

}  // namespace harness
