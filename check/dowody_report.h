// merdal-check's report on a DOWODY.TXT: the file read through the format's
// reader into the view asked for, and the verdict (the faults and the
// warnings, then a summary) as text. Where each goes is the command line's
// to say (check/main.cpp).
#pragma once

#include <cstdio>
#include <string>

#include "format/dowody.h"
#include "format/dowody_view.h"

namespace dowody_report {

enum class Form { Table, Wide, Csv, Json };

struct Outcome {
  std::string unread;   // why the file could not be read to its end ("" when it was)
  std::string verdict;  // the faults and the warnings, one a line, then the summary's line
  std::string summary;  // the summary's line alone
  dowody::Tally tally;
  bool sound() const { return tally.faults == 0; }
};

// Reads `file` from where it stands to its end into the view, which goes to
// `out`; a table reads it twice, so `file` must be a file that can be read
// again from its start. `name` names the file in the texts.
Outcome report(std::FILE* file, const std::string& name, Form form, dowody::Output& out);

}  // namespace dowody_report
