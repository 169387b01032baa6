#include "standin/talmor/register/texts.h"

#include <array>
#include <cstring>

#include "host/host_values.h"
#include "support/mazovia.h"

namespace talmor::reg {
namespace {

// The folded byte of every byte value, built from the Mazovia letter table.
constexpr std::array<unsigned char, 256> makeFolding() {
  std::array<unsigned char, 256> f{};
  for (int b = 0; b < 256; ++b) f[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  constexpr struct {
    char32_t lower, upper;
    char base;
  } polish[] = {{U'ą', U'Ą', 'A'}, {U'ć', U'Ć', 'C'}, {U'ę', U'Ę', 'E'}, {U'ł', U'Ł', 'L'}, {U'ń', U'Ń', 'N'},
                {U'ó', U'Ó', 'O'}, {U'ś', U'Ś', 'S'}, {U'ź', U'Ź', 'Z'}, {U'ż', U'Ż', 'Z'}};
  for (const auto& p : polish) {
    f[mazovia::fromCodePoint(p.lower)] = static_cast<unsigned char>(p.base);
    f[mazovia::fromCodePoint(p.upper)] = static_cast<unsigned char>(p.base);
  }
  return f;
}

constexpr auto kFolding = makeFolding();

}  // namespace

void NormalizeForSearch(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) *p = kFolding[*p];
}

void ConvertCodePage(char* destination, const char* source, std::int32_t from, std::int32_t to) {
  if (!destination || !source) return;
  const std::size_t n = std::strlen(source);
  std::memmove(destination, source, n + 1);
  if (from != host::kCodePageMazovia || to != host::kCodePageWindows) return;
  for (std::size_t i = 0; i < n; ++i)
    destination[i] = static_cast<char>(mazovia::toCp1250(static_cast<unsigned char>(destination[i])));
}

}  // namespace talmor::reg
