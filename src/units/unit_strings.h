// The library's texts used by units text: the indeterminate value, the degree sign, the words
// accepted for the angle marks and the bearing letters.
#pragma once

#include <string_view>

namespace drawbase::units {

std::string_view IndeterminateText();  // "Indeterminate"
std::string_view DegreeSign();         // the degree sign, UTF-8
std::string_view DegreeWord();         // "deg"
std::string_view MinuteWord();         // "min"
std::string_view SecondWord();         // "sec"
// Bearing letters: 0 north, 1 south, 2 east, 3 west.
char BearingLetter(int which);

}  // namespace drawbase::units
