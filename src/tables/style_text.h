// Text pieces shared by the style tables' profile formats: numbers in the "C" form whatever the
// process locale, and the style names of the notification and profile code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drawbase::tables {

// A number as "%g" writes it in the "C" locale when that text reads back to the same value,
// else the shortest text that does. Finite values only.
std::string StyleNumberText(double value);
// Reads a whole number text ('.' separator, an optional sign, an exponent); false for anything
// else, for trailing text and for values that are not finite.
bool StyleParseNumber(std::string_view text, double* value);
// Degrees and radians in the profile texts: radians = degrees * kDegToRad.
inline constexpr double kDegToRad = 0.017453292519943295;
inline constexpr double kRadToDeg = 57.29577951308232;
// The degrees to write for an angle: a value next to radians * kRadToDeg that turns back into
// exactly the same radians when one is found within a few units of the last place.
double ExactDegrees(double radians);
// The text of string resource `id` as UTF-16 (at most 63 characters), or `fallback`.
std::u16string ResourceTextW(uint32_t id, const char16_t* fallback);
// Reads a whole decimal integer (optional sign); false for anything else or out of range.
bool StyleParseInt(std::string_view text, long long* value);

}  // namespace drawbase::tables
