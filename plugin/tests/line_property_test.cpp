// The checker of DOWODY.TXT against the export itself: random records, texts
// of any bytes at any length up to their rooms, amounts across the doubles,
// quantities across the 32-bit integers and the host's VAT texts of any
// bytes, exported through the stand-in host; every line the export writes is
// sound to the checker. Then single edits of those lines (a byte changed, put
// in or taken out, a field made longer, a blank put in) get, from the quick
// path and the full check alike, the verdict of couldWrite(), which says what
// the writer can write in the plainest terms, without the checker's code.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "format/dowody.h"
#include "format/dowody_view.h"
#include "standin/harness/export_scenario.h"
#include "standin/talmor/register_control.h"

namespace {

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == ':')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// `text` with `piece` put in before its byte `at`.
std::string inserted(const std::string& text, std::size_t at, const std::string& piece) {
  return text.substr(0, at) + piece + text.substr(at);
}

template <class... Values>
std::string printed(const char* format, Values... values) {
  char out[400];
  std::snprintf(out, sizeof out, format, values...);
  return out;
}

// A text of the records or the options: at most its room, no control byte.
bool isText(const std::string& s, std::size_t room) {
  if (s.size() > room) return false;
  for (unsigned char c : s)
    if (c < 0x20) return false;
  return true;
}

// Some three signed 16-bit numbers print so with "%04d%02d%02d".
bool isDate(const std::string& s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      const long y = std::strtol(s.substr(0, i).c_str(), nullptr, 10);
      const long m = std::strtol(s.substr(i, j - i).c_str(), nullptr, 10);
      const long d = std::strtol(s.substr(j).c_str(), nullptr, 10);
      if (y < INT16_MIN || y > INT16_MAX || m < INT16_MIN || m > INT16_MAX || d < INT16_MIN || d > INT16_MAX) continue;
      if (printed("%04d%02d%02d", static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)) == s) return true;
    }
  return false;
}

// Some 32-bit integer over 1,000 prints so with "%.3f".
bool isQuantity(const std::string& s) {
  if (s.empty()) return false;
  const double v = std::strtod(s.c_str(), nullptr) * 1000.0;
  if (!(v >= INT32_MIN - 1.0 && v <= INT32_MAX + 1.0)) return false;
  const long long q = std::llround(v);
  return q >= INT32_MIN && q <= INT32_MAX && printed("%.3f", static_cast<double>(q) / 1000.0) == s;
}

// a over 10,000 as the writer's division gives it on this machine: through a
// double in memory, as the writer hands it to the host's formatter.
double quotient(double a) {
  const volatile double q = a / 10000.0;
  return q;
}

// Some finite double over 10,000 prints so with "%.2f": the doubles next to
// the value the text names, and the amounts next to each of them times 10,000.
bool isPrice(const std::string& s) {
  if (s.empty()) return false;
  const double v = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(v)) return false;
  double q = v;
  for (int i = 0; i < 16; ++i) q = std::nextafter(q, -INFINITY);
  for (int i = 0; i <= 32; ++i, q = std::nextafter(q, INFINITY)) {
    if (printed("%.2f", q) != s) continue;
    double a = std::isfinite(q * 10000.0) ? q * 10000.0 : std::copysign(DBL_MAX, q);
    for (int k = 0; k < 16; ++k) a = std::nextafter(a, 0.0);
    for (int k = 0; k <= 32; ++k, a = std::nextafter(a, std::copysign(INFINITY, q)))
      if (std::isfinite(a) && quotient(a) == q) return true;
  }
  return false;
}

// Whether the export can write this line (without its line end): 18 fields;
// the firm and the branch at most 5 bytes and without a double quote, texts A, C and B 17, 56 and 6, the
// name 121 with no two blanks together, the VAT text 259, the number 17, none
// with a control byte; the date, the price and the quantity as the export
// prints them; O only with OP; the constants and the empty fields.
bool couldWrite(const std::string& line) {
  const std::vector<std::string> f = split(line);
  if (f.size() != 18) return false;
  return isText(f[0], 5) && f[0].find('"') == std::string::npos && isDate(f[1]) && isText(f[2], 17) &&
         isText(f[3], 56) && isText(f[4], 121) && f[4].find("  ") == std::string::npos &&
         (f[5] == "T" || (f[5] == "O" && f[10] == "OP")) && isPrice(f[6]) && f[7].empty() && isText(f[8], 6) &&
         isQuantity(f[9]) && isText(f[10], 259) && isText(f[11], 17) && f[12] == "+" &&
         (f[13] == "V" || f[13] == "D") && isText(f[14], 5) && f[14].find('"') == std::string::npos && f[15] == "2" &&
         f[16].empty() && f[17].empty();
}

class LineProperty : public harness::ExportScenario {
 protected:
  std::mt19937 random{20161218};

  std::size_t upTo(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(random); }

  // Bytes a text is made of: mostly letters and blanks (runs of them too),
  // and colons, control bytes, Mazovia's upper half and the zero.
  std::string bytes(std::size_t room) {
    static const std::string kMostly = "abcKLM 019-./";
    std::string out;
    const std::size_t length = upTo(room);
    while (out.size() < length) {
      switch (upTo(9)) {
        case 0: out += ':'; break;
        case 1: out += static_cast<char>(upTo(0x1F)); break;
        case 2: out += static_cast<char>(0x80 + upTo(0x7F)); break;
        case 3: out.append(upTo(3), ' '); break;
        default: out += kMostly[upTo(kMostly.size() - 1)];
      }
    }
    out.resize(length);
    return out;
  }

  std::string hexText(std::size_t room) {
    std::string hex;
    for (unsigned char c : bytes(room)) hex += printed("%02X", c);
    return R"({ "hex": ")" + hex + R"(" })";
  }

  // A stored amount: grosze, or a double of any size (below the largest for
  // a net price, whose gross the host works out).
  std::string amount(bool gross) {
    double stored;
    switch (upTo(3)) {
      case 0: stored = static_cast<double>(static_cast<std::int64_t>(upTo(2000000)) - 1000000) * 100.0; break;
      case 1:
        stored = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random), static_cast<int>(upTo(80)));
        break;
      default:
        stored = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                            static_cast<int>(upTo(gross ? 1024 : 1000)));
    }
    return R"({ "stored": )" + printed("%.17g", stored) + " }";
  }

  std::string item() {
    const std::int32_t quantity = static_cast<std::int32_t>(random());
    const int vat = static_cast<int>(upTo(12));
    return R"({ "itemName": )" + hexText(121) + R"(, "itemTextA": )" + hexText(17) + R"(, "itemTextB": )" + hexText(6) +
           R"(, "itemTextC": )" + hexText(56) + R"(, "quantity": { "stored": )" + std::to_string(quantity) +
           R"( }, "price": )" + amount(vat % 2 == 0) + R"(, "vatCode": )" + std::to_string(vat) + " }";
  }

  // Documents of one register, every one with items; half the prices gross.
  std::string register_(host::u16 reg, int documents) {
    std::string docs;
    for (int d = 0; d < documents; ++d) {
      const bool gross = d % 2 == 0;
      std::string items;
      for (std::size_t i = 0, n = 1 + upTo(4); i < n; ++i) {
        if (i) items += ',';
        items += item();
      }
      const std::string date = upTo(4) == 0 ? hexText(28)
                                            : printed(R"("%04d%02d%02d")", 2000 + static_cast<int>(upTo(30)),
                                                      1 + static_cast<int>(upTo(11)), 1 + static_cast<int>(upTo(27)));
      docs += std::string(d ? "," : "") + R"({ "vNumber": )" + hexText(17) + R"(, "dNumber": )" + hexText(17) +
              R"(, "priceFlags": )" + (gross ? "1" : "0") + R"(, "issueDate": )" + date + R"(, "documentKey": )" +
              std::to_string(d + 1) + R"(, "secondKey": 1, "items": [)" + items + "] }";
    }
    return R"({ "registers": [ { "number": )" + std::to_string(reg) + R"(, "documents": [)" + docs + "] } ] }";
  }

  // The checker's verdict on one line, the quick path and the full check
  // alike.
  static bool sound(const std::string& line) {
    const bool quick = dowody::read(line + "\r\n").valid();
    EXPECT_EQ(dowody::read(line + "\r\n", false).valid(), quick) << dowody::shown(line);
    return quick;
  }
};

TEST_F(LineProperty, WrittenLinesAreSoundAndEditsGetTheWritersVerdict) {
  static const std::string kPalette = std::string(" :09.-+aOTVD2\x1F\x7F\x86\xB3\xFF\\\"", 21) + '\0';
  std::size_t lines = 0, edits = 0, writable = 0;
  for (int run = 0; run < 12; ++run) {
    const host::u16 reg = run % 2 ? 811 : 805;
    startWith(register_(reg, 8));
    // The host's VAT texts for the codes it has no table text for: any bytes.
    for (std::int16_t code : {1, 2, 4, 6, 10, 11}) talmor::setVatRateText(code, bytes(300));
    talmor::setVatRateText(7, "OP");  // a rate text that reads as the one O goes with
    static const char* const kFirms[] = {"'ZAKL'", "'ABCDE'", "'A:B'", "' '"};
    static const char* const kBranches[] = {"'01'", "'12345'", "'0:'", "' 1'"};
    runCommand(reg,
               {std::string("F7 ~ ") + kFirms[run % 4] + " F8 ~ " + kBranches[run / 4 % 4] + " F12", "Ctrl-INS F12"});
    const auto file = delivered();
    ASSERT_TRUE(file.has_value());
    const dowody::Reading r = dowody::read(*file);
    ASSERT_TRUE(r.valid()) << dowody::faultList(r);
    ASSERT_GT(r.lines.size(), 0u);
    for (const dowody::Line& l : r.lines) {
      const std::string line(l.text);
      ++lines;
      ASSERT_TRUE(couldWrite(line)) << dowody::shown(line);
      for (int e = 0; e < 60; ++e) {
        std::string edit = line;
        const std::vector<std::string> fields = split(line);
        const std::size_t at = upTo(line.size() - 1);
        switch (e % 5) {
          case 0: edit[at] = kPalette[upTo(kPalette.size() - 1)]; break;
          case 1: edit = inserted(line, at, std::string(1, kPalette[upTo(kPalette.size() - 1)])); break;
          case 2: edit.erase(at, 1); break;
          case 3: {
            // A field made longer by up to two bytes past what it holds, or
            // up to its longest and one more.
            const std::size_t f = upTo(17);
            std::size_t start = 0;
            for (std::size_t i = 0; i < f; ++i) start += fields[i].size() + 1;
            const std::size_t longest = dowody::kFields[f].longest;
            const std::size_t more = e % 2 && fields[f].size() <= longest ? longest - fields[f].size() + upTo(1)
                                                                          : 1 + upTo(1);
            edit = inserted(line, start + fields[f].size(), std::string(more, "x9 "[upTo(2)]));
            break;
          }
          default: {
            // A blank put in: next to a blank of the name when it has one.
            const std::size_t start = fields[0].size() + fields[1].size() + fields[2].size() + fields[3].size() + 4;
            const std::size_t blank = fields[4].find(' ');
            edit = inserted(line, blank != std::string::npos && e % 2 ? start + blank : at, " ");
          }
        }
        ++edits;
        const bool could = couldWrite(edit);
        writable += could;
        EXPECT_EQ(sound(edit), could) << "edit " << e % 5 << " of " << dowody::shown(line) << "\nto "
                                      << dowody::shown(edit) << "\n"
                                      << dowody::faultList(dowody::read(edit + "\r\n"));
      }
    }
  }
  // Both verdicts were given many times: the edits test the rules' edges.
  EXPECT_GT(lines, 100u);
  EXPECT_GT(writable, edits / 10);
  EXPECT_LT(writable, edits - edits / 10);
}

}  // namespace
