// Writers shared by the length and angle formatters.
#pragma once

#include <drawbase/units.h>

#include <cstdint>

#include "units/number_text.h"

namespace drawbase::units {

// Appends |whole| rounded to an integer, in full (no exponent form). False, with nothing
// appended, when the integer reaches DB_UNITS_WHOLE_MAX: the parsers read whole fields exactly
// only below it.
bool AppendInteger(TextBuilder& t, double whole);
// Appends a number the way DoubleToString writes it, without sign (with `positional`, never in
// the exponent form; for values up to 1e12). False when the number shows above
// DB_UNITS_TEXT_MAX, the largest decimal the parsers read.
bool AppendNumber(TextBuilder& t, const Separator& sep, double value, int precision,
                  bool scientific, bool stripZeros, bool positional = false);

// The whole text of a length or angle (sign included); false for an unknown system, a value
// that is not finite, or one whose text the matching parser could not read back.
bool FormatLength(TextBuilder& t, double value, uint16_t system, int precision);
bool FormatAngle(TextBuilder& t, double value, uint16_t system, int direction, int precision);

}  // namespace drawbase::units
