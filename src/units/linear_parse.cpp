// Reading lengths: architectural, engineering, fractional and decimal texts.
#include <drawbase/units.h>

#include "platform/trace.h"
#include "units/text_scan.h"
#include "units/unit_catalog.h"

namespace drawbase::units {

namespace {

// The feet-inch separator: white space, or '-' with optional white space around it.
const char* ScanFeetInchSeparator(const char* p) {
  const char* s = SkipSpace(p);
  if (*s == '-') s = SkipSpace(s + 1);
  return s != p ? s : nullptr;
}

// A foot mark (a unit of exactly 304.8 mm) at `p`.
const char* ScanFootMark(const char* p, bool stopAtDigit) {
  UnitInfo info;
  const char* e = ScanUnit(p, stopAtDigit, &info);
  return (e && info.mm == kFootMm) ? e : nullptr;
}

// An optional inch mark at `p`: its end, or `p`.
const char* SkipInchMark(const char* p) {
  UnitInfo info;
  const char* e = ScanUnit(p, false, &info);
  return (e && info.mm == kInchMm) ? e : p;
}

const char* ScanSign(const char* p, double* sign) {
  *sign = 1;
  if (*p == '-') {
    *sign = -1;
    return p + 1;
  }
  return *p == '+' ? p + 1 : p;
}

// Engineering inches: digits with an optional separator and digits, or the separator and
// digits (a suppressed leading zero), no exponent.
const char* ScanDecimalInches(const Separator& sep, const char* p, double* value) {
  NumberScan scan = ScanNumber(sep, p, false, false);
  if (scan.status != NumberStatus::kOk) return nullptr;
  *value = scan.value;
  return scan.end;
}

// Matches a feet-inch text. `arch` selects fractional inches (and the relaxed foot mark
// directly followed by digits, as in 5'6"); otherwise inches are decimal.
const char* MatchFeetInch(const Separator& sep, const char* text, bool arch, double* inches) {
  double sign;
  const char* p = ScanSign(text, &sign);
  // Feet, foot mark, separator, inches, optional inch mark.
  double feet = 0;
  if (const char* q = ScanNumberForm(sep, p, &feet)) {
    const char* s = nullptr;
    if (const char* f = ScanFootMark(q, false)) {
      s = ScanFeetInchSeparator(f);
    } else if (arch) {
      const char* f2 = ScanFootMark(q, true);
      if (f2 && IsDigit(*f2)) s = f2;
    }
    if (s) {
      double in = 0;
      const char* m = arch ? ScanMixed(s, &in) : ScanDecimalInches(sep, s, &in);
      if (m) {
        const char* e = SkipInchMark(m);
        if (OnlySpaceLeft(e)) {
          *inches = sign * (feet * 12 + in);
          return e;
        }
      }
    }
  }
  // A single number followed by a foot or an inch mark.
  double v = 0;
  const char* m = arch ? ScanMixed(p, &v) : ScanDecimalInches(sep, p, &v);
  if (m) {
    UnitInfo info;
    const char* e = ScanUnit(m, false, &info);
    if (e && (info.mm == kFootMm || info.mm == kInchMm) && OnlySpaceLeft(e)) {
      *inches = sign * (info.mm == kFootMm ? v * 12 : v);
      return e;
    }
  }
  return nullptr;
}

// After a plain number only white space may follow, or a known unit and white space. The
// unit is not consumed: the result points at it.
const char* CheckUnitTail(const char* p) {
  const char* r = SkipSpace(p);
  if (*r == 0) return r;
  UnitInfo info;
  const char* e = ScanUnit(r, false, &info);
  return (e && OnlySpaceLeft(e)) ? r : nullptr;
}

const char* MatchFractional(const char* text, double* value) {
  double sign;
  const char* p = ScanSign(text, &sign);
  double v = 0;
  const char* m = ScanMixed(p, &v);
  if (!m || !CheckUnitTail(m)) return nullptr;
  *value = sign * v;
  return m;
}

const char* MatchDecimal(const Separator& sep, const char* text, double* value) {
  double v = 0;
  const char* m = ScanDecimal(sep, text, &v);
  if (!m || !CheckUnitTail(m)) return nullptr;
  *value = v;
  return m;
}

int Consumed(const char* text, const char* end) {
  return end ? static_cast<int>(end - text) : -1;
}

}  // namespace

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API int OnArchDist(const char* text, double& out, int arg) {
  if (!text) return -1;
  return Consumed(text, MatchFeetInch(ResolveSeparator(static_cast<uint16_t>(arg)), text, true, &out));
}

extern "C" DRAWBASE_API int OnEngDist(const char* text, double& out, int arg) {
  if (!text) return -1;
  return Consumed(text, MatchFeetInch(ResolveSeparator(static_cast<uint16_t>(arg)), text, false, &out));
}

extern "C" DRAWBASE_API int OnFractDist(const char* text, double& out, int arg) {
  (void)arg;
  if (!text) return -1;
  return Consumed(text, MatchFractional(text, &out));
}

extern "C" DRAWBASE_API int LinearTextToUnit(uint16_t system, const char* text, double* out,
                                             double* mmPerUnit, char** end, int reserved) {
  (void)reserved;
  double value = 0;
  if (out) *out = 0;
  if (mmPerUnit) *mmPerUnit = 0;
  if (end) *end = const_cast<char*>(text);
  if (!text) {
    DB_TRACE("null length text");
    return 0;
  }
  const Separator sep = ResolveSeparator(0);
  const char* p = SkipSpace(text);
  const char* match = nullptr;
  double mm = 0;
  const bool any = system == DB_UNITS_ANY;
  if (!(any || (system >= 1 && system <= 5))) {
    DB_TRACE("unknown linear system %u", static_cast<unsigned>(system));
    return 0;
  }
  if (any || system == DB_LUNITS_ARCHITECTURAL) {
    if ((match = MatchFeetInch(sep, p, true, &value))) mm = kInchMm;
  }
  if (!match && (any || system == DB_LUNITS_ENGINEERING)) {
    if ((match = MatchFeetInch(sep, p, false, &value))) mm = kInchMm;
  }
  if (!match && (any || system == DB_LUNITS_FRACTIONAL)) match = MatchFractional(p, &value);
  if (!match && (any || system == DB_LUNITS_SCIENTIFIC || system == DB_LUNITS_DECIMAL))
    match = MatchDecimal(sep, p, &value);
  if (!match) {
    DB_TRACE("length text not read: \"%.60s\"", text);
    return 0;
  }
  if (out) *out = value;
  if (mmPerUnit) *mmPerUnit = mm;
  if (end) *end = const_cast<char*>(SkipSpace(match));
  return 1;
}
