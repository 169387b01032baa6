// The stand-in host's text services on zero-ended Mazovia texts.
#pragma once

#include <cstdint>

namespace talmor::reg {

// Folds a text in place for case- and accent-blind search: ASCII letters to
// upper case, each Polish letter of either case to its upper-case ASCII base
// (ą Ą → A, ć Ć → C, ę Ę → E, ł Ł → L, ń Ń → N, ó Ó → O, ś Ś → S, ź Ź ż Ż → Z).
// Every other byte stays; the length never changes.
void NormalizeForSearch(char* text);

// Code pages: 1 is Mazovia, 3 is Windows-1250.
inline constexpr std::int32_t kCodePageMazovia = 1;
inline constexpr std::int32_t kCodePageWindows = 3;

// Copies the zero-ended source into the destination, converting Mazovia to
// Windows-1250 for from 1 to 3 and copying unchanged for any other pair. The
// destination needs the source's length and the zero byte; it may be the
// source itself or overlap it.
void ConvertCodePage(char* destination, const char* source, std::int32_t from, std::int32_t to);

}  // namespace talmor::reg
