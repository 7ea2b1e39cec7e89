// Formatting a number and reading its text back: the check shared by the property tests of
// the units formatters and by the fuzz target of the units parsers. CheckLength and
// CheckAngle answer "" when the value formats in the form and reads back within the
// resolution the text shows, or is refused where its text could not be read (the documented
// limits); otherwise a line describing the fault.
#pragma once

#include <drawbase/units.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace unit_round_trip {

inline int Clamp(int p, int hi) { return p < 0 ? 0 : p > hi ? hi : p; }

// Decimal texts show p decimals; in the scientific form (asked for, or forced above 1e12)
// p decimals of the mantissa: 10^(e - p) with e the exponent the text shows ("1.23E+45").
inline double DecimalResolution(const char* text, int p, bool scientific) {
  const char* e = scientific ? std::strchr(text, 'E') : nullptr;
  return std::pow(10.0, (e ? std::atoi(e + 1) : 0) - Clamp(p, 16));
}

// Seconds of a degrees-minutes-seconds text at precision p, in degrees.
inline double DmsResolution(int p) {
  if (p <= 0) return 1;
  if (p == 1) return 1.0 / 60;
  return std::pow(10.0, -Clamp(p - 4, 16)) / 3600;
}

inline bool Within(double diff, double resolution, double v) {
  // Half the resolution shown, and the few units in the last place that the arithmetic on a
  // double of this size loses (feet times 12 plus inches, degrees plus minutes / 60).
  return diff <= resolution / 2 * (1 + 1e-9) + 1e-14 * std::fabs(v) + 1e-300;
}

inline std::string Show(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

inline std::string Describe(double v, uint16_t system, int p, const char* text, const char* what) {
  std::ostringstream s;
  s.precision(17);
  s << what << ": " << v << " system " << system << " precision " << p << " text \"" << text
    << "\"";
  return s.str();
}

// "" when the length formats and reads back, or is refused where the text could not be read.
inline std::string CheckLength(double v, uint16_t system, int p) {
  char buf[256];
  int n = LinearUnitToText(v, system, buf, sizeof buf, p);
  const double a = std::fabs(v);
  if (n == 0) {
    const bool may_refuse = system == 3 || system == 4   ? a >= 12 * (DB_UNITS_WHOLE_MAX - 1)
                            : system == 5                ? a >= DB_UNITS_WHOLE_MAX - 1
                                                         : a >= 1e38;
    return may_refuse ? "" : Describe(v, system, p, buf, "refused");
  }
  if (std::strchr(buf, 'E') && system == 3) return Describe(v, system, p, buf, "exponent in inches");
  double back = 0, mm = 0;
  char* end = nullptr;
  const uint16_t parse_system = system == 6 ? 2 : system;
  if (LinearTextToUnit(parse_system, buf, &back, &mm, &end, 0) != 1 || *end != 0)
    return Describe(v, system, p, buf, "not read back");
  double resolution = system == 4 || system == 5 ? std::ldexp(1.0, -Clamp(p, 15))
                      : system == 3              ? std::pow(10.0, -Clamp(p, 16))
                                                 : DecimalResolution(buf, p, system == 1 || a > 1e12);
  if (!Within(std::fabs(back - v), resolution, v))
    return Describe(v, system, p, buf, ("read back as " + Show(back)).c_str());
  return "";
}

// The same for angles; bearings are compared on the circle.
inline std::string CheckAngle(double v, uint16_t system, int direction, int p) {
  char buf[256];
  int n = AngularUnitToText(v, system, direction, buf, sizeof buf, p);
  const double a = std::fabs(v);
  const bool bearing = system == 4 || system == 7;
  if (n == 0) {
    const bool may_refuse = bearing ? false : system == 1 ? a >= DB_UNITS_WHOLE_MAX - 1 : a >= 1e38;
    return may_refuse ? "" : Describe(v, system, p, buf, "refused");
  }
  double back = 0, unit = 0;
  char* end = nullptr;
  if (AngularTextToUnit(bearing ? 4 : system, buf, &back, &unit, &end, direction) != 1 || *end != 0)
    return Describe(v, system, p, buf, "not read back");
  double diff = std::fabs(back - v);
  double resolution = system == 1 || bearing ? DmsResolution(p) : DecimalResolution(buf, p, a > 1e12);
  if (bearing) {
    diff = std::fmod(std::fabs(back - std::fmod(v, 360.0)), 360.0);
    diff = std::min(diff, 360 - diff);
  }
  // A bearing's angle is 90 degrees less its direction: the arithmetic is at that size.
  if (!Within(diff, resolution, bearing ? 360 : v))
    return Describe(v, system, p, buf, ("read back as " + Show(back)).c_str());
  return "";
}

}  // namespace unit_round_trip
