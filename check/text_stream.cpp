#include "check/text_stream.h"

#include <cstdint>
#include <cstring>

#include "support/word_bytes.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace check_text {

char* endLinesWithCrLf(std::string_view text, bool& afterCr, char* o) {
  // A machine word at a time
  // (one that holds no LF, by the zero-byte test of the word XOR LFs, is
  // copied whole, in place of the C library's memchr and memcpy, which under
  // Wine cost a call for each of a table's short rows); a word with an LF,
  // and the last bytes, a byte at a time.
  using Word = std::uintptr_t;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool cr = afterCr;
  const auto byte = [&](char c) {
    if (c == '\n' && !cr) *o++ = '\r';
    *o++ = c;
    cr = c == '\r';
  };
  for (; static_cast<std::size_t>(end - p) >= sizeof(Word); p += sizeof(Word)) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if (word_bytes::anyZeros(w ^ word_bytes::spread<Word>('\n')) == 0) {
      std::memcpy(o, &w, sizeof w);
      o += sizeof w;
      cr = p[sizeof w - 1] == '\r';
    } else {
      for (std::size_t i = 0; i < sizeof w; ++i) byte(p[i]);
    }
  }
  for (; p < end; ++p) byte(*p);
  afterCr = cr;
  return o;
}

std::size_t cutCharacter(std::string_view text) {
  // A lead byte among the last three, with fewer bytes after it than it asks.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

Stream::Stream(std::FILE* file) : file_(file) {
#ifdef _WIN32
  HANDLE h = GetStdHandle(file == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // A console answers GetConsoleMode; a file, a pipe and the null device do not.
  if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0) {
    console_ = true;
    handle_ = h;
  }
#else
  console_ = isatty(fileno(file)) == 1;
#endif
}

bool Stream::forAPerson() {
#ifdef _WIN32
  if (console_) return true;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  LARGE_INTEGER zero{}, at{}, size{};
  // An empty disk file, at its start: not a file added to (>>).
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
      SetFilePointerEx(h, zero, &at, FILE_CURRENT) == 0 || at.QuadPart != 0 || GetFileSizeEx(h, &size) == 0 ||
      size.QuadPart != 0)
    return true;
  return write("\xEF\xBB\xBF");
#else
  return true;
#endif
}

bool Stream::write(std::string_view utf8) {
  if (failed_) return false;
  if (!(console_ ? toConsole(utf8) : toFile(utf8))) failed_ = true;
  return !failed_;
}

bool Stream::toFile(std::string_view utf8) {
#ifdef _WIN32
  if (room_ < 2 * utf8.size()) {
    room_ = 2 * utf8.size();
    bytes_.reset(new char[room_]);  // not filled: each call writes what it uses
  }
  const char* end = endLinesWithCrLf(utf8, afterCr_, bytes_.get());
  utf8 = std::string_view(bytes_.get(), static_cast<std::size_t>(end - bytes_.get()));
#endif
  return std::fwrite(utf8.data(), 1, utf8.size(), file_) == utf8.size();
}

bool Stream::toConsole(std::string_view utf8) {
#ifdef _WIN32
  std::string joined;
  if (!held_.empty()) {
    joined = held_ + std::string(utf8);
    utf8 = joined;
  }
  const std::size_t cut = cutCharacter(utf8);
  held_.assign(utf8.substr(utf8.size() - cut));
  utf8.remove_suffix(cut);
  // In pieces that end with a whole character and convert within an int.
  constexpr std::size_t kPiece = 1 << 20;
  while (!utf8.empty()) {
    std::string_view piece = utf8.substr(0, kPiece);
    if (piece.size() < utf8.size()) piece.remove_suffix(cutCharacter(piece));
    utf8.remove_prefix(piece.size());
    const int bytes = static_cast<int>(piece.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, piece.data(), bytes, nullptr, 0);
    if (units <= 0) return false;
    wide_.resize(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_UTF8, 0, piece.data(), bytes, wide_.data(), units) != units) return false;
    // The consoles of older Windows refuse a call of much more than 32 KiB;
    // a piece does not end between the two halves of a surrogate pair.
    constexpr std::size_t kCall = 8192;
    const wchar_t* at = wide_.data();
    std::size_t left = wide_.size();
    while (left > 0) {
      std::size_t n = left < kCall ? left : kCall;
      if (n < left && at[n - 1] >= 0xD800 && at[n - 1] <= 0xDBFF) --n;
      DWORD written = 0;
      if (WriteConsoleW(static_cast<HANDLE>(handle_), at, static_cast<DWORD>(n), &written, nullptr) == 0 ||
          written == 0)
        return false;
      at += written;
      left -= written;
    }
  }
  return true;
#else
  return toFile(utf8);
#endif
}

bool Stream::finish() {
  if (!held_.empty()) {
    held_.clear();
    // A character cut off at the very end is none: the replacement character.
    if (!failed_ && !write("\xEF\xBF\xBD")) failed_ = true;
  }
  return !failed_;
}

}  // namespace check_text
