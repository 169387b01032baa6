#include "format/dowody.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dowody {
namespace {

constexpr std::array<const char*, kFieldCount> kNames{
    "firm",     "date", "text A", "text C", "name", "O/T",    "price", "empty", "text B",
    "quantity", "VAT",  "number", "+",      "V/D",  "branch", "2",     "empty", "empty",
};

constexpr std::size_t kShownAtMost = 40;  // characters of a value quoted in a message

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

// Digits, a point and exactly `decimals` digits, with an optional minus.
bool isDecimal(std::string_view s, std::size_t decimals) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  // The point stands `decimals` bytes before the end, after at least one digit.
  if (s.size() < decimals + 2 || s[s.size() - decimals - 1] != '.') return false;
  const char* const point = s.data() + s.size() - decimals - 1;
  return allDigits(s.data(), point) && allDigits(point + 1, s.data() + s.size());
}

// "" when the field is an issue date as the export writes it (YYYYMMDD, a day
// of the calendar, or kNoDate), else what is wrong.
std::string dateFault(std::string_view s) {
  if (s.size() != 8 || !allDigits(s.data(), s.data() + 8))
    return quoted(s) + " is not a date of eight digits (YYYYMMDD)";
  if (s == kNoDate) return "";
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
  if (day < 1 || day > days)
    return quoted(s) + " is not a date: month " + std::to_string(month) + " of " + std::to_string(year) +
           " has no day " + std::to_string(day);
  return "";
}

// "" when the field holds what the export writes there, else what is wrong.
std::string fieldFault(std::size_t field, std::string_view s, std::uint64_t column) {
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

// The fields a sound line holds exactly: their values are fixed or short.
bool soundFixedFields(const std::string_view (&f)[kFieldCount]) {
  auto one = [](std::string_view s, char a, char b) { return s.size() == 1 && (s[0] == a || s[0] == b); };
  return one(f[kKind], 'O', 'T') && one(f[kPlus], '+', '+') && one(f[kLetter], 'V', 'D') && one(f[kTwo], '2', '2') &&
         f[kEmpty8].empty() && f[kEmpty17].empty() && f[kEmpty18].empty() && isDecimal(f[kPrice], 2) &&
         isDecimal(f[kQuantity], 3);
}

}  // namespace

constinit const std::array<ShownByte, 256> kShownBytes = makeShownBytes();

const char* fieldName(std::size_t field) { return field < kFieldCount ? kNames[field] : "beyond the 18 fields"; }

namespace {

// Splits a text into its fields and tells whether it holds a byte below 0x20,
// and whether each byte is shown as one character or as itself: 16 bytes at a
// time with SSE2 where the target has it, then a machine word at a time, as
// it runs over every line of a file (both targets are little-endian: the
// lowest set bit is the first byte).
void scan(std::string_view text, Fields& f, bool& control) {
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
    constexpr Word kOnes = ~Word(0) / 255, kHigh = kOnes * 0x80, kLow = kOnes * 0x7F;
    // The high bit of every byte of w that is zero (exact for "any", and for
    // the lowest one).
    auto zeros = [](Word w) { return (w - kOnes) & ~w & kHigh; };
    Word lows = 0, others = 0, highs = 0;
    for (; i + sizeof(Word) <= n; i += sizeof(Word)) {
      Word w;
      std::memcpy(&w, p + i, sizeof w);
      lows |= (w - kOnes * 0x20) & ~w & kHigh;
      others |= zeros(w ^ (kOnes * 0x7F)) | zeros(w ^ (kOnes * '\\'));
      highs |= w & kHigh;
      const Word t = w ^ (kOnes * ':');
      Word m = ~(((t & kLow) + kLow) | t | kLow);  // the high bit of each colon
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
  std::string out = "line " + std::to_string(f.line);
  if (f.field != 0) out += ", field " + std::to_string(f.field) + " (" + fieldName(f.field - 1) + ")";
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
  constexpr Word kOnes = ~Word(0) / 255, kHigh = kOnes * 0x80;
  auto zeros = [](Word w) { return (w - kOnes) & ~w & kHigh; };
  for (; end - p >= static_cast<std::ptrdiff_t>(sizeof(Word)); p += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if ((zeros(w ^ (kOnes * '\r')) | zeros(w ^ (kOnes * '\n'))) != 0) break;  // in this word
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

void Reader::emit(std::string_view text, std::uint64_t length, LineEnd end) {
  Line line;
  line.number = ++tally_.lines;
  line.offset = lineStart_;
  line.length = length;
  line.text = text;
  line.end = end;
  const bool cut = line.cut();
  line.colons = cut ? lineColons_ : 0;

  used_ = 0;
  bool control = false;
  Fields& split = split_;
  scan(text, split, control);
  const auto& fields = split.at;
  const std::size_t count = split.count;
  if (!cut) line.colons = count - 1;
  const bool crLf = end == LineEnd::CrLf;
  if (!crLf) ++tally_.notCrLf;
  if (end == LineEnd::CrAlone || end == LineEnd::Cr) ++tally_.linesEndingInCr;
  const bool records = crLf && !cut && count == kFieldCount && !control;
  if (!records) ++tally_.notRecords;

  if (check_) {
    // A message given as a literal is copied into its pooled text only when
    // that text holds another one: a file of the same fault on every line
    // copies it once.
    auto fault = [&](std::size_t field, auto&& message) {
      constexpr bool literal = std::is_array_v<std::remove_reference_t<decltype(message)>>;
      std::string_view text;
      if constexpr (literal)
        text = std::string_view(message, sizeof message - 1);
      else
        text = message;
      if (text.empty()) return;
      if (used_ == pool_.size()) pool_.emplace_back(), poolLiteral_.push_back(nullptr);
      Fault& f = pool_[used_];
      const char*& from = poolLiteral_[used_++];
      f.line = line.number;
      f.field = field;
      if (!literal || from != text.data()) f.message.assign(text.data(), text.size());
      from = literal ? text.data() : nullptr;
    };
    // A message made in its pooled text, whose room is kept from line to line.
    auto faultMade = [&](std::size_t field, auto&& make) {
      if (used_ == pool_.size()) pool_.emplace_back(), poolLiteral_.push_back(nullptr);
      Fault& f = pool_[used_];
      poolLiteral_[used_++] = nullptr;
      f.line = line.number;
      f.field = field;
      f.message.clear();
      make(f.message);
    };
    // The common case first: a line that only needs its texts and date looked at.
    const bool quick = records && length <= kLongestLine && soundFixedFields(fields);
    if (!quick) {
      switch (end) {
        case LineEnd::CrLf: break;
        case LineEnd::Lf: fault(0, "ends with LF alone; every line ends with CR LF"); break;
        case LineEnd::CrAlone: fault(0, "ends with CR without LF; every line ends with CR LF"); break;
        case LineEnd::Cr: fault(0, "ends with CR and the file ends there: the LF of its line end is missing"); break;
        case LineEnd::None: fault(0, "has no line end: the file ends inside this line"); break;
      }
      if (length > kLongestLine)
        fault(0, "is " + std::to_string(length) + " bytes long; the export writes no line longer than " +
                     std::to_string(kLongestLine));
    }
    if (quick) {
      // Sound fixed fields and no control byte: only the date can be wrong.
      fault(kDate + 1, dateFault(fields[kDate]));
    } else if (length == 0) {
      fault(0, "is empty; every line holds the 18 fields of an item");
    } else if (cut || count != kFieldCount) {
      const std::uint64_t colons = line.colons;
      if (colons != kFieldCount - 1)
        faultMade(0, [colons](std::string& m) {
          m += "has ";
          appendDecimal(m, colons);
          m += colons == 1 ? " colon, not 17" : " colons, not 17";
          if (colons > kFieldCount - 1) m += " (a colon inside a text shifts the fields after it)";
          m += "; its fields are not checked";
        });
      else
        fault(0, "has its 17 colons, but its fields are not checked beyond its first " + std::to_string(kKeptLine) +
                     " bytes");
      const auto first = std::find_if(text.begin(), text.end(), isControl);
      const auto controls = static_cast<std::uint64_t>(std::count_if(first, text.end(), isControl)) +
                            (cut ? beyondControls_ : 0);
      if (first != text.end())
        faultMade(0, [&](std::string& m) {
          appendControlBytes(m, controls, static_cast<unsigned char>(*first),
                             static_cast<std::uint64_t>(first - text.begin()) + 1);
        });
      else if (controls > 0)
        faultMade(0, [&](std::string& m) { appendControlBytes(m, controls, beyondFirstByte_, beyondFirstControl_); });
    } else {
      std::uint64_t column = 1;
      for (std::size_t f = 0; f < kFieldCount; ++f) {
        fault(f + 1, fieldFault(f, fields[f], column));
        column += fields[f].size() + 1;
      }
    }
    if (count == kFieldCount && !cut && fields[kDate] == kNoDate) ++tally_.linesWithoutDate;
    if (used_ > 0) {
      ++tally_.linesWithFaults;
      tally_.faults += used_;
      for (std::size_t i = 0; i < used_ && listed_.size() < kFaultsListed; ++i) listed_.push_back(pool_[i]);
    }
  }
  sink_.line(line, split, std::span<const Fault>(pool_.data(), used_));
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

Reading read(std::string_view bytes) {
  Reading r;
  r.bytes = bytes;
  Keeper keeper(r);
  Reader reader(keeper);
  reader.feed(bytes);
  reader.finish();
  r.faults = reader.listed();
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
