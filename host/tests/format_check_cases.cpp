// Calls of the host's services that take a format, one case a build: the
// correct calls compile, and each other case must not, with an error that
// names its fault (host/tests/CMakeLists.txt runs them).
#include "host/host_api.h"
#include "host/host_values.h"
#include "host/profile_access.h"
#include "support/mazovia.h"
#include "support/messages.h"

void formatCase(void* file, const char (&number)[17], host::i32 count, double amount) {
  char room[9];
#if defined(CASE_correct)
  host::show(messages::kInvalidAmount, number);
  host::show(messages::kSaved);
  host::FilePrintf(file, "%s:%d:%.2f:%5.*f:%c:%%\n", number, count, amount, 3, amount, 'x');
  host::readProfile("merdal.ini", "merdal", "Opcje", "%8s,%d", room, &count);
  host::writeProfile("merdal.ini", "merdal", "Opcje", "\"%s\",%d", room, count);
#elif defined(CASE_integer_for_s)
  host::show(messages::kInvalidAmount, count);
#elif defined(CASE_value_for_a_message_without_one)
  host::show(messages::kSaved, number);
#elif defined(CASE_message_under_another_caption)
  host::ShowMessage(messages::kErrorBox.caption, messages::kSaved.text, host::kPlainMessageFlags);
#elif defined(CASE_message_of_the_hosts_own_box)
  host::show(messages::kNeedsNewerPlugin);
#elif defined(CASE_text_for_d)
  host::FilePrintf(file, "%s:%d\n", number, number);
#elif defined(CASE_too_few_values)
  host::FilePrintf(file, "%s:%.2f\n", number);
#elif defined(CASE_too_many_values)
  host::writeProfile("merdal.ini", "merdal", "Pytaj", "%d", count, amount);
#elif defined(CASE_read_width_past_room)
  host::readProfile("merdal.ini", "merdal", "Opcje", "%9s", room);
#elif defined(CASE_format_made_at_run_time)
  const char* format = count ? "%d" : "%s";
  host::FilePrintf(file, format, count);
#endif
  (void)file, (void)number, (void)count, (void)amount, (void)room;
}
