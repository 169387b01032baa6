#include "standin/runner/session_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/talmor/dialog_services.h"
#include "standin/talmor/register/json_text.h"
#include "support/mazovia.h"

namespace runner {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Carries a finished message out of the nested readers of a session.
struct SessionError {
  std::string message;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw SessionError{where + ": " + what}; }

void onlyKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys,
              const char* takes) {
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const char* k : keys) known |= key == k;
    if (!known) fail(where.empty() ? key : where + "." + key, std::string("unknown key (") + takes + ")");
  }
}

std::string text(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "must be a text, not " + v.dump());
  return v.get<std::string>();
}

bool flag(const json& v, const std::string& where) {
  if (!v.is_boolean()) fail(where, "must be true or false, not " + v.dump());
  return v.get<bool>();
}

long long whole(const json& v, const std::string& where, long long lo, long long hi, const char* range) {
  long long n = 0;
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    n = u > static_cast<std::uint64_t>(hi) ? hi + 1 : static_cast<long long>(u);
  } else if (v.is_number_integer()) {
    n = v.get<std::int64_t>();
  } else {
    fail(where, std::string("must be a whole number ") + range + ", not " + v.dump());
  }
  if (n < lo || n > hi) fail(where, std::string("must be a whole number ") + range + ", not " + v.dump());
  return n;
}

// The elements of a list, each with its place ("fail[1]").
std::vector<std::pair<std::string, json>> listOf(const json& v, const std::string& where, const char* of) {
  if (!v.is_array()) fail(where, std::string("must be a list of ") + of + ", not " + v.dump());
  std::vector<std::pair<std::string, json>> out;
  for (std::size_t i = 0; i < v.size(); ++i) out.emplace_back(where + "[" + std::to_string(i) + "]", v[i]);
  return out;
}

// As --api-version takes it: a number, or a text of one ("0x70").
std::int32_t apiVersion(const json& v, const std::string& where) {
  constexpr const char* kForms = "a 32-bit number, or a text such as \"0x70\"";
  if (v.is_string()) {
    long long n = 0;
    if (!harness::parseNumber(v.get<std::string>(), n) || !harness::fitsInt32(n))
      fail(where, std::string("must be ") + kForms + ", not " + v.dump());
    return static_cast<std::int32_t>(n);
  }
  if (!v.is_number_integer()) fail(where, std::string("must be ") + kForms + ", not " + v.dump());
  return static_cast<std::int32_t>(
      whole(v, where, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "(32 bits)"));
}

// A key or value of merdal.ini: UTF-8 in the session, Mazovia in the file, on
// one line of it.
std::string iniText(const std::string& utf8, const std::string& where) {
  std::string mazovia;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t from = i;
    const int b = mazovia::fromCodePoint(mazovia::decodeUtf8(utf8, i));
    if (b < 0)
      fail(where, "\"" + utf8.substr(from, i - from) + "\" is not a character of the host's code page (Mazovia)");
    if (b == '\r' || b == '\n') fail(where, "a line break cannot be stored in merdal.ini");
    mazovia += static_cast<char>(b);
  }
  return mazovia;
}

void readCommand(const json& c, const std::string& where, Options& o) {
  if (!c.is_object()) fail(where, "must be an object with \"event\", \"register\" and \"dialogs\", not " + c.dump());
  onlyKeys(c, where, {"comment", "event", "register", "dialogs"},
           "a command takes \"event\", \"register\", \"dialogs\" and \"comment\"");
  CommandSpec spec;
  if (c.contains("comment")) text(c.at("comment"), where + ".comment");
  if (!c.contains("event")) fail(where, "\"event\" is missing (231 is Ctrl+1)");
  if (!c.contains("register")) fail(where, "\"register\" is missing (805 or 811)");
  spec.event = static_cast<std::int32_t>(whole(c.at("event"), where + ".event",
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), "(32 bits)"));
  spec.reg = static_cast<std::uint16_t>(whole(c.at("register"), where + ".register", 0, 65535, "from 0 to 65535"));
  if (c.contains("dialogs")) {
    const json& dialogs = c.at("dialogs");
    if (!dialogs.is_array())
      fail(where + ".dialogs", "must be a list of dialog scripts (texts), not " + dialogs.dump());
    for (std::size_t k = 0; k < dialogs.size(); ++k) {
      const std::string at = where + ".dialogs[" + std::to_string(k) + "]";
      const std::string line = text(dialogs[k], at);
      std::string error;
      if (!checkScript(line, at, error)) throw SessionError{error};
      spec.dialogs.push_back(line);
    }
  }
  o.commands.push_back(std::move(spec));
}

void readSessionObject(const json& j, const fs::path& base, Options& o) {
  if (!j.is_object()) fail("the session", "must be a JSON object, not " + j.dump());
  onlyKeys(j, "",
           {"comment", "fixture", "acknowledge", "refuseDelivery", "apiVersion", "closeTables", "fail", "boxAnswers",
            "ini", "commands"},
           "a session takes \"fixture\", \"acknowledge\", \"refuseDelivery\", \"apiVersion\", \"closeTables\", "
           "\"fail\", \"boxAnswers\", \"ini\", \"commands\" and \"comment\"");
  for (const auto& [key, value] : j.items()) {
    if (key == "comment") {
      text(value, key);
    } else if (key == "fixture") {
      o.fixture = (base / text(value, key)).string();
    } else if (key == "acknowledge") {
      o.acknowledge = flag(value, key);
    } else if (key == "refuseDelivery") {
      o.refuseDelivery = flag(value, key);
    } else if (key == "apiVersion") {
      o.apiVersion = apiVersion(value, key);
    } else if (key == "closeTables") {
      for (const auto& [at, table] : listOf(value, key, "table numbers (44 or 45)")) {
        std::uint16_t number = 0;
        std::string why;
        if (!table.is_number_integer() || !harness::parseClosedTable(table.dump(), number, why))
          fail(at, "must be 44 or 45, not " + table.dump());
        o.closedTables.push_back(number);
      }
    } else if (key == "fail") {
      for (const auto& [at, call] : listOf(value, key, "texts such as \"HostRealloc@2\"")) {
        harness::FailedCall f{};
        std::string why;
        if (!harness::parseFailure(text(call, at), f, why)) fail(at, call.dump() + ": " + why);
        o.failures.push_back(f);
      }
    } else if (key == "boxAnswers") {
      for (const auto& [at, answer] : listOf(value, key, "texts: \"Abort\", \"Retry\" or \"Ignore\"")) {
        const int a = boxAnswer(text(answer, at));
        if (a == 0) fail(at, "must be \"Abort\", \"Retry\" or \"Ignore\", not " + answer.dump());
        o.boxAnswers.push_back(a);
      }
    } else if (key == "ini") {
      if (!value.is_object()) fail(key, "must be an object of merdal.ini keys and their texts, not " + value.dump());
      for (const auto& [k, v] : value.items()) {
        if (k.empty() || k.find('=') != std::string::npos)
          fail("ini." + k, "a key of merdal.ini is not empty and holds no '='");
        o.ini.emplace_back(iniText(k, "ini." + k), iniText(text(v, "ini." + k), "ini." + k));
      }
    } else if (key == "commands") {
      if (!value.is_array()) fail(key, "must be a list of commands, not " + value.dump());
      for (std::size_t i = 0; i < value.size(); ++i) readCommand(value[i], "commands[" + std::to_string(i) + "]", o);
    }
  }
}

}  // namespace

bool readSession(const std::string& path, Options& o, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the session file " + path;
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string textOfFile = bytes.str();
  json j;
  try {
    j = json::parse(textOfFile);
  } catch (const json::parse_error& e) {
    error = path + ": " + talmor::json_text::parseError(textOfFile, e.byte);
    return false;
  }
  Options read = o;  // nothing changes unless the whole session is good
  try {
    readSessionObject(j, fs::absolute(path).parent_path(), read);
  } catch (const SessionError& e) {
    error = path + ": " + e.message;
    return false;
  }
  o = std::move(read);
  return true;
}

}  // namespace runner
