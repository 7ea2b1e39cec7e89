// Reading angles: surveyor bearings, degrees-minutes-seconds and decimal angles with an
// optional unit suffix.
#include <drawbase/units.h>

#include <cmath>
#include <cstring>

#include "platform/trace.h"
#include "units/text_scan.h"
#include "units/unit_strings.h"

namespace drawbase::units {

namespace {

const char* ScanWord(const char* p, std::string_view word) {
  return std::strncmp(p, word.data(), word.size()) == 0 ? p + word.size() : nullptr;
}

const char* ScanDegreeMark(const char* p) {
  if (const char* e = ScanWord(p, DegreeWord())) return e;
  return ScanWord(p, DegreeSign());
}

const char* ScanMinuteMark(const char* p) {
  if (const char* e = ScanWord(p, MinuteWord())) return e;
  return *p == '\'' ? p + 1 : nullptr;
}

const char* ScanSecondMark(const char* p) {
  if (const char* e = ScanWord(p, SecondWord())) return e;
  return *p == '"' ? p + 1 : nullptr;
}

// Degrees, degree mark, then either minutes, minute mark and seconds (optional second mark),
// or minutes with an optional minute mark. White space may stand between the fields.
const char* MatchDMS(const Separator& sep, const char* text, double* degrees) {
  double sign = 1;
  const char* p = text;
  if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
  double d = 0, m = 0, s = 0;
  const char* q = ScanNumberForm(sep, p, &d);
  if (!q) return nullptr;
  q = ScanDegreeMark(SkipSpace(q));
  if (!q) return nullptr;
  q = SkipSpace(q);
  if (const char* mq = ScanNumberForm(sep, q, &m)) {
    if (const char* mm = ScanMinuteMark(SkipSpace(mq))) {
      if (const char* sq = ScanNumberForm(sep, SkipSpace(mm), &s)) {
        const char* e = sq;
        if (const char* sm = ScanSecondMark(SkipSpace(sq))) e = sm;
        *degrees = sign * (d + (m + s / 60) / 60);
        return e;
      }
    }
  }
  const char* mq = ScanNumberForm(sep, q, &m);
  if (!mq) return nullptr;
  const char* e = mq;
  if (const char* mm = ScanMinuteMark(SkipSpace(mq))) e = mm;
  *degrees = sign * (d + m / 60);
  return e;
}

bool LetterIs(char c, int which) { return AsciiLower(c) == AsciiLower(BearingLetter(which)); }

// First letter N or S, an angle of 0 to 90 degrees (DMS, or a number with an optional degree
// mark), second letter E or W (E when missing). A letter alone is angle 0. The result is in
// degrees, counted in the drawing's direction from the base.
const char* MatchBearing(const Separator& sep, const char* text, int direction, double* out) {
  const char* p = SkipSpace(text);
  bool north;
  if (LetterIs(*p, 0))
    north = true;
  else if (LetterIs(*p, 1))
    north = false;
  else
    return nullptr;
  const char* end = p + 1;
  const char* t = SkipSpace(end);
  double a = 0;
  bool have_angle = false;
  if (const char* e = MatchDMS(sep, t, &a)) {
    end = e;
    have_angle = true;
  } else if (const char* n = ScanNumberForm(sep, t, &a)) {
    end = n;
    if (const char* dm = ScanDegreeMark(SkipSpace(n))) end = dm;
    have_angle = true;
  }
  // The angle of a bearing is measured from north or south toward east or west: 0 to 90
  // degrees. "N 91 E" names no direction; reading it as another bearing would be wrong.
  if (have_angle && !(a >= 0 && a <= 90)) {
    DB_TRACE("bearing angle %g is outside 0 to 90 degrees", a);
    return nullptr;
  }
  bool east = have_angle;
  const char* u = SkipSpace(end);
  if (LetterIs(*u, 2)) {
    east = true;
    end = u + 1;
  } else if (LetterIs(*u, 3)) {
    east = false;
    end = u + 1;
  }
  if (!have_angle) a = 0;
  double v = north ? (east ? a + 270 : 270 - a) : (east ? 90 - a : a + 90);
  if (direction == 0) v = -v;
  v = std::fmod(v, 360.0);
  if (v < 0) v += 360;
  if (v >= 360) v = 0;
  *out = v;
  return end;
}

// A number with an optional one-character unit suffix (read only when the caller wants the
// unit).
const char* MatchDecimalAngle(const Separator& sep, const char* text, double* out,
                              double* degPerUnit) {
  double v = 0;
  const char* e = ScanDecimal(sep, text, &v);
  if (!e) return nullptr;
  double unit = 0;
  if (degPerUnit) {
    const char* q = SkipSpace(e);
    std::size_t n = 0;
    if (ScanWord(q, DegreeSign()) && (q[DegreeSign().size()] == 0 || IsSpace(q[DegreeSign().size()]))) {
      n = DegreeSign().size();
      unit = 1;
    } else if (*q && (q[1] == 0 || IsSpace(q[1]))) {
      switch (AsciiLower(*q)) {
        case 'd': unit = 1; break;
        case '"': unit = 1.0 / 3600; break;
        case '\'': unit = 1.0 / 60; break;
        case 'g': unit = 0.9; break;
        case 'r': unit = 57.29577951308232; break;
        default: break;
      }
      if (unit != 0) n = 1;
    }
    if (n) e = q + n;
    *degPerUnit = unit;
  }
  *out = v;
  return e;
}

}  // namespace

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API int OnDMSAngle(const char* text, double& out, int arg) {
  if (!text) return -1;
  double v = 0;
  const char* e = MatchDMS(ResolveSeparator(static_cast<uint16_t>(arg)), text, &v);
  if (!e || !OnlySpaceLeft(e)) return -1;
  out = v;
  return static_cast<int>(e - text);
}

extern "C" DRAWBASE_API int OnSurvAngle(const char* text, double& out, int arg) {
  if (!text) return -1;
  double v = 0;
  const char* e = MatchBearing(ResolveSeparator(0), text, arg, &v);
  if (!e || !OnlySpaceLeft(e)) return -1;
  out = v;
  return static_cast<int>(e - text);
}

extern "C" DRAWBASE_API int AngularTextToUnit(uint16_t system, const char* text, double* out,
                                              double* degPerUnit, char** end, int direction) {
  if (out) *out = 0;
  if (end) *end = const_cast<char*>(text);
  if (!text) {
    DB_TRACE("null angle text");
    return 0;
  }
  const bool any = system == DB_UNITS_ANY;
  const bool bearing = any || system == DB_AUNITS_SURVEYOR;
  const bool dms = any || system == DB_AUNITS_DMS;
  const bool decimal = any || system == DB_AUNITS_DMS || system == DB_AUNITS_DEGREES ||
                       system == DB_AUNITS_GRADS || system == DB_AUNITS_RADIANS;
  if (!bearing && !dms && !decimal) {
    DB_TRACE("unknown angular system %u", static_cast<unsigned>(system));
    return 0;
  }
  const Separator sep = ResolveSeparator(0);
  const char* p = SkipSpace(text);
  double v = 0;
  double unit = 1;
  const char* e = nullptr;
  // Every form must be followed by white space only: "30abc" is not an angle.
  if (bearing && (e = MatchBearing(sep, p, direction, &v)) && !OnlySpaceLeft(e)) e = nullptr;
  if (!e && dms && (e = MatchDMS(sep, p, &v)) && !OnlySpaceLeft(e)) e = nullptr;
  if (!e && decimal) {
    // The suffix is read only for a caller that asks for the unit.
    double suffix = 0;
    e = MatchDecimalAngle(sep, p, &v, degPerUnit ? &suffix : nullptr);
    if (e && !OnlySpaceLeft(e)) e = nullptr;
    unit = suffix;
  }
  if (!e) {
    DB_TRACE("angle text not read: \"%.60s\"", text);
    return 0;
  }
  if (out) *out = v;
  if (degPerUnit) *degPerUnit = unit;
  if (end) *end = const_cast<char*>(SkipSpace(e));
  return 1;
}
