// A machine word's bytes looked at all at once: the scans that run over every
// byte of a line or a file take eight (or four) bytes at a time with these.
#pragma once

#include <cstdint>

namespace word_bytes {

// 0x01 in every byte of a Word.
template <class Word>
inline constexpr Word kOnes = ~Word(0) / 0xFF;

// `byte` in every byte of a Word.
template <class Word>
constexpr Word spread(unsigned char byte) {
  return kOnes<Word> * byte;
}

// The high bit of each byte of `w` that is zero, and no other bit: exact for
// every byte (no borrow from a zero byte marks the one above it), so the bits
// can be counted, and the lowest set bit is the first zero byte on a
// little-endian target.
template <class Word>
constexpr Word zeros(Word w) {
  constexpr Word kLow7 = kOnes<Word> * 0x7F;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// Non-zero exactly when some byte of `w` is zero, in fewer steps: only the
// mark of the first zero byte is sure (a borrow may mark the byte above it).
template <class Word>
constexpr Word anyZeros(Word w) {
  return (w - kOnes<Word>)&~w & (kOnes<Word> * 0x80);
}

// The high bit of each byte of `w` that is `byte`.
template <class Word>
constexpr Word equal(Word w, unsigned char byte) {
  return zeros(w ^ spread<Word>(byte));
}

// The high bit of each byte of `w` below 0x20 (its top three bits clear).
template <class Word>
constexpr Word controls(Word w) {
  return zeros(w & spread<Word>(0xE0));
}

static_assert(zeros<std::uint64_t>(0x0100FF0000800001u) == 0x0080008080008000u);
static_assert(equal<std::uint32_t>(0x3A203A41u, ':') == 0x80008000u);
static_assert(controls<std::uint32_t>(0x1F20FF00u) == 0x80000080u);
static_assert(anyZeros<std::uint32_t>(0x01020304u) == 0 && anyZeros<std::uint32_t>(0x01000304u) != 0);

}  // namespace word_bytes
