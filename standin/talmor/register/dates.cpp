#include "standin/talmor/register/dates.h"

#include <cstddef>

namespace talmor::reg {
namespace {

struct Date {
  int year = 0, month = 0, day = 0;
};

enum class Form { Empty, Valid, Malformed };

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

Form read(const char* text, Date& out) {
  if (!text || text[0] == 0) return Form::Empty;
  int digits[8];
  for (std::size_t i = 0; i < 8; ++i) {
    const char c = text[i];  // a zero byte here ends the loop before reading on
    if (c < '0' || c > '9') return Form::Malformed;
    digits[i] = c - '0';
  }
  if (text[8] != 0) return Form::Malformed;
  Date d;
  d.year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  d.month = digits[4] * 10 + digits[5];
  d.day = digits[6] * 10 + digits[7];
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > daysIn(d.year, d.month)) return Form::Malformed;
  out = d;
  return Form::Valid;
}

}  // namespace

std::int32_t ParseDate(const char* text, std::int16_t* year, std::int16_t* month, std::int16_t* day, std::int32_t) {
  Date d;
  if (read(text, d) != Form::Valid) return 0;
  if (year) *year = static_cast<std::int16_t>(d.year);
  if (month) *month = static_cast<std::int16_t>(d.month);
  if (day) *day = static_cast<std::int16_t>(d.day);
  return 1;
}

bool startsDate(std::string_view text) {
  if (text.size() > 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  if (text.size() < 4) return true;  // the year can still become one of 0001..9999
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  if (year < 1) return false;
  // Month and day digits typed so far must begin some day of that year.
  const std::string_view typed = text.substr(4);
  for (int m = 1; m <= 12; ++m)
    for (int d = 1; d <= daysIn(year, m); ++d) {
      const char day[4] = {static_cast<char>('0' + m / 10), static_cast<char>('0' + m % 10),
                           static_cast<char>('0' + d / 10), static_cast<char>('0' + d % 10)};
      if (std::string_view(day, 4).substr(0, typed.size()) == typed) return true;
    }
  return false;
}

std::int32_t CompareDates(const char* a, const char* b) {
  Date x, y;
  if (read(a, x) != Form::Valid || read(b, y) != Form::Valid) return 0;
  const long kx = x.year * 10000L + x.month * 100L + x.day;
  const long ky = y.year * 10000L + y.month * 100L + y.day;
  return kx < ky ? -1 : kx > ky ? 1 : 0;
}

void FormatDate(char* destination, const char* text) {
  if (!destination) return;
  Date d;
  switch (read(text, d)) {
    case Form::Valid: {
      // The fields were read from digits, so they are within 4, 2 and 2 digits.
      const int parts[3][2] = {{d.year, 4}, {d.month, 2}, {d.day, 2}};
      char* p = destination;
      for (const auto& [value, width] : parts) {
        if (p != destination) *p++ = '-';
        for (int i = width - 1, v = value; i >= 0; --i, v /= 10) p[i] = static_cast<char>('0' + v % 10);
        p += width;
      }
      *p = 0;
      return;
    }
    case Form::Empty: destination[0] = 0; return;
    case Form::Malformed: {
      std::size_t n = 0;
      while (n < 12 && text[n] != 0) {
        destination[n] = text[n];
        ++n;
      }
      destination[n] = 0;
      return;
    }
  }
}

}  // namespace talmor::reg
