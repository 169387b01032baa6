#include "standin/talmor/register/fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "standin/talmor/register/dates.h"
#include "standin/talmor/register/facts.h"
#include "standin/talmor/register/json_text.h"
#include "support/mazovia.h"

namespace talmor::reg {
namespace {

using nlohmann::json;

// Carries the finished message out of the nested readers; never leaves this file.
struct FixtureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw FixtureError(where.empty() ? what : where + ": " + what);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

bool isComment(const std::string& key, const json& value) { return key == "comment" && value.is_string(); }

std::vector<unsigned char> hexBytes(const std::string& where, const json& v) {
  if (!v.is_string()) fail(where, "\"hex\" must be a string of hexadecimal digits");
  std::vector<unsigned char> out;
  int high = -1;
  for (const char c : v.get<std::string>()) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c == ' ')
      continue;
    else
      fail(where, std::string("\"hex\" holds '") + c + "', not a hexadecimal digit");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<unsigned char>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) fail(where, "\"hex\" has an odd number of digits");
  return out;
}

// The single member of a raw form such as {"hex": ...}, or null when v is not one.
const json* rawForm(const std::string& where, const json& v, const char* name) {
  if (!v.is_object()) return nullptr;
  if (v.size() != 1 || !v.contains(name)) fail(where, std::string("expected {\"") + name + "\": ...}");
  return &v.at(name);
}

std::int64_t integer(const std::string& where, const json& v, std::int64_t lo, std::int64_t hi) {
  std::int64_t n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    n = u > static_cast<std::uint64_t>(hi) ? hi + 1 : static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else {
    fail(where, "expected an integer, got " + v.dump());
  }
  if (n < lo || n > hi) fail(where, v.dump() + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
  return n;
}

// units x scale as a whole number of stored units; more decimals than the
// scale holds is an error rather than a silent rounding.
double scaled(const std::string& where, const json& v, double scale, int decimals) {
  if (!v.is_number()) fail(where, "expected a number, got " + v.dump());
  const double x = v.get<double>() * scale;
  if (!std::isfinite(x)) fail(where, v.dump() + " is out of range");
  if (std::fabs(x) >= 9007199254740992.0) return x;
  const double r = std::round(x);
  if (std::fabs(x - r) > 1e-6 + std::fabs(x) * 1e-12)
    fail(where,
         v.dump() + " has more than " + std::to_string(decimals) + " decimals; give {\"stored\": ...} for a raw value");
  return r == 0 ? 0.0 : r;  // no negative zero from -0.0 units
}

template <std::size_t N>
void putText(std::array<unsigned char, N>& rec, const Field& f, const std::string& where, const json& v) {
  std::string bytes;
  if (const json* hex = rawForm(where, v, "hex")) {
    const auto raw = hexBytes(where, *hex);
    if (raw.size() > f.size)
      fail(where, std::to_string(raw.size()) + " raw bytes exceed the room of " + std::to_string(f.size));
    bytes.assign(raw.begin(), raw.end());
  } else if (v.is_string()) {
    if (!mazovia::fromUtf8(v.get<std::string>(), bytes))
      fail(where, "text " + v.dump() + " has a character that Mazovia lacks");
    if (bytes.find('\0') != std::string::npos) fail(where, "text holds a zero byte; give {\"hex\": ...} for raw bytes");
    if (bytes.size() >= f.size)
      fail(where, "text of " + std::to_string(bytes.size()) + " bytes is too long for the room of " +
                      std::to_string(f.size) + " bytes with its zero byte");
  } else {
    fail(where, "expected a text or {\"hex\": ...}, got " + v.dump());
  }
  setText(rec, f, bytes);
}

double money(const std::string& where, const json& v) {
  if (v.is_string()) {
    const auto s = v.get<std::string>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
    fail(where, "expected a number, \"nan\", \"inf\", \"-inf\" or {\"stored\": ...}, got " + v.dump());
  }
  if (const json* stored = rawForm(where, v, "stored")) {
    if (!stored->is_number()) fail(where, "\"stored\" must be a number");
    return stored->get<double>();
  }
  return scaled(where, v, 10000.0, 4);
}

std::int32_t quantity(const std::string& where, const json& v) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  if (const json* stored = rawForm(where, v, "stored"))
    return static_cast<std::int32_t>(integer(where, *stored, lo, hi));
  const double x = scaled(where, v, 1000.0, 3);
  if (x < static_cast<double>(lo) || x > static_cast<double>(hi))
    fail(where, v.dump() + " is outside the stored 32-bit range");
  return static_cast<std::int32_t>(x);
}

template <std::size_t N>
void putValue(std::array<unsigned char, N>& rec, const Field& f, const std::string& where, const json& v) {
  switch (f.kind) {
    case FieldKind::Text: putText(rec, f, where, v); break;
    case FieldKind::Date:
      // A date as text must be one; other bytes are given raw.
      if (v.is_string() && !v.get<std::string>().empty() &&
          ParseDate(v.get<std::string>().c_str(), nullptr, nullptr, nullptr, 0) == 0)
        fail(where, v.dump() + " is not a date: give YYYYMMDD (20160412), \"\" for none, or {\"hex\": ...} "
                               "for malformed bytes");
      putText(rec, f, where, v);
      break;
    case FieldKind::Int16: setValue(rec, f, static_cast<std::int16_t>(integer(where, v, -32768, 32767))); break;
    case FieldKind::Int32:
      setValue(rec, f,
               static_cast<std::int32_t>(integer(where, v, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max())));
      break;
    case FieldKind::Money: setValue(rec, f, money(where, v)); break;
    case FieldKind::Quantity: setValue(rec, f, quantity(where, v)); break;
  }
}

template <std::size_t N, std::size_t F>
void putBase(std::array<unsigned char, N>& rec, const std::array<Field, F>& fields, const std::string& where,
             const json& v) {
  if (!v.is_object() || v.size() != 1 || !(v.contains("fill") || v.contains("hex")))
    fail(where, "expected {\"fill\": byte} or {\"hex\": \"...\"}");
  if (v.contains("hex")) {
    const auto raw = hexBytes(where, v.at("hex"));
    if (raw.size() != N)
      fail(where, "\"hex\" gives " + std::to_string(raw.size()) + " bytes, the record has " + std::to_string(N));
    std::copy(raw.begin(), raw.end(), rec.begin());
    return;
  }
  rec.fill(static_cast<unsigned char>(integer(where, v.at("fill"), 0, 255)));
  for (const Field& f : fields)
    for (std::size_t i = 0; i < f.size; ++i) rec[f.offset + i] = 0;
}

// Fills a record from an object: "record" first, then the named fields.
// `extra` names the one member that belongs to the caller ("items"), if any.
template <std::size_t N, std::size_t F>
void putRecord(std::array<unsigned char, N>& rec, const std::array<Field, F>& fields, const std::string& where,
               const json& obj, const char* extra) {
  if (obj.contains("record")) putBase(rec, fields, where + ", field record", obj.at("record"));
  for (const auto& [key, value] : obj.items()) {
    if (key == "record" || isComment(key, value) || (extra && key == extra)) continue;
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (f.name == key) field = &f;
    if (!field) fail(where, "unknown field " + quoted(key));
    putValue(rec, *field, where + ", field " + key, value);
  }
}

Document readDocument(const json& obj, std::uint16_t reg, std::size_t index) {
  std::string where = "register " + std::to_string(reg) + ", document " + std::to_string(index);
  const std::string numberField(facts::numberField(reg).name);
  if (obj.is_object() && obj.contains(numberField) && obj.at(numberField).is_string())
    where += " " + quoted(obj.at(numberField).get<std::string>());
  if (!obj.is_object()) fail(where, "expected an object, got " + obj.dump());

  Document d;
  putRecord(d.record, doc::kFields, where, obj, "items");
  if (!obj.contains("items")) return d;
  const json& items = obj.at("items");
  if (!items.is_array()) fail(where + ", field items", "expected an array");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string at = where + ", item " + std::to_string(i);
    if (!items[i].is_object()) fail(at, "expected an object, got " + items[i].dump());
    Item it;
    putRecord(it.record, item::kFields, at, items[i], nullptr);
    d.items.push_back(it);
  }
  return d;
}

std::vector<Register> readFixture(const json& top, std::optional<std::uint64_t>& writeLimit) {
  if (!top.is_object()) fail("fixture", "expected an object with \"registers\"");
  for (const auto& [key, value] : top.items())
    if (key != "registers" && key != "writeLimit" && !isComment(key, value))
      fail("fixture", "unknown field " + quoted(key));
  if (top.contains("writeLimit"))
    writeLimit = static_cast<std::uint64_t>(
        integer("fixture, field writeLimit", top.at("writeLimit"), 0, std::numeric_limits<std::int64_t>::max()));
  if (!top.contains("registers") || !top.at("registers").is_array()) fail("fixture", "\"registers\" must be an array");

  std::vector<Register> out;
  std::map<std::uint16_t, bool> seen;
  const json& regs = top.at("registers");
  for (std::size_t r = 0; r < regs.size(); ++r) {
    const json& obj = regs[r];
    const std::string at = "registers[" + std::to_string(r) + "]";
    if (!obj.is_object()) fail(at, "expected an object");
    if (!obj.contains("number")) fail(at, "field number is missing");
    const auto number = static_cast<std::uint16_t>(integer(at + ", field number", obj.at("number"), 1, 999));
    const std::string where = "register " + std::to_string(number);
    if (seen[number]) fail(where, "given twice");
    seen[number] = true;
    for (const auto& [key, value] : obj.items())
      if (key != "number" && key != "documents" && !isComment(key, value)) fail(where, "unknown field " + quoted(key));

    Register reg(number);
    if (obj.contains("documents")) {
      const json& docs = obj.at("documents");
      if (!docs.is_array()) fail(where + ", field documents", "expected an array");
      for (std::size_t i = 0; i < docs.size(); ++i) reg.add(readDocument(docs[i], number, i));
    }
    out.push_back(std::move(reg));
  }
  return out;
}

json parse(std::string_view text) {
  try {
    return json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    fail("", json_text::parseError(text, e.byte));
  }
}

}  // namespace

FixtureResult loadFixture(std::string_view text) {
  FixtureResult result;
  try {
    result.registers = readFixture(parse(text), result.writeLimit);
  } catch (const std::exception& e) {
    result.registers.clear();
    result.writeLimit.reset();
    result.error = e.what();
    if (result.error.empty()) result.error = "fixture: unreadable";
  } catch (...) {
    result.registers.clear();
    result.writeLimit.reset();
    result.error = "fixture: unreadable";
  }
  return result;
}

FixtureResult loadFixtureFile(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{}, "fixture file " + path + ": cannot be opened"};
    std::ostringstream text;
    text << in.rdbuf();
    FixtureResult result = loadFixture(text.str());
    if (!result.ok()) result.error = "fixture file " + path + ": " + result.error;
    return result;
  } catch (...) {
    return {{}, "fixture file " + path + ": cannot be read"};
  }
}

DocumentResult loadDocument(std::string_view text, std::uint16_t registerNumber) {
  DocumentResult result;
  try {
    result.document = readDocument(parse(text), registerNumber, 0);
  } catch (const std::exception& e) {
    result.document = Document{};
    result.error = e.what();
  } catch (...) {
    result.document = Document{};
    result.error = "document: unreadable";
  }
  return result;
}

}  // namespace talmor::reg
