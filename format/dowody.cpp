#include "format/dowody.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "support/word_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dowody {
namespace {

constexpr std::size_t kShownAtMost = 40;  // characters of a value quoted in a message

constexpr std::size_t decimalDigits(std::size_t n) { return n < 10 ? 1 : 1 + decimalDigits(n / 10); }

// A message literal with a number of the format in it ("<head><number><tail>"),
// made at compile time: the messages of lines that every line of a bad file
// may get are copied, never formatted, line after line.
template <std::size_t Head, std::size_t Tail, std::size_t Number>
struct Numbered {
  char text[Head - 1 + decimalDigits(Number) + Tail];
  constexpr Numbered(const char (&head)[Head], const char (&tail)[Tail]) : text{} {
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < Head; ++i) text[at++] = head[i];
    for (std::size_t d = decimalDigits(Number), v = Number; d > 0; --d, v /= 10) text[at + d - 1] = '0' + v % 10;
    at += decimalDigits(Number);
    for (std::size_t i = 0; i < Tail; ++i) text[at++] = tail[i];
  }
};
template <std::size_t Number, std::size_t Head, std::size_t Tail>
constexpr Numbered<Head, Tail, Number> numbered(const char (&head)[Head], const char (&tail)[Tail]) {
  return {head, tail};
}

constexpr auto kEmptyLine = numbered<kFieldCount>("is empty; every line holds the ", " fields of an item");
// After "has N": the colons a line has, and the ones it should have.
constexpr auto kColonNot = numbered<kFieldCount - 1>(" colon, not ", "");
constexpr auto kColonsNot = numbered<kFieldCount - 1>(" colons, not ", "");
static_assert(std::string_view(kEmptyLine.text) == "is empty; every line holds the 18 fields of an item");

// The upper half of the Mazovia code page: the Polish letters in their places,
// the rest as in the code page it is built on (accented Latin letters, box
// drawing, Greek letters and signs).
constexpr char32_t kUpperHalf[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'ą', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ć', U'Ä', U'Ą',
    U'Ę', U'ę', U'ł', U'ô', U'ö', U'Ć', U'û', U'ù', U'Ś', U'Ö', U'Ü', U'¢', U'Ł', U'¥', U'ś', U'ƒ',
    U'Ź', U'Ż', U'ó', U'Ó', U'ń', U'Ń', U'ź', U'ż', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

constexpr std::array<ShownByte, 256> makeShownBytes() {
  std::array<ShownByte, 256> out{};
  constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned b = 0; b < 256; ++b) {
    ShownByte& s = out[b];
    if (b == '\\') {
      s = {{'\\', '\\'}, 2, 2};
    } else if (b < 0x20 || b == 0x7F) {
      s = {{'\\', 'x', kHex[b >> 4], kHex[b & 15]}, 4, 4};
    } else if (b < 0x80) {
      s = {{static_cast<char>(b)}, 1, 1};
    } else {
      const char32_t c = kUpperHalf[b - 0x80];
      if (c < 0x800)
        s = {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}, 2, 1};
      else
        s = {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))},
             3,
             1};
    }
  }
  return out;
}

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

bool allDigits(const char* p, const char* end) {
  bool ok = true;
  for (; p != end; ++p) ok &= isDigit(*p);
  return ok;
}

// Eight digits at p, as one word: each byte 0x3X, and so still after adding 6.
bool eightDigits(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  using word_bytes::spread;
  constexpr std::uint64_t kHighNibbles = spread<std::uint64_t>(0xF0), kThrees = spread<std::uint64_t>(0x30);
  return (w & kHighNibbles) == kThrees && ((w + spread<std::uint64_t>(6)) & kHighNibbles) == kThrees;
}

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20; }

// A value in quotes for a message, cut when long.
std::string quoted(std::string_view value) {
  std::string out(1, '"');
  appendShown(out, value.substr(0, kShownAtMost));
  if (value.size() <= kShownAtMost) return out += '"';
  return out += "…\" (" + std::to_string(value.size()) + " bytes)";
}

void appendDecimal(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// The message for `count` control bytes, the first `first` at `column` (from
// 1), added to `out`.
void appendControlBytes(std::string& out, std::uint64_t count, unsigned char first, std::uint64_t column) {
  if (first == 0) {
    out += "a NUL byte";
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char hex[] = {'0', 'x', kHex[first >> 4], kHex[first & 15]};
    out += "control byte ";
    out.append(hex, sizeof hex);
  }
  out += " at column ";
  appendDecimal(out, column);
  if (count > 1) {
    out += ", and ";
    appendDecimal(out, count - 1);
    out += count == 2 ? " more control byte" : " more control bytes";
  }
}

std::string controlBytes(std::uint64_t count, unsigned char first, std::uint64_t column) {
  std::string message;
  appendControlBytes(message, count, first, column);
  return message;
}

// What is wrong with the bytes of a text, or "" when nothing: every byte from
// 0x20 up stands in a text (the colon never reaches one); `column` is where
// the text begins in its line, from 1.
std::string badBytes(std::string_view text, std::uint64_t column) {
  const auto first = std::find_if(text.begin(), text.end(), isControl);
  if (first == text.end()) return "";
  const auto count = static_cast<std::uint64_t>(std::count_if(first, text.end(), isControl));
  return controlBytes(count, static_cast<unsigned char>(*first),
                      column + static_cast<std::uint64_t>(first - text.begin()));
}

// Digits, a point and exactly `decimals` digits.
bool isDecimal(std::string_view s, std::size_t decimals) {
  if (s.size() < decimals + 2 || s[s.size() - decimals - 1] != '.') return false;
  const char* const point = s.data() + s.size() - decimals - 1;
  return allDigits(s.data(), point) && allDigits(point + 1, s.data() + s.size());
}

// What "%.<decimals>f" prints: an optional minus before a digit, the whole
// part without leading zeros (one 0 for none), a point and exactly `decimals`
// digits. No plus sign, no blank, no exponent.
bool isPrinted(std::string_view s, std::size_t decimals) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  // The point stands `decimals` bytes before the end, after at least one digit.
  return isDecimal(s, decimals) && (s[0] != '0' || s[1] == '.');
}

// The quantity's thousandths, of a text isPrinted() takes with three
// decimals, when they lie within a 32-bit integer (the record's quantity).
bool quantityInRange(std::string_view s) {
  const bool minus = s.front() == '-';
  if (minus) s.remove_prefix(1);
  // Zero divided by 1,000 is a positive zero: the export never writes -0.000.
  if (s.size() < 7 + 4) return !minus || s != "0.000";  // within 999999.999
  if (s.size() > 7 + 4) return false;                   // 2147483.648 at most
  std::int64_t units = 0;
  for (char c : s)
    if (c != '.') units = units * 10 + (c - '0');
  return minus ? units >= 1 && units <= std::int64_t(1) << 31 : units < std::int64_t(1) << 31;
}

// `t` as "%0<width>d" prints a signed 16-bit number (the sign counted in the
// width; digits beyond the width without leading zeros).
bool isPadded(std::string_view t, std::size_t width) {
  const bool minus = !t.empty() && t.front() == '-';
  if (minus) t.remove_prefix(1);
  const std::size_t least = minus ? width - 1 : width;
  if (t.empty() || t.size() < least || t.size() > 5 || !allDigits(t.data(), t.data() + t.size())) return false;
  if (t.size() > least && t.size() > 1 && t[0] == '0') return false;
  int v = 0;
  for (char c : t) v = v * 10 + (c - '0');
  return minus ? v >= 1 && v <= 32768 : v <= 32767;
}

// The date field as the export writes it: "%04d%02d%02d" of the three signed
// 16-bit numbers ParseDate gives, whatever they are.
bool isWrittenDate(std::string_view s) {
  if (s.size() == 8) {
    if (eightDigits(s.data())) return true;
  } else if (s.size() < 8 || s.size() > export_line::kDate) {
    return false;
  }
  for (std::size_t i = 4; i + 4 <= s.size(); ++i)
    for (std::size_t j = i + 2; j + 2 <= s.size(); ++j)
      if (isPadded(s.substr(0, i), 4) && isPadded(s.substr(i, j - i), 2) && isPadded(s.substr(j), 2)) return true;
  return false;
}

// A written date that is a day of the calendar (YYYYMMDD), or kNoDate.
bool isCalendarDay(std::string_view s) {
  if (s == kNoDate) return true;
  if (s.size() != 8 || !eightDigits(s.data())) return false;
  auto number = [s](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day >= 1 && day <= (month == 2 && !leap ? 28 : kDays[month - 1]);
}

// Two blanks together in a text: where the first one is, or npos. It runs on
// the name of every line: eight places at a time, the blanks of the eight
// bytes from i against those of the eight from i + 1.
std::size_t blanksTogether(std::string_view s) {
  const char* const p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  for (; i + 9 <= n; i += 8) {
    std::uint64_t here, next;
    std::memcpy(&here, p + i, sizeof here);
    std::memcpy(&next, p + i + 1, sizeof next);
    if (const std::uint64_t both = word_bytes::equal(here, ' ') & word_bytes::equal(next, ' '))
      return i + static_cast<std::size_t>(std::countr_zero(both)) / 8;
  }
  for (; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return i;
  return std::string_view::npos;
}

// Digits of a price that any amount carries: below 10^12 the double nearest
// a price, and the quotient of the amount nearest 10,000 times it, lie within
// a tenth of a grosz of it, so every price of this many digits is one the
// export can print.
constexpr std::size_t kSureDigits = 14;

// "%.2f" prints q as s. The C library's formatter, as the writer's host
// formats the price (the checker keeps the C locale: a point); exact in both
// builds' libraries.
bool printsAs(double q, std::string_view s) {
  char out[export_line::kPrice + 8];
  const int n = std::snprintf(out, sizeof out, "%.2f", q);
  return n > 0 && static_cast<std::size_t>(n) < sizeof out && std::string_view(out, static_cast<std::size_t>(n)) == s;
}

// The double next to a finite x, upwards or downwards (past the largest one,
// an infinity). By its bits, as the Windows build's runtime has no nextafter
// the release may import.
double nextDouble(double x, bool up) {
  if (x == 0) return up ? std::numeric_limits<double>::denorm_min() : -std::numeric_limits<double>::denorm_min();
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  return std::bit_cast<double>((x > 0) == up ? bits + 1 : bits - 1);
}

// a over the money scale is q, as the writer's division may give it: rounded
// to a double at once (SSE2, or the x87 at double precision), or first to the
// x87's extended precision and then to a double (the x87's default under some
// runtimes, the 32-bit plug-in's among them). Each result goes through a
// double in memory, so that no extended precision is left in the comparison.
bool isQuotient(double a, double q) {
  constexpr double kScale = export_line::kMoneyScale;
  const volatile double direct = a / kScale;
  const volatile double twice = static_cast<double>(static_cast<long double>(a) / static_cast<long double>(kScale));
  return direct == q || twice == q;
}

// Some finite amount over the money scale is q: the amounts next to q times
// the scale are tried (the division rounds to a double next to the quotient,
// so the one that gives q, if any, lies among them).
bool isLineAmount(double q) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const volatile double scaled = q * export_line::kMoneyScale;
  double a = scaled;
  if (!std::isfinite(a)) a = std::copysign(kMax, q);
  for (int i = 0; i < 3; ++i) a = nextDouble(a, q < 0);  // three below, in magnitude
  for (int i = 0; i < 7; ++i, a = nextDouble(a, q >= 0))
    if (std::isfinite(a) && isQuotient(a, q)) return true;
  return false;
}

// A price in the form isPrinted() takes with two decimals that some amount
// of the export prints: within the largest amount's whole digits, and, past
// the digits a double always carries, the digits of a double the export's
// amounts give. `digits`: the price's digits without its sign.
bool isAmountPrinted(std::string_view s, std::size_t digits) {
  if (digits <= kSureDigits) return true;
  if (digits - 2 > export_line::kPriceWholeDigits) return false;
  double v = 0;
  const std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // The doubles that may print as s lie within half a grosz of v: where a
  // double's step is wide, the few next to v; where it is narrow, v and its
  // neighbours all print so, and one of them is a quotient. Eight are tried
  // each way.
  double q = v;
  for (int i = 0; i < 8 && std::isfinite(q); ++i) q = nextDouble(q, false);
  for (int i = 0; i < 17 && std::isfinite(q); ++i, q = nextDouble(q, true))
    if (std::isfinite(q) && printsAs(q, s) && isLineAmount(q)) return true;
  return false;
}

bool isPrice(std::string_view s) {
  return isPrinted(s, 2) && isAmountPrinted(s, s.size() - (s.front() == '-' ? 1 : 0) - 1);
}

// The rules: whether a field holds what the export writes there, each rule
// once, for the quick path and the full check alike; explain() says why for
// a field that fails. `control`: the line holds a byte below 0x20 somewhere.
template <Rule R>
[[gnu::always_inline]] inline bool holds(std::string_view s, std::size_t longest,
                                         const std::string_view (&f)[kFieldCount], bool control) {
  if constexpr (isText(R)) {
    if (s.size() > longest || (control && std::any_of(s.begin(), s.end(), isControl))) return false;
    if constexpr (R == Rule::Name) return blanksTogether(s) == std::string_view::npos;
    if constexpr (R == Rule::Option) return std::none_of(s.begin(), s.end(), [](char c) { return c == '"'; });
    return true;
  }
  if constexpr (R == Rule::Date) return isWrittenDate(s);
  if constexpr (R == Rule::Kind) return s == "T" || (s == "O" && f[kVat] == "OP");
  if constexpr (R == Rule::Price) return isPrice(s);
  if constexpr (R == Rule::Empty) return s.empty();
  if constexpr (R == Rule::Quantity) return isPrinted(s, 3) && quantityInRange(s);
  if constexpr (R == Rule::Plus) return s == "+";
  if constexpr (R == Rule::Letter) return s == "V" || s == "D";
  if constexpr (R == Rule::Two) return s == "2";
}

// Field i of the line by its rule and its longest in the table.
template <std::size_t I>
[[gnu::always_inline]] inline bool fieldHolds(const std::string_view (&f)[kFieldCount], bool control) {
  return holds<kFields[I].rule>(f[I], kFields[I].longest, f, control);
}

// Every field of the line by its rule, the table unrolled at compile time,
// each field's rule fixed in its place.
bool allHold(const std::string_view (&f)[kFieldCount], bool control) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return (fieldHolds<I>(f, control) && ...); }
  (std::make_index_sequence<kFieldCount>{});
}

// Whether each field holds, by its place: made once from the table.
using FieldTest = bool (*)(const std::string_view (&)[kFieldCount], bool);
constexpr auto kFieldTests = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<FieldTest, kFieldCount>{&fieldHolds<I>...};
}
(std::make_index_sequence<kFieldCount>{});

// Why field `at` (from 0), which its rule does not take, is not what the
// export writes. `column` is where the field begins in its line, from 1.
std::string explain(std::size_t at, const std::string_view (&f)[kFieldCount], std::uint64_t column) {
  const std::string_view s = f[at];
  const FieldInfo& field = kFields[at];
  auto expected = [s](const char* what) { return quoted(s) + ": " + what + " expected"; };
  // A number of the right decimals, but not as the format prints it.
  auto printed = [s](std::size_t decimals, const char* what) -> std::string {
    if (s.empty()) return "";
    if (s.front() == '+' && isPrinted(s.substr(1), decimals))
      return quoted(s) + ": the export writes no plus sign before " + what;
    const std::string_view digits = s.substr(s.front() == '-' ? 1 : 0);
    if (isDecimal(digits, decimals) && digits.front() == '0')
      return quoted(s) + ": the export writes " + what + " without leading zeros";
    return "";
  };
  switch (field.rule) {
    case Rule::Text:
    case Rule::Name:
    case Rule::Option:
      if (std::string m = badBytes(s, column); !m.empty()) return m;
      if (s.size() > field.longest)
        return quoted(s) + ": " + std::to_string(s.size()) + " bytes; the export writes at most " +
               std::to_string(field.longest) + " here";
      if (field.rule == Rule::Option)
        return quoted(s) + ": a double quote at column " + std::to_string(column + s.find('"')) +
               "; the export's options hold none (each becomes an apostrophe)";
      return quoted(s) + ": blanks together at column " + std::to_string(column + blanksTogether(s)) +
             "; the export writes the name's blanks one at a time";
    case Rule::Date: return quoted(s) + " is not a date of eight digits (YYYYMMDD)";
    case Rule::Kind:
      if (s == "O") return quoted(s) + " with the VAT text " + quoted(f[kVat]) + ": the export writes O only with OP";
      return expected("O or T");
    case Rule::Price:
      if (isPrinted(s, 2)) {
        const std::size_t whole = s.size() - (s.front() == '-' ? 1 : 0) - 3;
        if (whole > export_line::kPriceWholeDigits)
          return quoted(s) + ": " + std::to_string(whole) + " whole digits; the export's largest price has " +
                 std::to_string(export_line::kPriceWholeDigits);
        return quoted(s) + ": no amount of the export prints so (more digits than a double carries)";
      }
      if (std::string m = printed(2, "a price"); !m.empty()) return m;
      return expected("a price with two decimals (such as 12.34)");
    case Rule::Quantity:
      if (isPrinted(s, 3)) {
        if (s == "-0.000") return quoted(s) + ": the export writes a quantity of zero as 0.000";
        return quoted(s) + ": beyond the export's quantities (-2147483.648 to 2147483.647)";
      }
      if (std::string m = printed(3, "a quantity"); !m.empty()) return m;
      return expected("a quantity with three decimals (such as 2.500)");
    case Rule::Plus: return expected("+");
    case Rule::Letter: return expected("V or D");
    case Rule::Two: return expected("2");
    case Rule::Empty: return quoted(s) + ": the field is empty in the format";
  }
  return quoted(s) + ": not what the export writes";
}

// What a re-saved file's texts look like, and what a text of Mazovia records
// does not. UTF-8: a byte-order mark (one inside the file is what joining
// saved files leaves), or the two bytes of a Polish letter (C3 93 Ó, C3 B3 ó,
// C4 8x and C4 98/99 for Ą Ć Ę, C5 for the rest) within a word, beside an
// ASCII letter or another such letter; in Mazovia they are box drawing and an
// accented letter, which no text holds side by side inside a word.
// Windows-1250: a word that reads as a Polish word there and holds one of
// the letters whose byte Mazovia gives to a sign, a Greek letter, a foreign
// letter or box drawing (not A3, A5, 8F and 9C, letters in both code pages,
// nor AF, Ż there and the list's mark » in Mazovia). What Mazovia writes with
// those bytes beside letters is not such a word: a unit after a number
// ("10µm", "R±5"), a foreign letter inside a word of the other case
// ("Maître": Ś in 1250), two letters ("µF", "kΩ").
constexpr bool isUtf8Letter(unsigned char lead, unsigned char next) {
  switch (lead) {
    case 0xC3: return next == 0x93 || next == 0xB3;
    case 0xC4: return (next >= 0x84 && next <= 0x87) || next == 0x98 || next == 0x99;
    case 0xC5:
      return next == 0x81 || next == 0x82 || next == 0x83 || next == 0x84 || next == 0x9A || next == 0x9B ||
             (next >= 0xB9 && next <= 0xBC);
  }
  return false;
}

bool isAsciiLetter(unsigned char b) { return static_cast<unsigned char>((b | 0x20) - 'a') < 26; }

// The letters of Windows-1250 a Polish word is made of, by case, and the
// bytes among them that are a sign (above).
enum LetterCase : unsigned char { kNoLetter, kLower, kUpper };
struct Letters1250 {
  std::array<LetterCase, 256> letterCase{};
  std::array<bool, 256> sign{};
  // A sign at the start of a word: the capitals, and the small letters
  // Polish words begin with (ó ź ż); ć and ł are left out there, as the micro
  // sign before a unit ("µmol") and a frame's bar before a word ("│kawa")
  // have their bytes.
  std::array<bool, 256> signFirst{};
};
constexpr Letters1250 makeLetters1250() {
  Letters1250 out{};
  for (unsigned b = 'a'; b <= 'z'; ++b) out.letterCase[b] = kLower, out.letterCase[b - 0x20] = kUpper;
  // ą ć ę ł ń ó ś ź ż, Ą Ć Ę Ł Ń Ó Ś Ź Ż
  for (unsigned char b : {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF}) out.letterCase[b] = kLower;
  for (unsigned char b : {0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF}) out.letterCase[b] = kUpper;
  for (unsigned char b : {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9F, 0xBF, 0xC6, 0xCA, 0xD1, 0xD3, 0x8C})
    out.sign[b] = true;
  for (unsigned char b : {0xF3, 0x9F, 0xBF, 0xC6, 0xCA, 0xD1, 0xD3, 0x8C}) out.signFirst[b] = true;
  return out;
}
constexpr Letters1250 kLetters1250 = makeLetters1250();

// A byte of a word: an ASCII letter, or any byte above 0x7F (a letter in one
// code page or another).
bool isWordByte(unsigned char b) { return isAsciiLetter(b) || b >= 0x80; }

// The word p[from, to) of a text of n bytes (a whole run of isWordByte())
// reads as a Polish word in Windows-1250 that holds a sign: three letters at
// least, none glued to a digit, all of one case or a capital and then small
// ones.
bool is1250Word(const unsigned char* p, std::size_t from, std::size_t to, std::size_t n) {
  if (to - from < 3 || (from > 0 && isDigit(static_cast<char>(p[from - 1]))) ||
      (to < n && isDigit(static_cast<char>(p[to]))))
    return false;
  const LetterCase first = kLetters1250.letterCase[p[from]];
  bool sign = kLetters1250.signFirst[p[from]], lower = false, upper = false;
  for (std::size_t i = from + 1; i < to; ++i) {
    const LetterCase c = kLetters1250.letterCase[p[i]];
    if (c == kNoLetter) return false;
    (c == kLower ? lower : upper) = true;
    sign |= kLetters1250.sign[p[i]];
  }
  return first != kNoLetter && sign && !(lower && upper) && !(first == kLower && upper);
}

// The UTF-8 letter at p[i], p[i + 1] stands within a word.
bool isUtf8InWord(const unsigned char* p, std::size_t i, std::size_t n) {
  return (i > 0 && isAsciiLetter(p[i - 1])) || (i >= 2 && isUtf8Letter(p[i - 2], p[i - 1])) ||
         (i + 2 < n && (isAsciiLetter(p[i + 2]) || (i + 3 < n && isUtf8Letter(p[i + 2], p[i + 3]))));
}

// A byte that may begin a sign: the first of a UTF-8 letter's or of a
// byte-order mark's bytes, or a Windows-1250 sign.
constexpr std::array<bool, 256> makeSignBytes() {
  std::array<bool, 256> out = kLetters1250.sign;
  out[0xC3] = out[0xC4] = out[0xC5] = out[0xEF] = true;
  return out;
}
constexpr std::array<bool, 256> kSignBytes = makeSignBytes();

bool isSignByte(unsigned char b) { return kSignBytes[b]; }

// The sign that p[i] of a text of n bytes begins or stands in: 1 UTF-8, 2
// Windows-1250, 0 none; `next` is where the look goes on (past the word
// looked at). `utf8` and `cp1250`: the signs still looked for.
unsigned signAt(const unsigned char* p, std::size_t i, std::size_t n, bool utf8, bool cp1250, std::size_t& next) {
  const unsigned char b = p[i];
  next = i + 1;
  if (b == 0xEF && i + 2 < n && p[i + 1] == 0xBB && p[i + 2] == 0xBF) {  // a byte-order mark inside
    next = i + 3;
    return utf8 ? 1 : 0;
  }
  if (i + 1 < n && isUtf8Letter(b, p[i + 1])) {
    next = i + 2;
    return utf8 && isUtf8InWord(p, i, n) ? 1 : 0;
  }
  if (!cp1250 || !kLetters1250.sign[b]) return 0;
  std::size_t from = i;
  while (from > 0 && isWordByte(p[from - 1])) --from;
  while (next < n && isWordByte(p[next])) ++next;
  return is1250Word(p, from, next, n) ? 2 : 0;
}

}  // namespace

constinit const std::array<ShownByte, 256> kShownBytes = makeShownBytes();

const char* fieldName(std::size_t field) {
  static const std::string beyond = "beyond the " + std::to_string(kFieldCount) + " fields";
  return field < kFieldCount ? kFields[field].name : beyond.c_str();
}

namespace {

// Whether the text holds a byte that may begin a sign (isSignByte()): 0x8C,
// 0x9F and every byte from 0xB3 up, 16 bytes at a time with SSE2, else a
// machine word at a time. Run on the lines with a byte above 0x7F, it spares
// the byte by byte look for a sign on the lines of Mazovia letters (all of
// them below 0xB3).
bool maySign(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  {
    const __m128i fromB3 = _mm_set1_epi8(static_cast<char>(0xB3)), s8C = _mm_set1_epi8(static_cast<char>(0x8C)),
                  s9F = _mm_set1_epi8(static_cast<char>(0x9F));
    __m128i found = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, fromB3), x),
                                               _mm_or_si128(_mm_cmpeq_epi8(x, s8C), _mm_cmpeq_epi8(x, s9F))));
    }
    if (_mm_movemask_epi8(found) != 0) return true;
  }
#endif
  using Word = std::uintptr_t;
  using word_bytes::anyZeros, word_bytes::spread;
  constexpr Word kHigh = spread<Word>(0x80), kLow = spread<Word>(0x7F);
  Word found = 0;
  for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p + i, sizeof w);
    // From 0xB3 up: the low seven bits from 0x33 up, without a carry out of
    // the byte.
    found |= (((w & kLow) + spread<Word>(0x4D)) & w & kHigh) | anyZeros(w ^ spread<Word>(0x8C)) |
             anyZeros(w ^ spread<Word>(0x9F));
  }
  for (; i < n; ++i) found |= isSignByte(static_cast<unsigned char>(p[i]));
  return found != 0;
}

// Splits a text into its fields and tells whether it holds a byte below 0x20,
// and whether each byte is shown as one character or as itself: 16 bytes at a
// time with SSE2 where the target has it, then a machine word at a time, as
// it runs over every line of a file (both targets are little-endian: the
// lowest set bit is the first byte).
[[gnu::always_inline]] inline void scan(std::string_view text, Fields& f, bool& control) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t start = 0, colons = 0, i = 0;
  bool below = false, other = false, high = false;  // below 0x20; 0x7F or a backslash; above 0x7F
  auto colonAt = [&](std::size_t at) {
    if (colons < kFieldCount - 1) {
      f.at[colons] = std::string_view(p + start, at - start);
      start = at + 1;
    }
    ++colons;
  };
#if defined(__SSE2__)
  {
    const __m128i colon = _mm_set1_epi8(':'), del = _mm_set1_epi8(0x7F), backslash = _mm_set1_epi8('\\'),
                  last = _mm_set1_epi8(0x1F);
    __m128i lows = _mm_setzero_si128(), others = lows, highs = lows;
    for (; i + 16 <= n; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      lows = _mm_or_si128(lows, _mm_cmpeq_epi8(_mm_min_epu8(x, last), x));  // x <= 0x1F
      others = _mm_or_si128(others, _mm_or_si128(_mm_cmpeq_epi8(x, del), _mm_cmpeq_epi8(x, backslash)));
      highs = _mm_or_si128(highs, x);
      for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, colon))); m != 0; m &= m - 1)
        colonAt(i + static_cast<std::size_t>(std::countr_zero(m)));
    }
    below = _mm_movemask_epi8(lows) != 0;
    other = _mm_movemask_epi8(others) != 0;
    high = _mm_movemask_epi8(highs) != 0;
  }
#endif
  {
    using Word = std::uintptr_t;  // the target's register
    using word_bytes::anyZeros, word_bytes::spread;
    Word lows = 0, others = 0, highs = 0;
    for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
      Word w;
      std::memcpy(&w, p + i, sizeof w);
      lows |= anyZeros(w & spread<Word>(0xE0));  // a byte below 0x20
      others |= anyZeros(w ^ spread<Word>(0x7F)) | anyZeros(w ^ spread<Word>('\\'));
      highs |= w & spread<Word>(0x80);
      Word m = word_bytes::equal(w, ':');  // the high bit of each colon
      for (; m != 0; m &= m - 1) colonAt(i + static_cast<std::size_t>(std::countr_zero(m)) / 8);
    }
    for (; i < n; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      lows |= b < 0x20;
      others |= b == 0x7F || b == '\\';
      highs |= b & 0x80;
      if (b == ':') colonAt(i);
    }
    below |= lows != 0;
    other |= others != 0;
    high |= highs != 0;
  }
  f.at[colons < kFieldCount - 1 ? colons : kFieldCount - 1] = std::string_view(p + start, n - start);
  f.count = colons + 1;
  control = below;
  f.narrow = !below && !other;
  f.plain = f.narrow && !high;
}

}  // namespace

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
  std::string out = (f.warning ? "warning: line " : "line ") + std::to_string(f.line);
  if (f.field != 0) {
    out += ", field " + std::to_string(f.field);
    if (!f.warning) out += std::string(" (") + fieldName(f.field - 1) + ")";
  }
  return out + ": " + f.message;
}

namespace {

// The first CR or LF from p on, or `end`: 16 bytes at a time with SSE2, else
// a machine word at a time (the C library's memchr of the Windows target goes
// a byte at a time, and looking for each byte apart reads the line twice).
const char* lineEnd(const char* p, const char* const end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned m = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf))));
    if (m != 0) return p + std::countr_zero(m);
  }
#endif
  using Word = std::uintptr_t;
  using word_bytes::anyZeros, word_bytes::spread;
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if ((anyZeros(w ^ spread<Word>('\r')) | anyZeros(w ^ spread<Word>('\n'))) != 0) break;  // in this word
  }
  for (; p != end; ++p)
    if (*p == '\r' || *p == '\n') return p;
  return end;
}

}  // namespace

Reader::Reader(LineSink& sink, bool check) : sink_(sink), check_(check) {}

void Reader::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  std::uint64_t at = tally_.bytes;  // the file offset of p
  tally_.bytes += bytes.size();
  if (pendingCr_) {
    pendingCr_ = false;
    if (*p == '\n') {
      ++p, ++at;
      endLine(LineEnd::CrLf);
    } else {
      endLine(LineEnd::CrAlone);
    }
  }
  while (p < end) {
    // Where the line's text stops (the first CR or LF), how it ends, and
    // where the next one begins. None: the line goes on in the next piece,
    // or the file ends in it; so does a line whose CR ends the piece.
    const char* const stop = lineEnd(p, end);
    const char* next = end;
    LineEnd how = LineEnd::None;
    if (stop != end) {
      if (*stop == '\n')
        next = stop + 1, how = LineEnd::Lf;
      else if (stop + 1 == end)
        pendingCr_ = true;
      else if (stop[1] == '\n')
        next = stop + 2, how = LineEnd::CrLf;
      else
        next = stop + 1, how = LineEnd::CrAlone;
    }
    const std::string_view text(p, static_cast<std::size_t>(stop - p));
    if (how == LineEnd::None) {
      // The line goes on in the next piece (or the file ends in it).
      if (!inLine_) lineStart_ = at;
      take(text, !inLine_);
      inLine_ = true;
      return;
    }
    if (!inLine_ && text.size() <= kKeptLine) {
      lineStart_ = at;
      emit(text, text.size(), how);
    } else {
      if (!inLine_) lineStart_ = at;
      take(text, !inLine_);
      inLine_ = true;
      endLine(how);
    }
    at += static_cast<std::uint64_t>(next - p);
    p = next;
  }
}

void Reader::take(std::string_view piece, bool fromStart) {
  if (fromStart) {
    carry_.clear();
    lineLength_ = lineColons_ = beyondControls_ = beyondFirstControl_ = 0;
  }
  lineColons_ += static_cast<std::uint64_t>(std::count(piece.begin(), piece.end(), ':'));
  const std::size_t room = kKeptLine - carry_.size();
  carry_.append(piece.substr(0, room));
  if (piece.size() > room) {
    const std::string_view beyond = piece.substr(room);
    const auto first = std::find_if(beyond.begin(), beyond.end(), isControl);
    if (first != beyond.end()) {
      if (beyondControls_ == 0) {
        beyondFirstControl_ = lineLength_ + room + static_cast<std::uint64_t>(first - beyond.begin()) + 1;
        beyondFirstByte_ = static_cast<unsigned char>(*first);
      }
      beyondControls_ += static_cast<std::uint64_t>(std::count_if(first, beyond.end(), isControl));
    }
  }
  lineLength_ += piece.size();
}

void Reader::endLine(LineEnd end) {
  inLine_ = false;
  emit(carry_, lineLength_, end);
  carry_.clear();
}

void Reader::finish() {
  if (pendingCr_) {
    pendingCr_ = false;
    endLine(LineEnd::Cr);
  } else if (inLine_) {
    endLine(LineEnd::None);
  }
}

// The steps of emit(), run for every line, are kept inline in it: one
// function costs a line less than several.
[[gnu::always_inline]] inline Line Reader::makeLine(std::string_view text, std::uint64_t length, LineEnd end) {
  Line line;
  line.number = ++tally_.lines;
  line.offset = lineStart_;
  line.length = length;
  line.text = text;
  line.end = end;
  scan(text, split_, control_);
  line.colons = line.cut() ? lineColons_ : split_.count - 1;
  return line;
}

[[gnu::always_inline]] inline bool Reader::countLine(const Line& line, bool control) {
  const bool crLf = line.end == LineEnd::CrLf;
  if (!crLf) ++tally_.notCrLf;
  if (line.end == LineEnd::CrAlone || line.end == LineEnd::Cr) ++tally_.linesEndingInCr;
  const bool records = crLf && !line.cut() && split_.count == kFieldCount && !control;
  if (!records) ++tally_.notRecords;
  return records;
}

[[gnu::always_inline]] inline Fault& Reader::nextFault(std::size_t field, bool warning) {
  if (used_ == pool_.size()) pool_.emplace_back(), poolLiteral_.push_back(nullptr);
  Fault& f = pool_[used_];
  poolLiteral_[used_++] = nullptr;
  f.line = lineNumber_;
  f.field = field;
  f.warning = warning;
  f.message.clear();
  lineWarned_ |= warning;
  return f;
}

[[gnu::always_inline]] inline void Reader::fault(std::size_t field, std::string_view message) {
  if (!message.empty()) nextFault(field).message.assign(message.data(), message.size());
}

// A message given as a literal is copied into its pooled text only when that
// text holds another one: a file of the same fault on every line copies it
// once.
template <std::size_t N>
[[gnu::always_inline]] inline void Reader::faultLiteral(std::size_t field, const char (&message)[N]) {
  if (used_ == pool_.size()) pool_.emplace_back(), poolLiteral_.push_back(nullptr);
  Fault& f = pool_[used_];
  const char*& from = poolLiteral_[used_++];
  f.line = lineNumber_;
  f.field = field;
  f.warning = false;
  if (from != message) f.message.assign(message, N - 1);
  from = message;
}

[[gnu::always_inline]] inline void Reader::checkLineAsAWhole(const Line& line) {
  switch (line.end) {
    case LineEnd::CrLf: break;
    case LineEnd::Lf: faultLiteral(0, "ends with LF alone; every line ends with CR LF"); break;
    case LineEnd::CrAlone: faultLiteral(0, "ends with CR without LF; every line ends with CR LF"); break;
    case LineEnd::Cr: faultLiteral(0, "ends with CR and the file ends there: the LF of its line end is missing"); break;
    case LineEnd::None: faultLiteral(0, "has no line end: the file ends inside this line"); break;
  }
  if (line.length > kLongestLine)
    fault(0, "is " + std::to_string(line.length) + " bytes long; the export writes no line longer than " +
                 std::to_string(kLongestLine));
}

[[gnu::always_inline]] inline void Reader::checkShape(const Line& line) {
  const std::string_view text = line.text;
  const bool cut = line.cut();
  if (line.length == 0) {
    faultLiteral(0, kEmptyLine.text);
    return;
  }
  const std::uint64_t colons = line.colons;
  if (colons != kFieldCount - 1) {
    std::string& m = nextFault(0).message;
    m += "has ";
    appendDecimal(m, colons);
    if (colons == 1)
      m.append(kColonNot.text, sizeof kColonNot.text - 1);
    else
      m.append(kColonsNot.text, sizeof kColonsNot.text - 1);
    if (colons > kFieldCount - 1) m += " (a colon inside a text shifts the fields after it)";
    m += "; its fields are not checked";
  } else {
    fault(0, "has its " + std::to_string(kFieldCount - 1) +
                 " colons, but its fields are not checked beyond its first " + std::to_string(kKeptLine) + " bytes");
  }
  const auto first = std::find_if(text.begin(), text.end(), isControl);
  const auto controls = static_cast<std::uint64_t>(std::count_if(first, text.end(), isControl)) +
                        (cut ? beyondControls_ : 0);
  if (first != text.end())
    appendControlBytes(nextFault(0).message, controls, static_cast<unsigned char>(*first),
                       static_cast<std::uint64_t>(first - text.begin()) + 1);
  else if (controls > 0)
    appendControlBytes(nextFault(0).message, controls, beyondFirstByte_, beyondFirstControl_);
}

[[gnu::always_inline]] inline void Reader::checkFields() {
  const auto& fields = split_.at;
  std::uint64_t column = 1;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    // Every field its rule does not take gets a fault, its explanation never
    // empty (the fuzz target holds every fault to a message).
    if (!kFieldTests[f](fields, true)) nextFault(f + 1).message = explain(f, fields, column);
    column += fields[f].size() + 1;
  }
}

[[gnu::always_inline]] inline void Reader::warn(const Line& line) {
  if (line.number == 1 && line.text.starts_with("\xEF\xBB\xBF"))
    nextFault(1, true).message =
        "the file begins with a UTF-8 byte-order mark, which is read as the first bytes of the firm: was the file "
        "saved again by an editor?";
  if (split_.count != kFieldCount || line.cut()) return;
  const std::string_view date = split_.at[kDate];
  if (!isCalendarDay(date) && isWrittenDate(date)) {
    std::string& m = nextFault(kDate + 1, true).message;
    appendShown(m, date);
    m += " is not a calendar day: the host's date of the document";
  }
  // The line's scan tells which lines may hold a sign; the full check looks at
  // every line.
  if (!split_.plain && !(warnedUtf8_ && warned1250_) && (!quick_ || maySign(line.text)))
    warnResaved(line.text, line.number == 1);
}

inline void Reader::warnResaved(std::string_view text, bool first) {
  // Over the line once, each sign placed in its field only when found (in a
  // text: the other fields of a sound line are ASCII).
  const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t field = 0;
  for (std::size_t i = first && text.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < n;) {  // named above
    if (!isSignByte(p[i])) {
      ++i;
      continue;
    }
    std::size_t next = i + 1;
    const unsigned sign = signAt(p, i, n, !warnedUtf8_, !warned1250_, next);
    if (sign != 0) {
      while (field + 1 < kFieldCount && text.data() + i >= split_.at[field + 1].data()) ++field;
      if (isText(kFields[field].rule)) {
        if (sign == 1) {
          warnedUtf8_ = true;
          nextFault(field + 1, true).message =
              "the texts look like UTF-8, not Mazovia: was the file saved again by an editor?";
        } else {
          warned1250_ = true;
          nextFault(field + 1, true).message =
              "the texts look like Windows-1250, not Mazovia: was the file saved again by an editor?";
        }
        if (warnedUtf8_ && warned1250_) return;
      }
    }
    i = next;
  }
}

[[gnu::always_inline]] inline void Reader::listFaults() {
  if (!lineWarned_) {
    if (listed_.size() < kFaultsListed)
      listed_.insert(listed_.end(), pool_.begin(),
                     pool_.begin() + static_cast<std::ptrdiff_t>(std::min(used_, kFaultsListed - listed_.size())));
    ++tally_.linesWithFaults;
    tally_.faults += used_;
    return;
  }
  // In order of field, a field's faults before its warnings (the warnings are
  // made after every fault of the line; a line has few).
  for (std::size_t i = 1; i < used_; ++i)
    for (std::size_t j = i;
         j > 0 && (pool_[j - 1].field > pool_[j].field ||
                   (pool_[j - 1].field == pool_[j].field && pool_[j - 1].warning && !pool_[j].warning));
         --j) {
      std::swap(pool_[j - 1], pool_[j]);
      std::swap(poolLiteral_[j - 1], poolLiteral_[j]);
    }
  std::size_t faults = 0, warnings = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    const Fault& f = pool_[i];
    std::vector<Fault>& list = f.warning ? warned_ : listed_;
    ++(f.warning ? warnings : faults);
    if (list.size() < kFaultsListed) list.push_back(f);
  }
  if (faults > 0) ++tally_.linesWithFaults, tally_.faults += faults;
  if (warnings > 0) ++tally_.linesWithWarnings, tally_.warnings += warnings;
}

void Reader::emit(std::string_view text, std::uint64_t length, LineEnd end) {
  const Line line = makeLine(text, length, end);
  const bool records = countLine(line, control_);
  used_ = 0;
  lineWarned_ = false;
  if (check_) {
    lineNumber_ = line.number;
    // The common case first: a record no longer than the export writes whose
    // every field holds by its rule, in the rules' quick form (a record holds
    // no control byte, as the line's scan found).
    const bool quick = quick_ && records && length <= kLongestLine && allHold(split_.at, control_);
    if (!quick) {
      checkLineAsAWhole(line);
      if (line.length == 0 || line.cut() || split_.count != kFieldCount)
        checkShape(line);
      else
        checkFields();
    }
    warn(line);
    if (used_ > 0) listFaults();
    if (split_.count == kFieldCount && !line.cut() && split_.at[kDate] == kNoDate) ++tally_.linesWithoutDate;
  }
  sink_.line(line, split_, std::span<const Fault>(pool_.data(), used_));
}

namespace {

// Keeps every line of a file read in memory, its text a view of the file.
class Keeper : public LineSink {
 public:
  explicit Keeper(Reading& r) : r_(r) {}
  void line(const Line& line, const Fields&, std::span<const Fault>) override {
    Line kept = line;
    kept.text = r_.bytes.substr(static_cast<std::size_t>(line.offset), line.text.size());
    r_.lines.push_back(kept);
  }

 private:
  Reading& r_;
};

}  // namespace

Reading read(std::string_view bytes, bool quick) {
  Reading r;
  r.bytes = bytes;
  Keeper keeper(r);
  Reader reader(keeper);
  if (!quick) reader.fullCheckOnly();
  reader.feed(bytes);
  reader.finish();
  r.faults = reader.listed();
  r.warnings = reader.warned();
  r.tally = reader.tally();
  return r;
}

void appendShown(std::string& out, std::string_view mazovia) {
  for (char c : mazovia) {
    const ShownByte& s = kShownBytes[static_cast<unsigned char>(c)];
    out.append(s.bytes, s.size);
  }
}

std::string shown(std::string_view mazovia) {
  std::string out;
  out.reserve(mazovia.size());
  appendShown(out, mazovia);
  return out;
}

char32_t codePoint(unsigned char mazovia) { return mazovia < 0x80 ? mazovia : kUpperHalf[mazovia - 0x80]; }

}  // namespace dowody
