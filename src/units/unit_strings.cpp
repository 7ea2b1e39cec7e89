#include "units/unit_strings.h"

namespace drawbase::units {

std::string_view IndeterminateText() { return "Indeterminate"; }
std::string_view DegreeSign() { return "\xC2\xB0"; }
std::string_view DegreeWord() { return "deg"; }
std::string_view MinuteWord() { return "min"; }
std::string_view SecondWord() { return "sec"; }

char BearingLetter(int which) {
  static constexpr char kLetters[4] = {'N', 'S', 'E', 'W'};
  return (which >= 0 && which < 4) ? kLetters[which] : 0;
}

}  // namespace drawbase::units
