// Writing angles: decimal degrees, grads and radians, degrees-minutes-seconds and surveyor
// bearings.
#include <drawbase/units.h>

#include <cmath>

#include "platform/trace.h"
#include "units/format_common.h"
#include "units/unit_strings.h"

namespace drawbase::units {

namespace {

// Degrees-minutes-seconds of |v| degrees. The value is rounded once, to the resolution shown
// (a degree, a minute, a second or a fraction of a second), and a field that rounds up to 60
// carries into the next one.
bool WriteDMS(TextBuilder& t, const Separator& sep, double v, int precision) {
  // Only the magnitude is written. FormatAngle adds the minus sign, and WriteBearing passes 0 to
  // 90 degrees.
  double a = std::fabs(v);
  // Precision 0 or less shows whole degrees, rounded half away from zero: 29.6 gives 30°.
  if (precision <= 0) {
    if (!AppendInteger(t, RoundHalfAway(a))) return false;
    t.Append(DegreeSign());
    return true;
  }
  double degrees = std::floor(a);
  double rem = (a - degrees) * 60;
  // Precision 1 shows degrees and rounded minutes. For 29.999, rem is 59.94, which rounds to 60
  // and carries, giving 30°0'.
  if (precision == 1) {
    double minutes = RoundHalfAway(rem);
    if (minutes >= 60) {
      minutes = 0;
      degrees += 1;
    }
    if (!AppendInteger(t, degrees)) return false;
    t.Append(DegreeSign());
    AppendInteger(t, minutes);
    t.Append('\'');
    return true;
  }
  // Precision 2 and 3 both give whole seconds. From 4 up, each step adds one decimal to the
  // seconds.
  double minutes = std::floor(rem);
  double seconds = (rem - minutes) * 60;
  TextBuilder s;
  AppendNumber(s, sep, seconds, precision >= 4 ? precision - 4 : 0, false, true);
  // The seconds are read back from their text, so the carry follows the digits shown. For 10.99999
  // there are 59 minutes and 59.964 seconds; at precision 2 the seconds write as 60, become 0 and
  // carry into 60 minutes, then into 11°0'0".
  NumberScan scan = ScanNumber(sep, s.c_str());
  if (scan.status == NumberStatus::kOk && scan.value >= 60) {
    s.Clear();
    s.Append('0');
    minutes += 1;
  }
  if (minutes >= 60) {
    minutes = 0;
    degrees += 1;
  }
  if (!AppendInteger(t, degrees)) return false;
  t.Append(DegreeSign());
  AppendInteger(t, minutes);
  t.Append('\'');
  t.Append(s.view());
  t.Append('"');
  return true;
}

// A bearing of v degrees counted in the drawing's direction from the base (east): "N 30°0'0" E".
void WriteBearing(TextBuilder& t, const Separator& sep, double v, int direction,
                  int precision) {
  // The angle is normalized to [0, 360). A tiny negative such as -1e-20 becomes exactly 360 after
  // the addition, and the next line turns that to 0.
  v = std::fmod(v, 360.0);
  if (v < 0) v += 360;
  if (v >= 360) v = 0;
  const bool clockwise = direction == 1;
  int first, second;
  double angle;
  // Letters are 0 N, 1 S, 2 E, 3 W, as the reader matches them, and the angle is taken from the
  // north-south line. 60 gives N 30 E, 135 gives N 45 W, and 200 gives S 70 W; clockwise counting
  // swaps N and S.
  if (v <= 90) {
    first = 0, angle = 90 - v, second = 2;
  } else if (v < 180) {
    first = 0, angle = v - 90, second = 3;
  } else if (v <= 270) {
    first = 1, angle = 270 - v, second = 3;
  } else {
    first = 1, angle = v - 270, second = 2;
  }
  if (clockwise) first = 1 - first;
  t.Append(BearingLetter(first));
  t.Append(' ');
  WriteDMS(t, sep, angle, precision);  // at most 90 degrees: always written
  t.Append(' ');
  t.Append(BearingLetter(second));
}

}  // namespace

bool FormatAngle(TextBuilder& t, double value, uint16_t system, int direction, int precision) {
  t.Clear();
  if (!std::isfinite(value)) {
    DB_TRACE("angle to text: value is not finite");
    return false;
  }
  if (precision < 0) precision = 0;
  const Separator sep = ResolveSeparator(0);
  // The sign is taken here because the decimal and DMS branches write only the magnitude.
  const bool negative = value < 0;
  bool readable = true;
  switch (system) {
    case DB_AUNITS_DEGREES:
    case DB_AUNITS_GRADS:
    case DB_AUNITS_RADIANS:
      // The number is written in the given system as it stands, not converted. Grads end in g,
      // radians in r, and degrees have no suffix.
      readable = AppendNumber(t, sep, std::fabs(value), precision, false, true);
      if (system == DB_AUNITS_GRADS) t.Append('g');
      if (system == DB_AUNITS_RADIANS) t.Append('r');
      break;
    case DB_AUNITS_DMS:
      readable = WriteDMS(t, sep, value, precision);
      break;
    case DB_AUNITS_SURVEYOR:
    case 7:
      // A bearing normalizes the angle itself, so it gets no sign and skips the readability check
      // below.
      WriteBearing(t, sep, value, direction, precision);
      return true;
    default:
      DB_TRACE("angle to text: unknown angular system %u", static_cast<unsigned>(system));
      return false;
  }
  if (!readable) {
    DB_TRACE("angle to text: %g in system %u is beyond what the text can hold", value,
             static_cast<unsigned>(system));
    t.Clear();
    return false;
  }
  // The minus sign goes only before a nonzero digit: -0.004 at precision 2 reads 0, not -0.
  if (negative && HasNonZeroDigit(t.view())) t.Prepend("-");
  return true;
}

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API int AngularUnitToText(double value, uint16_t system, int direction,
                                              char* buf, uint32_t len, int precision) {
  if (!buf || len == 0) return 0;
  // An empty string is left on any failure, and the return is then 0; otherwise the count from
  // CopyOut is returned.
  buf[0] = 0;
  TextBuilder t;
  if (!FormatAngle(t, value, system, direction, precision)) return 0;
  return static_cast<int>(CopyOut(t.view(), buf, len));
}
