#include "format/dowody.h"

#include <algorithm>
#include <array>

#include "support/mazovia.h"

namespace dowody {
namespace {

constexpr std::array<const char*, kFieldCount> kNames{
    "firm", "date", "text A", "text C", "name", "O/T", "price", "empty", "text B",
    "quantity", "VAT", "number", "+", "V/D", "branch", "2", "empty", "empty",
};

constexpr std::size_t kShownAtMost = 40;  // characters of a value quoted in a message

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isMazoviaLetter(unsigned char b) {
  return std::any_of(mazovia::kLetters.begin(), mazovia::kLetters.end(),
                     [b](const mazovia::Letter& l) { return l.mazovia == b; });
}

// Whether a byte may stand in a text of the file: printable ASCII or a
// Mazovia letter.
bool isText(unsigned char b) { return (b >= 0x20 && b < 0x7F) || isMazoviaLetter(b); }

std::string hexByte(unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

// A value in quotes for a message, cut when long.
std::string quoted(std::string_view value) {
  std::string out(1, '"');
  out += shown(value.substr(0, kShownAtMost));
  if (value.size() <= kShownAtMost) return out += '"';
  return out += "…\" (" + std::to_string(value.size()) + " bytes)";
}

// What is wrong with the bytes of a text, or "" when nothing; `column` is
// where the text begins in its line, from 1.
std::string badBytes(std::string_view text, std::size_t column) {
  std::size_t count = 0, first = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!isText(static_cast<unsigned char>(text[i])) && count++ == 0) first = i;
  if (count == 0) return "";
  const auto b = static_cast<unsigned char>(text[first]);
  const std::string at = " at column " + std::to_string(column + first);
  std::string message = b == 0      ? "a NUL byte" + at
                        : b < 0x80 ? "control byte " + hexByte(b) + at
                                   : "byte " + hexByte(b) + at + " is not a Mazovia letter";
  if (count > 1)
    message += ", and " + std::to_string(count - 1) + (count == 2 ? " more byte that is" : " more bytes that are") +
               " not Mazovia text";
  return message;
}

// Digits, a point and exactly `decimals` digits, with an optional minus.
bool isDecimal(std::string_view s, std::size_t decimals) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  const std::size_t point = s.find('.');
  if (point == 0 || point == std::string_view::npos || s.size() - point - 1 != decimals) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(point), isDigit) &&
         std::all_of(s.begin() + static_cast<std::ptrdiff_t>(point) + 1, s.end(), isDigit);
}

// "" when the field is an issue date as the export writes it (YYYYMMDD, a day
// of the calendar), else what is wrong.
std::string dateFault(std::string_view s) {
  if (s.size() != 8 || !std::all_of(s.begin(), s.end(), isDigit))
    return quoted(s) + " is not a date of eight digits (YYYYMMDD)";
  auto number = [s](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return quoted(s) + " is not a date: there is no month " + std::to_string(month);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int days = month == 2 && !leap ? 28 : kDays[month - 1];
  if (day < 1 || day > days) return quoted(s) + " is not a date: month " + std::to_string(month) + " of " +
                                    std::to_string(year) + " has no day " + std::to_string(day);
  return "";
}

// "" when the field holds what the export writes there, else what is wrong.
std::string fieldFault(std::size_t field, std::string_view s, std::size_t column) {
  auto expect = [s](bool ok, const char* what) { return ok ? std::string() : quoted(s) + ": " + what + " expected"; };
  switch (field) {
    case kDate: return dateFault(s);
    case kKind: return expect(s == "O" || s == "T", "O or T");
    case kPrice: return expect(isDecimal(s, 2), "a price with two decimals (such as 12.34)");
    case kQuantity: return expect(isDecimal(s, 3), "a quantity with three decimals (such as 2.500)");
    case kPlus: return expect(s == "+", "+");
    case kLetter: return expect(s == "V" || s == "D", "V or D");
    case kTwo: return expect(s == "2", "2");
    case kEmpty8:
    case kEmpty17:
    case kEmpty18: return s.empty() ? "" : quoted(s) + ": the field is empty in the format";
    default: return badBytes(s, column);
  }
}

void checkLine(const Line& line, std::vector<Fault>& faults) {
  auto fault = [&](std::size_t field, std::string message) {
    if (!message.empty()) faults.push_back({line.number, field, std::move(message)});
  };
  switch (line.end) {
    case LineEnd::CrLf: break;
    case LineEnd::Lf: fault(0, "ends with LF alone; every line ends with CR LF"); break;
    case LineEnd::Cr: fault(0, "ends with CR and the file ends there: the LF of its line end is missing"); break;
    case LineEnd::None: fault(0, "has no line end: the file ends inside this line"); break;
  }
  if (line.text.size() > kLongestLine)
    fault(0, "is " + std::to_string(line.text.size()) + " bytes long; the export writes no line longer than " +
                 std::to_string(kLongestLine));
  if (line.text.empty()) {
    fault(0, "is empty; every line holds the 18 fields of an item");
    return;
  }
  const std::size_t colons = static_cast<std::size_t>(std::count(line.text.begin(), line.text.end(), ':'));
  if (colons != kFieldCount - 1) {
    fault(0, "has " + std::to_string(colons) + (colons == 1 ? " colon" : " colons") + ", not 17" +
                 (colons > kFieldCount - 1 ? " (a colon inside a text shifts the fields after it)" : "") +
                 "; its fields are not checked");
    fault(0, badBytes(line.text, 1));
    return;
  }
  std::size_t column = 1;
  const std::vector<std::string_view> fields = line.fields();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    fault(f + 1, fieldFault(f, fields[f], column));
    column += fields[f].size() + 1;
  }
}

}  // namespace

const char* fieldName(std::size_t field) { return field < kFieldCount ? kNames[field] : "beyond the 18 fields"; }

std::vector<std::string_view> Line::fields() const {
  std::vector<std::string_view> out;
  out.reserve(kFieldCount);
  for (std::size_t at = 0;;) {
    const std::size_t colon = text.find(':', at);
    out.push_back(text.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
    if (colon == std::string_view::npos) return out;
    at = colon + 1;
  }
}

std::string describe(const Fault& f) {
  std::string out = "line " + std::to_string(f.line);
  if (f.field != 0) out += ", field " + std::to_string(f.field) + " (" + fieldName(f.field - 1) + ")";
  return out + ": " + f.message;
}

bool Reading::wholeLines() const {
  return std::all_of(lines.begin(), lines.end(), [](const Line& l) { return l.end == LineEnd::CrLf; });
}

bool Reading::wholeRecords() const {
  return std::all_of(lines.begin(), lines.end(), [](const Line& l) {
    return l.end == LineEnd::CrLf && static_cast<std::size_t>(std::count(l.text.begin(), l.text.end(), ':')) == kFieldCount - 1 &&
           std::none_of(l.text.begin(), l.text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  });
}

Reading read(std::string_view bytes) {
  Reading r;
  for (std::size_t at = 0; at < bytes.size();) {
    Line line;
    line.number = r.lines.size() + 1;
    line.offset = at;
    const std::size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) {
      line.text = bytes.substr(at);
      line.end = LineEnd::None;
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.remove_suffix(1);
        line.end = LineEnd::Cr;
      }
      at = bytes.size();
    } else {
      line.text = bytes.substr(at, lf - at);
      line.end = LineEnd::Lf;
      if (!line.text.empty() && line.text.back() == '\r') {
        line.text.remove_suffix(1);
        line.end = LineEnd::CrLf;
      }
      at = lf + 1;
    }
    checkLine(line, r.faults);
    r.lines.push_back(line);
  }
  return r;
}

std::string shown(std::string_view mazovia) {
  std::string out;
  out.reserve(mazovia.size());
  for (char c : mazovia) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F)
      out += c;
    else if (b >= 0x80 && isMazoviaLetter(b))
      out += mazovia::toUtf8(std::string_view(&c, 1));
    else
      out += "\\x" + hexByte(b).substr(2);
  }
  return out;
}

}  // namespace dowody
