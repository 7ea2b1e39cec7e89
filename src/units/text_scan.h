// Building blocks of the length and angle parsers. Each Scan* reads at `p` without skipping
// leading white space and returns the end of what it read, or null when the text does not
// match (out-of-range values are traced and do not match).
#pragma once

#include <drawbase/units.h>

#include "units/number_text.h"

namespace drawbase::units {

// A fraction "a/b" (white space allowed around '/'); b must not be 0.
const char* ScanFraction(const char* p, double* value);
// A mixed number: "6", "6 1/2", "6-1/2", "1/2"; trailing white space is consumed.
const char* ScanMixed(const char* p, double* value);
// Digits read as a number: a decimal when the digits are followed by the separator or an
// exponent, otherwise a mixed number. Decimals above 2^127 in magnitude do not match.
const char* ScanNumberForm(const Separator& sep, const char* p, double* value);
// A signed decimal for the decimal forms; above 2^127 in magnitude does not match.
const char* ScanDecimal(const Separator& sep, const char* p, double* value);
// True when only white space follows `p`.
inline bool OnlySpaceLeft(const char* p) { return *SkipSpace(p) == 0; }

constexpr double kDecimalLimit = DB_UNITS_TEXT_MAX;  // 2^127

}  // namespace drawbase::units
