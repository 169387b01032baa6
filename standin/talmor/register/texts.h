// The stand-in host's text services on zero-ended Mazovia texts.
#pragma once

#include <cstdint>

namespace talmor::reg {

// Folds a text in place for case- and accent-blind search: ASCII letters to
// upper case, each Polish letter of either case to its upper-case ASCII base
// (ą Ą → A, ć Ć → C, ę Ę → E, ł Ł → L, ń Ń → N, ó Ó → O, ś Ś → S, ź Ź ż Ż → Z).
// Every other byte stays; the length never changes.
void NormalizeForSearch(char* text);

// Copies the zero-ended source into the destination, converting Mazovia to
// Windows-1250 from host::kCodePageMazovia to host::kCodePageWindows and copying unchanged for any other pair. The
// destination needs the source's length and the zero byte; it may be the
// source itself or overlap it.
void ConvertCodePage(char* destination, const char* source, std::int32_t from, std::int32_t to);

}  // namespace talmor::reg
