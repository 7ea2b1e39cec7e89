#include "units/unit_strings.h"

#include <drawbase/foundation.h>

#include <string>

namespace drawbase::units {

namespace {

// Loads a string resource once; `fallback` when the library has none.
std::string Load(uint32_t id, int32_t max_bytes, const char* fallback) {
  char buf[260];
  if (max_bytes > static_cast<int32_t>(sizeof buf)) max_bytes = sizeof buf;
  if (DBAPILoadString(id, buf, max_bytes) <= 0 || buf[0] == 0) return fallback;
  return buf;
}

}  // namespace

std::string_view IndeterminateText() {
  static const std::string text = Load(28808, 260, "Indeterminate");
  return text;
}

std::string_view DegreeSign() {
  // One character, at most the two bytes of a UTF-8 degree sign.
  static const std::string text = Load(28787, 3, "\xC2\xB0");
  return text;
}

std::string_view DegreeWord() {
  static const std::string text = Load(28809, 4, "deg");
  return text;
}

std::string_view MinuteWord() {
  static const std::string text = Load(28810, 4, "min");
  return text;
}

std::string_view SecondWord() {
  static const std::string text = Load(28811, 4, "sec");
  return text;
}

char BearingLetter(int which) {
  static const char letters[4] = {Load(28781, 2, "N")[0], Load(28780, 2, "S")[0],
                                  Load(28779, 2, "E")[0], Load(28778, 2, "W")[0]};
  return (which >= 0 && which < 4) ? letters[which] : 0;
}

}  // namespace drawbase::units
