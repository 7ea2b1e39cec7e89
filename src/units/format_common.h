// Writers shared by the length and angle formatters.
#pragma once

#include <cstdint>

#include "units/number_text.h"

namespace drawbase::units {

// Appends |whole| rounded to an integer, in full (no exponent form).
void AppendInteger(TextBuilder& t, double whole);
// Appends a number the way DoubleToString writes it, without sign.
void AppendNumber(TextBuilder& t, const Separator& sep, double value, int precision,
                  bool scientific, bool stripZeros);

// The whole text of a length or angle (sign included); false for an unknown system or a
// value that is not finite.
bool FormatLength(TextBuilder& t, double value, uint16_t system, int precision);
bool FormatAngle(TextBuilder& t, double value, uint16_t system, int direction, int precision);

}  // namespace drawbase::units
