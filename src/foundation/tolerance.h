// Internal companions of the exported numeric helpers (drawbase/numeric.h): the mixed
// double/float comparisons, the sign of a float and the 16-bit hexadecimal reader.
#pragma once

#include <cstdint>

namespace drawbase::foundation {

// Tolerant comparisons with the rule of DoubleVsDouble, one side a float: -1, 0 or 1.
int DoubleVsFloat(const double* a, const float* b);
int FloatVsDouble(const float* a, const double* b);
// dsign for a float: -1 sign bit set, 0 positive with exponent field 0, 1 otherwise.
int fsign(const float* x);
// Reads at most 4 hexadecimal digits, stopping at the first other character; 0 for null.
uint16_t HexToWord(const char* text);

}  // namespace drawbase::foundation
