// INSTALL.txt and the plug-in's messages held to each other: every message of
// support/messages.h is quoted, as its user sees it, in the messages section
// of both halves, and every message quoted there is one the code has.
//
// A quote there is a run of lines opening with "> ", one line for each line
// of the box; a line "[Caption]" right above it gives the box's caption, and a
// quote without one is a box of the host's own. "<...>" stands for a value
// that changes; the plug-in's name and description, which never do, are
// written as the box shows them. Line breaks and runs of blanks count as one
// blank, so a long line may be wrapped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/description.h"
#include "support/mazovia.h"
#include "support/messages.h"

namespace {

struct Message {
  const char* name;
  const char* caption;
  const char* text;
};

#define MERDAL_MESSAGE_ROW(name, shownIn, words) {#name, messages::name.box.caption, messages::name.text},
constexpr Message kMessages[] = {MERDAL_USER_MESSAGES(MERDAL_MESSAGE_ROW)};
#undef MERDAL_MESSAGE_ROW

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string collapseBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A Mazovia text as its box shows it, in UTF-8: a line's tab stops
// ("\x01t...\x01") and the highlight marks take no room, tabs and line breaks
// are blanks. The missing entry's box is the platform's, which has no
// highlight: there the marks are blanks.
std::string shown(std::string_view mazovia, bool marksAsBlanks = false) {
  std::string cells;
  for (std::size_t i = 0; i < mazovia.size(); ++i) {
    const bool lineStart = i == 0 || mazovia[i - 1] == '\n';
    if (lineStart && mazovia.substr(i, 2) == "\x01t") {
      const std::size_t close = mazovia.find('\x01', i + 2);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    if (static_cast<unsigned char>(mazovia[i]) > 0x05)
      cells += mazovia[i];
    else if (marksAsBlanks)
      cells += ' ';
  }
  return collapseBlanks(mazovia::toUtf8(cells));
}

std::string escaped(std::string_view s) {
  static const std::string special = R"(\^$.|?*+()[]{}/)";
  std::string out;
  for (char c : s) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// What a value in a text may be quoted as: a placeholder, or one of the values
// that never change.
const std::string& valuePattern() {
  static const std::string pattern = "(?:<[^<>]+>|" + escaped(shown(messages::kPluginName)) + "|" +
                                     escaped(shown(merdal::PluginDescription)) + ")";
  return pattern;
}

std::regex textPattern(const Message& m) {
  const std::string s = shown(m.text, std::string_view(m.caption) == messages::kMissingEntryBox.caption);
  std::string pattern;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 1 < s.size() && (s[i + 1] == 's' || s[i + 1] == 'd')) {
      pattern += valuePattern();
      ++i;
    } else {
      pattern += escaped(std::string_view(&s[i], 1));
    }
  }
  return std::regex(pattern);
}

struct Quote {
  std::string caption;  // empty: a box of the host's own
  std::string text;     // as collapseBlanks() leaves it
  int line;             // in INSTALL.txt, from 1
};

struct Half {
  const char* language;
  const char* heading;
  std::vector<Quote> quotes;
  bool found = false;
};

std::string trimmed(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The quotes of a half's messages section: from its heading to the next
// banner line of '=' or the end of the file.
void readSection(const std::vector<std::string>& lines, Half& half) {
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != half.heading) ++i;
  if (i == lines.size()) return;
  half.found = true;
  std::string caption;
  for (++i; i < lines.size() && lines[i].rfind("=====", 0) != 0; ++i) {
    const std::string line = trimmed(lines[i]);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      caption = line.substr(1, line.size() - 2);
      continue;
    }
    if (line.empty() || line[0] != '>') {
      caption.clear();
      continue;
    }
    Quote q{caption, {}, static_cast<int>(i) + 1};
    for (; i < lines.size(); ++i) {
      const std::string quoted = trimmed(lines[i]);
      if (quoted.empty() || quoted[0] != '>') break;
      q.text += quoted.substr(1) + " ";
    }
    q.text = collapseBlanks(q.text);
    half.quotes.push_back(q);
    caption.clear();
    --i;
  }
}

const std::vector<std::regex>& patterns() {
  static const std::vector<std::regex> all = [] {
    std::vector<std::regex> out;
    for (const Message& m : kMessages) out.push_back(textPattern(m));
    return out;
  }();
  return all;
}

// Whether `quote` from `at` on is a sequence of the caption's texts, one
// after the other; the texts used are added to `used`.
bool matchesTexts(const Quote& quote, std::size_t at, std::vector<bool>& used) {
  if (at >= quote.text.size()) return true;
  for (std::size_t k = 0; k < std::size(kMessages); ++k) {
    if (shown(kMessages[k].caption) != quote.caption) continue;
    std::smatch m;
    const auto from = quote.text.begin() + static_cast<std::ptrdiff_t>(at);
    if (!std::regex_search(from, quote.text.end(), m, patterns()[k], std::regex_constants::match_continuous)) continue;
    const std::size_t end = at + static_cast<std::size_t>(m.length(0));
    if (end < quote.text.size() && quote.text[end] != ' ') continue;
    std::vector<bool> tried = used;
    tried[k] = true;
    if (matchesTexts(quote, end + 1, tried)) {
      used = tried;
      return true;
    }
  }
  return false;
}

std::vector<std::string> fileLines() {
  const std::string file = readFile(MERDAL_INSTALL_TXT);
  std::vector<std::string> lines;
  std::istringstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(InstallMessages, EveryMessageIsQuotedInBothHalvesAndEveryQuoteIsAMessage) {
  const std::vector<std::string> lines = fileLines();
  ASSERT_FALSE(lines.empty()) << "cannot read " << MERDAL_INSTALL_TXT;
  Half halves[] = {{"Polish", "KOMUNIKATY WTYCZKI", {}}, {"English", "THE PLUG-IN'S MESSAGES", {}}};
  for (Half& half : halves) {
    readSection(lines, half);
    ASSERT_TRUE(half.found) << "the " << half.language << " half has no section \"" << half.heading << "\"";
    std::vector<bool> quoted(std::size(kMessages), false);
    for (const Quote& q : half.quotes) {
      std::vector<bool> used(std::size(kMessages), false);
      if (!matchesTexts(q, 0, used)) {
        ADD_FAILURE() << "INSTALL.txt:" << q.line << " (" << half.language
                      << ") quotes a message the code does not have, caption [" << q.caption << "]:\n  " << q.text;
        continue;
      }
      for (std::size_t k = 0; k < used.size(); ++k) quoted[k] = quoted[k] || used[k];
    }
    for (std::size_t k = 0; k < std::size(kMessages); ++k)
      EXPECT_TRUE(quoted[k]) << kMessages[k].name << " is not quoted in the " << half.language
                             << " half of INSTALL.txt, caption [" << shown(kMessages[k].caption) << "]:\n  "
                             << shown(kMessages[k].text);
  }
}

// The quotes are checked against the code's one list only if the plug-in has
// no message text of its own elsewhere: none of its sources passes a literal
// to a message service or makes a Mazovia text.
TEST(InstallMessages, ThePlugInsTextsAreAllInTheList) {
  const std::regex literalMessage(R"((ShowMessageF?|ShowError|RunBuiltinDialog)\([^;]*")");
  const std::regex mazoviaLiteral(R"("_mz\b)");
  int files = 0;
  for (const char* folder : {"plugin", "export", "host"}) {
    const std::filesystem::path root = std::filesystem::path(MERDAL_SOURCE_DIR) / folder;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++files;
      std::istringstream in(readFile(entry.path().string()));
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string code = trimmed(line);
        if (code.rfind("//", 0) == 0) continue;
        EXPECT_FALSE(std::regex_search(code, literalMessage) || std::regex_search(code, mazoviaLiteral))
            << folder << "/" << entry.path().filename().string() << ":" << number
            << ": a text the user sees belongs in support/messages.h:\n  " << code;
      }
    }
  }
  EXPECT_GT(files, 10) << "the plug-in's sources were not found under " << MERDAL_SOURCE_DIR;
}

}  // namespace
