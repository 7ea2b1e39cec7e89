// Small numeric helpers used throughout the library: hexadecimal text, tolerant comparison of
// doubles and floats, double-to-integer conversion and the 6-byte real format.
//
// Tolerant comparison looks at the high 32 bits of a double only. Its key is
// (high word + 7) & 0x7FFFFFF0: the low 32 fraction bits are ignored and the remaining 20 are
// rounded to 16 (a low nibble of 9 or more rounds up), so two values compare equal when they
// agree to about 16 fraction bits, a relative tolerance of about 1.5e-5. A float is brought
// onto the same grid: ((bits + 63) & 0x7FFFFF80) >> 3, plus 0x38000000.
//
// Threads: every function here keeps no state and may run on any thread.
#ifndef DRAWBASE_NUMERIC_H
#define DRAWBASE_NUMERIC_H

#include <drawbase/types.h>

DRAWBASE_BEGIN_C

/* 4 upper-case hexadecimal digits of the low 16 bits of `value`, NUL-terminated (5 bytes). */
DRAWBASE_API char* WordToHex(uint32_t value, char* buffer);
/* 8 upper-case hexadecimal digits, NUL-terminated (9 bytes). */
DRAWBASE_API char* DWordToHex(uint32_t value, char* buffer);
/* Reads at most 8 hexadecimal digits (0-9, A-F, a-f), stopping at the first other character;
 * no sign, no prefix. 0 for empty or null text. */
DRAWBASE_API uint32_t HexToDWord(const char* text);

/* -1, 0 or 1. Values of opposite signs are equal only when both are near zero (high word
 * & 0x7FFFFFF8 is 0); otherwise the negative one is smaller. Values of one sign compare by
 * their keys, reversed for negative values. */
DRAWBASE_API int DoubleVsDouble(const double* a, const double* b);
DRAWBASE_API int FloatVsFloat(const float* a, const float* b);
/* Compares the magnitudes' keys: -1, 0 or 1. */
DRAWBASE_API int AbsDoubleVsDouble(const double* a, const double* b);
/* -1 when the sign bit is set (negative zero too), 0 for a positive value with exponent field
 * 0 (zero and subnormals), 1 otherwise. */
DRAWBASE_API int dsign(const double* x);

/* Converts to a 32-bit integer: the significand is rounded to its top 32 bits (ties down),
 * then truncated toward zero. |x| < 1 stores 0. Returns 0 on success; 1 (x too large) or -1
 * (x too small) without storing when the result does not fit, NaN and infinities included. */
DRAWBASE_API int DoubleToInt(const double* x, int32_t* result);

/* The 6-byte real: byte 0 the exponent biased by 129 (0 = the value zero), bytes 1-5 a 39-bit
 * fraction with an implicit leading 1, least significant byte first, the sign in the top bit
 * of byte 5. Numeric6to8 returns 1 (0 for null arguments). Numeric8to6 rounds the 13 dropped
 * fraction bits; a value too small for the format becomes zero; it returns 1, or 0 without
 * touching `six` when the value is too large (infinities and NaN too). */
DRAWBASE_API int Numeric6to8(const unsigned char six[6], double* result);
DRAWBASE_API int Numeric8to6(const double* x, unsigned char six[6]);

DRAWBASE_END_C

#endif /* DRAWBASE_NUMERIC_H */
