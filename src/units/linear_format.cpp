// Writing lengths: scientific, decimal, engineering, architectural and fractional texts.
#include <drawbase/units.h>

#include <charconv>
#include <cmath>

#include "platform/trace.h"
#include "units/format_common.h"

namespace drawbase::units {

bool AppendInteger(TextBuilder& t, double whole) {
  const double r = RoundHalfAway(std::fabs(whole));
  if (r >= DB_UNITS_WHOLE_MAX) return false;
  char digits[24];
  auto res = std::to_chars(digits, digits + sizeof digits, static_cast<uint64_t>(r));
  t.Append(std::string_view(digits, static_cast<std::size_t>(res.ptr - digits)));
  return true;
}

bool AppendNumber(TextBuilder& t, const Separator& sep, double value, int precision,
                  bool scientific, bool stripZeros, bool positional) {
  char digits[DB_NUMBER_TEXT_MAX];
  bool negative = false;
  std::size_t n = FormatNumber(sep, value, precision, scientific, stripZeros, &negative, digits,
                               positional);
  // Only a value close to the limit can show above it once rounded: read the text back then.
  if (std::fabs(value) >= 1e38) {
    NumberScan scan = ScanNumber(sep, digits);
    if (scan.status != NumberStatus::kOk || std::fabs(scan.value) > DB_UNITS_TEXT_MAX) return false;
  }
  t.Append(std::string_view(digits, n));
  return true;
}

namespace {

// Feet and decimal inches; the value is in inches. A rounding that reaches 12 inches carries
// into the feet. Inches keep the point in place: the engineering form has no exponent.
bool WriteEngineering(TextBuilder& t, const Separator& sep, double v, int precision) {
  double feet = std::floor(v / 12);
  double inches = v;
  if (feet != 0) {
    inches = v - 12 * feet;
    if (inches < 0) inches = 0;
  }
  TextBuilder in;
  AppendNumber(in, sep, inches, precision, false, true, true);
  NumberScan scan = ScanNumber(sep, in.c_str());
  if (scan.status == NumberStatus::kOk && scan.value >= 12) {
    in.Clear();
    in.Append('0');
    feet += 1;
  }
  if (feet != 0) {
    if (!AppendInteger(t, feet)) return false;
    t.Append("'-");
  }
  t.Append(in.view());
  t.Append('"');
  return true;
}

// Whole number and fraction of a value at 1/2^precision: "5 1/2", "3/4", "3", "0".
struct Mixed {
  double whole = 0;
  uint32_t numerator = 0;
  uint32_t denominator = 1;
};

Mixed ToMixed(double v, int precision) {
  if (precision > 15) precision = 15;
  Mixed m;
  m.denominator = 1u << precision;
  m.whole = std::floor(v);
  double n = std::trunc((v - m.whole) * m.denominator + 0.5);
  if (n >= m.denominator) {
    m.whole += 1;
    n = 0;
  }
  m.numerator = static_cast<uint32_t>(n);
  if (m.numerator == 0) {
    m.denominator = 1;
  } else {
    while (m.numerator % 2 == 0 && m.denominator % 2 == 0) {
      m.numerator /= 2;
      m.denominator /= 2;
    }
  }
  return m;
}

void AppendFraction(TextBuilder& t, const Mixed& m) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, m.numerator);
  t.Append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
  t.Append('/');
  r = std::to_chars(buf, buf + sizeof buf, m.denominator);
  t.Append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

bool AppendMixed(TextBuilder& t, const Mixed& m) {
  if (m.whole != 0) {
    if (!AppendInteger(t, m.whole)) return false;
    if (m.numerator != 0) t.Append(' ');
  }
  if (m.numerator != 0)
    AppendFraction(t, m);
  else if (m.whole == 0)
    t.Append('0');
  return true;
}

// Feet and fractional inches; the value is in inches. Whole inches of 12 or more after the
// rounding carry into the feet, so no text shows 12 inches or a fraction equal to 1.
bool WriteArchitectural(TextBuilder& t, double v, int precision) {
  Mixed m = ToMixed(v, precision);
  double feet = std::floor(m.whole / 12);
  m.whole -= 12 * feet;
  if (m.whole < 0) m.whole = 0;
  if (m.whole >= 12) {  // a huge value whose feet lost precision
    m.whole = 0;
    feet += 1;
  }
  if (feet != 0) {
    if (!AppendInteger(t, feet)) return false;
    t.Append("'-");
    if (m.whole == 0 && m.numerator != 0) t.Append("0 ");
  }
  AppendMixed(t, m);
  t.Append('"');
  return true;
}

}  // namespace

bool FormatLength(TextBuilder& t, double value, uint16_t system, int precision) {
  t.Clear();
  if (!std::isfinite(value)) {
    DB_TRACE("length to text: value is not finite");
    return false;
  }
  if (precision < 0) precision = 0;
  const bool negative = value < 0;
  const double v = std::fabs(value);
  const Separator sep = ResolveSeparator(0);
  bool readable = true;
  switch (system) {
    case DB_LUNITS_SCIENTIFIC:
      readable = AppendNumber(t, sep, v, precision, true, false);
      break;
    case DB_LUNITS_DECIMAL:
    case DB_LUNITS_DECIMAL2:
      readable = AppendNumber(t, sep, v, precision, false, true);
      break;
    case DB_LUNITS_ENGINEERING:
      readable = WriteEngineering(t, sep, v, precision);
      break;
    case DB_LUNITS_ARCHITECTURAL:
      readable = WriteArchitectural(t, v, precision);
      break;
    case DB_LUNITS_FRACTIONAL:
      readable = AppendMixed(t, ToMixed(v, precision));
      break;
    default:
      DB_TRACE("length to text: unknown linear system %u", static_cast<unsigned>(system));
      return false;
  }
  if (!readable) {
    DB_TRACE("length to text: %g in system %u is beyond what the text can hold", value,
             static_cast<unsigned>(system));
    t.Clear();
    return false;
  }
  if (negative && HasNonZeroDigit(t.view())) t.Prepend("-");
  return true;
}

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API int LinearUnitToText(double value, uint16_t system, char* buf,
                                             uint32_t len, int precision) {
  if (!buf || len == 0) return 0;
  buf[0] = 0;
  TextBuilder t;
  if (!FormatLength(t, value, system, precision)) return 0;
  return static_cast<int>(CopyOut(t.view(), buf, len));
}
