// The stand-in host's date text: exactly eight ASCII digits "YYYYMMDD" and the
// zero byte, a valid day of the Gregorian calendar in the years 0001..9999. It
// fits the eight-character date fields of the export options. The empty text
// means "no date". Any other text is malformed.
//
// A text is read up to its first zero byte and never further than the form
// needs (nine bytes; twelve to show a malformed one), so an unended field of
// a record is not overrun.
#pragma once

#include <cstdint>
#include <string_view>

namespace talmor::reg {

// Writes year, month and day of a valid date and returns 1; leaves them
// unchanged and returns 0 for an empty, malformed or null text. Null outputs
// are skipped. The last argument is the host's, unused.
std::int32_t ParseDate(const char* text, std::int16_t* year, std::int16_t* month, std::int16_t* day, std::int32_t);

// -1, 0 or 1 as date a lies before, on or after date b. An empty date, and a
// malformed one, compares equal to every date: a range bound left empty (or
// mistyped) leaves that side of the range open.
std::int32_t CompareDates(const char* a, const char* b);

// Whether some valid date text begins with `text` (the empty text does): what
// a date field takes as its user types, one character at a time.
bool startsDate(std::string_view text);

// Display form into a 13-byte destination: "2016-04-14" for a valid date,
// empty for an empty one, and a malformed text as it is, cut to 12 bytes, so
// the user sees what the record holds.
void FormatDate(char* destination, const char* text);

}  // namespace talmor::reg
