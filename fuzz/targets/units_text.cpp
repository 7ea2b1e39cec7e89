// The units parsers reading text a user typed: lengths and angles in every form, plain numbers,
// and the zero padding of a formatted text.
//
// Input: a selector byte (bit 0: angle, not length; the rest picks the form), a byte of
// precision (low 5 bits, read as -1..30) and direction (bit 7), then the text (to the first
// 0 byte).
//
// Properties:
//   - a parser that does not match answers 0 with the value 0; `end` never leaves the text;
//   - a matched value is finite, and formats in every form and reads back within the
//     resolution the text shows (or is refused only at the documented limits);
//   - a plain number read by StringToDouble reads back the same way from the decimal and
//     scientific forms;
//   - padding a text in a buffer of its exact size (plus the input's spare bytes) stays in
//     the buffer and leaves it terminated.
#include "fuzz_support.h"

#include <drawbase/units.h>

#include "common/unit_round_trip.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckEnd(const std::string& text, const char* end, const char* what) {
  FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + text.size(),
             std::string(what) + ": end outside the text " + fuzz::Printable(text));
}

void CheckFault(const std::string& fault, const std::string& text) {
  FUZZ_CHECK(fault.empty(), fault + " (parsed from \"" + fuzz::Printable(text) + "\")");
}

void Length(const std::string& text, uint16_t system, int precision) {
  for (uint16_t parse : {system, uint16_t(DB_UNITS_ANY)}) {
    double value = -1, mm = -1;
    char* end = nullptr;
    int ok = LinearTextToUnit(parse, text.c_str(), &value, &mm, &end, 0);
    if (!ok) {
      FUZZ_CHECK(value == 0, "a length that did not match gave a value");
      continue;
    }
    CheckEnd(text, end, "length");
    FUZZ_CHECK(std::isfinite(value), "a matched length is not finite: " + fuzz::Printable(text));
    for (uint16_t form : {1, 2, 3, 4, 5, 6})
      CheckFault(unit_round_trip::CheckLength(value, form, precision), text);
  }
}

void Angle(const std::string& text, uint16_t system, int direction, int precision) {
  for (uint16_t parse : {system, uint16_t(DB_UNITS_ANY)}) {
    double value = -1, deg = -1;
    char* end = nullptr;
    int ok = AngularTextToUnit(parse, text.c_str(), &value, &deg, &end, direction);
    if (!ok) {
      FUZZ_CHECK(value == 0, "an angle that did not match gave a value");
      continue;
    }
    CheckEnd(text, end, "angle");
    FUZZ_CHECK(std::isfinite(value), "a matched angle is not finite: " + fuzz::Printable(text));
    for (uint16_t form : {0, 1, 2, 3, 4, 7})
      CheckFault(unit_round_trip::CheckAngle(value, form, direction, precision), text);
  }
}

void Number(const std::string& text, int precision) {
  char* end = nullptr;
  double value = StringToDouble('.', text.c_str(), &end);
  CheckEnd(text, end, "number");
  if (end == text.c_str()) {
    FUZZ_CHECK(value == 0, "no number read, yet a value");
    return;
  }
  if (!std::isfinite(value)) return;  // overflow: +-HUGE_VAL, as documented
  CheckFault(unit_round_trip::CheckLength(value, DB_LUNITS_SCIENTIFIC, 16), text);
  CheckFault(unit_round_trip::CheckLength(value, DB_LUNITS_DECIMAL, precision), text);
}

void Padding(const std::string& text, uint16_t flags, int system, int precision, size_t spare) {
  // A heap buffer of exactly the size given, so that a write past it is caught.
  const size_t size = text.size() + 1 + spare;
  std::vector<char> buffer(size, '\x7F');
  std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
  TextAddTrailingZeros(buffer.data(), uint32_t(size), flags, system, precision, nullptr);
  FUZZ_CHECK(std::memchr(buffer.data(), 0, size) != nullptr, "the padded text is not terminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t selector = in.Byte();
  const uint8_t options = in.Byte();
  std::string text = in.Rest();
  text.resize(std::strlen(text.c_str()));  // the parsers read a terminated text
  const int precision = int(options & 0x1F) - 1;
  const int direction = options >> 7;

  if (selector & 1) {
    static const uint16_t kAngular[] = {0, 1, 2, 3, 4};
    Angle(text, kAngular[(selector >> 1) % 5], direction, precision);
  } else {
    static const uint16_t kLinear[] = {1, 2, 3, 4, 5};
    Length(text, kLinear[(selector >> 1) % 5], precision);
  }
  Number(text, precision);
  Padding(text, uint16_t(selector >> 4), 1 + (selector >> 1) % 5, precision, options & 7);
  return 0;
}
