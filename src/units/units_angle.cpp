// Angles in the angular unit, base and direction of a defaults table.
#include <drawbase/units.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_vars.h"

using namespace drawbase::units;

namespace {

// Internal angles are radians; user angles are worked out as a fraction of one turn (radians /
// kTwoPi) times FullTurn, and back the same way.
constexpr double kTwoPi = 6.283185307179586;

// A full turn in the table's angular unit.
double FullTurn(HTABLE table) {
  // Degrees, DMS and surveyor share a 360 turn and grads use 400. Any other code, including one
  // that is not listed, falls back to a radian turn.
  switch (GetIntVar(table, kVarAUnits, 0)) {
    case DB_AUNITS_DEGREES:
    case DB_AUNITS_DMS:
    case DB_AUNITS_SURVEYOR:
      return 360;
    case DB_AUNITS_GRADS:
      return 400;
    default:
      return kTwoPi;
  }
}

// Any nonzero stored direction reads as 1, so callers only have to test for 1.
int Direction(HTABLE table) { return GetIntVar(table, kVarAngDir, 0) != 0 ? 1 : 0; }

}  // namespace

extern "C" {

// Example in degrees with base 90 and direction 0: radians = pi/2 gives f = 0.25 - 90/360 = 0, so
// the result is 0. With base 0 and direction 1, f = -0.25; after normalising that is 0.75, so the
// result is 270.
DRAWBASE_API double UnitsAngleIToU(HTABLE table, double radians, int relative, int normalize) {
  const double full = FullTurn(table);
  double f = radians / kTwoPi;
  // A relative angle is a difference, so it skips the base and direction. Only absolute directions
  // are shifted and mirrored.
  if (!relative) {
    // The base variable is always held in degrees, whatever the angular unit, so it is divided by
    // 360 to give a fraction of a turn.
    f -= GetNumericVar(table, kVarAngBase, 0) / 360;
    if (Direction(table) == 1) f = -f;
  }
  // NaN and infinite fractions are left out of fmod and pass through unchanged.
  if (normalize && std::isfinite(f)) {
    // Negative fractions wrap down from 1: f = -0.25 gives 0.75. For f = -1, fmod gives 0 and the
    // result is 1, which the tolerance check below turns into 0.
    f = f < 0 ? 1 - std::fmod(-f, 1.0) : std::fmod(f, 1.0);
    // Only what is a full turn within the precision of the arithmetic becomes 0; 359.999
    // degrees stays 359.999.
    if (std::fabs(f) <= 1e-7 || std::fabs(1 - f) <= 1e-7) f = 0;
  }
  return f * full;
}

// This is the inverse of UnitsAngleIToU without normalising. IToU subtracts the base and then
// mirrors, so this mirrors first and then adds the base. Example: degrees, base 90, value 0 gives
// f = 0.25, which is pi/2.
DRAWBASE_API double UnitsAngleUToI(HTABLE table, double value, int relative) {
  const double full = FullTurn(table);
  double f;
  if (!relative) {
    if (Direction(table) == 1) value = -value;
    f = value / full + GetNumericVar(table, kVarAngBase, 0) / 360;
  } else {
    f = value / full;
  }
  return f * kTwoPi;
}

// The buffer is emptied before the table check, so any caller with len > 0 gets a terminated
// string even when the call fails. The value must already be in user units.
DRAWBASE_API int UnitsAngleToText(HTABLE table, double value, char* buf, int len) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!table) return 0;
  return AngularUnitToText(value, static_cast<uint16_t>(GetIntVar(table, kVarAUnits, 0)),
                           Direction(table), buf, static_cast<uint32_t>(len),
                           GetIntVar(table, kVarAUPrec, 0));
}

DRAWBASE_API int UnitsAngleToTextEx(HTABLE table, double radians, char* buf, int len, int relative,
                                    int normalize) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!table) return 0;
  double value = UnitsAngleIToU(table, radians, relative, normalize);
  int n = UnitsAngleToText(table, value, buf, len);
  if (n > 0 && normalize) {
    // A direction just short of a full turn may round up to it at the precision shown
    // ("360"); a normalised direction reads 0 instead.
    double back = 0, unit = 0;
    const uint16_t system = static_cast<uint16_t>(GetIntVar(table, kVarAUnits, 0));
    // The formatted text is parsed back in the same system. Example: 359.9999 degrees shown at two
    // decimals parses back as 360, which is not below FullTurn, so the text is redone for 0.
    // Surveyor texts are left out of this check.
    if (system != DB_AUNITS_SURVEYOR &&
        AngularTextToUnit(system, buf, &back, &unit, nullptr, Direction(table)) &&
        std::fabs(back) >= FullTurn(table))
      n = UnitsAngleToText(table, 0, buf, len);
  }
  return n;
}

// The parsed number is returned in whatever unit the text used, with no conversion to radians. A
// failed parse returns 0, the same as a parsed zero.
DRAWBASE_API double UnitsTextToAngle(HTABLE table, const char* text) {
  double v = 0, unit = 0;
  char* end = nullptr;
  if (!text || !AngularTextToUnit(DB_UNITS_ANY, text, &v, &unit, &end, Direction(table))) return 0;
  return v;
}

DRAWBASE_API int UnitsTextToAngleEx(HTABLE table, const char* text, double* out, int relative) {
  double v = 0, deg = 0;
  char* end = nullptr;
  if (out) *out = 0;
  // end == text rejects a text where the parser consumed nothing.
  if (!text || !AngularTextToUnit(DB_UNITS_ANY, text, &v, &deg, &end, Direction(table)) || end == text)
    return 0;
  // With no unit in the text (deg == 0), the number is taken in the table's angular unit.
  // Otherwise the parser's factor, multiplied in, gives degrees, as the later division by 360
  // shows.
  if (deg == 0) {
    v = UnitsAngleUToI(table, v, relative);
  } else {
    v *= deg;
    if (relative) {
      v = v / 360 * kTwoPi;
    } else {
      // This uses the same mirror-then-add-base order as UnitsAngleUToI, but works in degrees.
      if (Direction(table) == 1) v = -v;
      v = (v / 360 + GetNumericVar(table, kVarAngBase, 0) / 360) * kTwoPi;
    }
  }
  if (out) *out = v;
  return 1;
}

DRAWBASE_API uint16_t UnitsGetAngularSystem(HTABLE table) {
  return static_cast<uint16_t>(GetIntVar(table, kVarAUnits, 0));
}
DRAWBASE_API int UnitsSetAngularSystem(HTABLE table, uint16_t system) {
  return SetIntVar(table, kVarAUnits, system);
}
DRAWBASE_API int UnitsGetAngularPrec(HTABLE table) { return GetIntVar(table, kVarAUPrec, 0); }
DRAWBASE_API int UnitsGetAngularDirection(HTABLE table) { return Direction(table); }
DRAWBASE_API int UnitsSetAngularDirection(HTABLE table, int direction) {
  // The direction is stored as 0 or 1, matching how Direction reads it.
  return SetIntVar(table, kVarAngDir, direction != 0 ? 1 : 0);
}
DRAWBASE_API double UnitsGetAngularOffset(HTABLE table) {
  return GetNumericVar(table, kVarAngBase, 0);
}
DRAWBASE_API int UnitsSetAngularOffset(HTABLE table, double degrees) {
  return SetNumericVar(table, kVarAngBase, degrees);
}
DRAWBASE_API int UnitsGetAngularUnit(HTABLE table, char* buf, int len) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!table) return 0;
  std::string name = GetStringVar(table, kVarAUName, 260);
  return static_cast<int>(CopyOut(name, buf, static_cast<std::size_t>(len)));
}
DRAWBASE_API int UnitsSetAngularUnit(HTABLE table, const char* name) {
  return SetStringVar(table, kVarAUName, name);
}

}  // extern "C"
