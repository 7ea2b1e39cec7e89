/*
 * Reads the numeric forms of length text: integer fractions, mixed numbers and decimals.
 * ReadInteger wraps ScanInteger so that only a clean integer matches. ScanMixed reads a whole
 * number and hands any fraction to ScanFraction. ScanNumberForm picks decimal or mixed by looking
 * at the character after the leading digits. Each function returns the end of what it matched, or
 * null, and writes `value` only on a match.
 */
#include "units/text_scan.h"

#include <cmath>

#include "platform/trace.h"

namespace drawbase::units {

namespace {

// Only kOk matches. An out-of-range integer is also traced; any other status fails silently.
bool ReadInteger(const char* p, NumberScan* scan) {
  *scan = ScanInteger(p);
  if (scan->status == NumberStatus::kRange) DB_TRACE("integer out of range in \"%.40s\"", p);
  return scan->status == NumberStatus::kOk;
}

}  // namespace

const char* ScanFraction(const char* p, double* value) {
  NumberScan a, b;
  if (!ReadInteger(p, &a)) return nullptr;
  const char* r = SkipSpace(a.end);
  if (*r != '/') return nullptr;
  if (!ReadInteger(SkipSpace(r + 1), &b)) return nullptr;
  // A zero denominator is refused rather than dividing.
  if (b.value == 0) {
    DB_TRACE("fraction with a zero denominator in \"%.40s\"", p);
    return nullptr;
  }
  *value = a.value / b.value;
  // The end comes right after the denominator; unlike ScanMixed, trailing white space is not
  // consumed here.
  return b.end;
}

const char* ScanMixed(const char* p, double* value) {
  NumberScan whole;
  if (!ReadInteger(p, &whole)) return nullptr;
  const char* r = SkipSpace(whole.end);
  // For "1/2" the whole number is really a numerator, so the fraction is reread from `p`.
  if (*r == '/') {
    const char* e = ScanFraction(p, value);
    return e ? SkipSpace(e) : nullptr;
  }
  const char* t = r;
  bool dash = false;
  if (*t == '-') {
    dash = true;
    t = SkipSpace(t + 1);
  }
  double fraction = 0;
  // "6 1/2" and "6-1/2" both give 6.5.
  if (IsDigit(*t)) {
    if (const char* e = ScanFraction(t, &fraction)) {
      *value = whole.value + fraction;
      return SkipSpace(e);
    }
  }
  // A dash with no fraction after it fails the match. Otherwise "6 x" gives 6 and ends after the
  // spaces.
  if (dash) return nullptr;
  *value = whole.value;
  return r;
}

const char* ScanDecimal(const Separator& sep, const char* p, double* value) {
  NumberScan scan = ScanNumber(sep, p);
  if (scan.status == NumberStatus::kNone) return nullptr;
  if (scan.status == NumberStatus::kRange || std::fabs(scan.value) > kDecimalLimit) {
    DB_TRACE("number out of range in \"%.40s\"", p);
    return nullptr;
  }
  *value = scan.value;
  return scan.end;
}

const char* ScanNumberForm(const Separator& sep, const char* p, double* value) {
  if (!IsDigit(*p)) return nullptr;
  const char* d = p;
  while (IsDigit(*d)) ++d;
  // "12.5" and "3e2" go to ScanDecimal, while "12" and "12 1/2" go to ScanMixed.
  if (sep.At(d) || *d == 'E' || *d == 'e') return ScanDecimal(sep, p, value);
  return ScanMixed(p, value);
}

}  // namespace drawbase::units
