// Locale-free number text: digits come from std::to_chars / std::from_chars, which never look
// at the process locale, and the separator is put in place of '.' by hand.
#include "units/number_text.h"

#include <drawbase/units.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "platform/environment.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace drawbase::units {

// Code 0 takes the platform's locale separator, but only when it fits in the byte array with room
// to spare; an empty or longer one leaves the default '.'. Other codes are encoded as UTF-8.
Separator ResolveSeparator(uint16_t code) {
  Separator sep;
  if (code == 0) {
    const std::string& locale_sep = platform::DecimalSeparator();
    if (!locale_sep.empty() && locale_sep.size() < sizeof(sep.bytes)) {
      std::memcpy(sep.bytes, locale_sep.data(), locale_sep.size());
      sep.size = static_cast<uint8_t>(locale_sep.size());
    }
    return sep;
  }
  // One byte for ASCII; for example, 0x2C gives ",".
  if (code < 0x80) {
    sep.bytes[0] = static_cast<char>(code);
    sep.size = 1;
  } else if (code < 0x800) {
    sep.bytes[0] = static_cast<char>(0xC0 | (code >> 6));
    sep.bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    sep.size = 2;
  } else if (code < 0xD800 || code > 0xDFFF) {
    sep.bytes[0] = static_cast<char>(0xE0 | (code >> 12));
    sep.bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    sep.bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    sep.size = 3;
  } else {
    DB_TRACE("separator 0x%04X is not a character; '.' used", static_cast<unsigned>(code));
  }
  return sep;
}

// The prefix is clamped to the free room, which always keeps one byte for the terminator, so only
// its first n bytes are placed. The memmove shifts size_ + 1 bytes so the old terminator moves
// along.
void TextBuilder::Prepend(std::string_view s) {
  std::size_t n = s.size() < kCapacity - 1 - size_ ? s.size() : kCapacity - 1 - size_;
  if (n == 0) return;
  std::memmove(data_ + n, data_, size_ + 1);
  std::memcpy(data_, s.data(), n);
  size_ += n;
}

// Reserves one byte of `len` for the terminator before the character-boundary cut.
std::size_t CopyOut(std::string_view text, char* buf, std::size_t len) {
  if (!buf || len == 0) return 0;
  std::size_t n = platform::Utf8PrefixLength(text, len - 1);
  std::memcpy(buf, text.data(), n);
  buf[n] = 0;
  return n;
}

// Lets NegSign and FormatNumber tell a text that reads as zero ("0.00", "0E+00") from one that
// does not.
bool HasNonZeroDigit(std::string_view text) {
  for (char c : text)
    if (c >= '1' && c <= '9') return true;
  return false;
}

// std::round takes 2.5 to 3 and -2.5 to -3.
double RoundHalfAway(double v) { return std::round(v); }  // halves away from zero, exactly

namespace {

// True when |a| lies exactly half-way between two neighbours at `places` decimals (negative
// places round in the integer part). std::to_chars rounds such ties to even; we round them
// away from zero, the way users expect ("2.5" at 0 decimals reads "3").
bool IsTie(double a, int places) {
  // A decimal tie at p places is (2j+1) / (2 * 10^p). A binary double can equal that only as an
  // odd multiple of 2^-(p+1), which is what the two ldexp tests check. For example, 0.375 at 2
  // places: 0.375 * 8 = 3 and 0.375 * 4 = 1.5, so it is a tie.
  if (places >= 0) {
    if (places > 1070) return false;
    double t = std::ldexp(a, places + 1);
    double u = std::ldexp(a, places);
    // For large values u can overflow to infinity, which equals its floor, so finiteness is
    // checked.
    return std::isfinite(u) && t == std::floor(t) && u != std::floor(u);
  }
  // Rounding happens in the integer part at 10^q. For example, 1250 at places -2 gives fmod 50 ==
  // 100 / 2, a tie. 10^22 is the largest power of ten a double holds exactly, so the loop product
  // stays exact.
  int q = -places;
  if (q > 22) return false;
  double m = 1;
  for (int i = 0; i < q; ++i) m *= 10;
  return std::fmod(a, m) == m / 2;
}

}  // namespace

std::size_t FormatNumber(const Separator& sep, double value, int precision, bool scientific,
                         bool stripZeros, bool* negative, char* out, bool positional) {
  *negative = false;
  out[0] = 0;
  if (!std::isfinite(value)) {
    DB_TRACE("number text of a value that is not finite");
    return 0;
  }
  if (precision < 0) precision = 0;
  // Precision is kept in 0..16.
  if (precision > 16) {
    DB_TRACE("srn: bad input precision");
    precision = 16;
  }
  const bool neg = std::signbit(value);
  double a = std::fabs(value);
  // Values above 1e12 always take the scientific form, asked for or not.
  if (!scientific && a > 1e12) scientific = true;

  char raw[96];
  char digits[64];
  int nd = 0;
  int decpt = 0;
  // to_chars gives text such as "1.234e+03". Its digits are collected without the point, and the
  // exponent sets decpt = exp10 + 1.
  if (scientific) {
    for (int pass = 0; pass < 2; ++pass) {
      auto r = std::to_chars(raw, raw + sizeof raw - 1, a, std::chars_format::scientific, precision);
      *r.ptr = 0;
      nd = 0;
      const char* p = raw;
      while (*p && *p != 'e') {
        if (IsDigit(*p)) digits[nd++] = *p;
        ++p;
      }
      int exp10 = std::atoi(*p == 'e' ? p + 1 : p);
      decpt = exp10 + 1;
      // A tie is nudged up once and the text is made again. The exponent can change on the way
      // (9.5 at precision 0 becomes "1e+01"). For example, 1234.5 at precision 3 is a tie at 0
      // places, so it prints 1.235 and not the even 1.234.
      if (pass == 0 && a != 0 && IsTie(a, precision - exp10)) {
        a = std::nextafter(a, HUGE_VAL);
        continue;
      }
      break;
    }
  } else {
    // 2.5 at precision 0 is nudged to the next double above and prints "3".
    if (IsTie(a, precision)) a = std::nextafter(a, HUGE_VAL);
    // Leading zeros of both parts are dropped from the digits. decpt counts integer digits minus
    // those zeros. For "0.0500": int_len 1, lz 2, digits "500", decpt -1.
    auto r = std::to_chars(raw, raw + sizeof raw - 1, a, std::chars_format::fixed, precision);
    *r.ptr = 0;
    int int_len = 0;
    bool in_int = true;
    bool leading = true;
    int lz = 0;
    for (const char* p = raw; *p; ++p) {
      if (*p == '.') {
        in_int = false;
        continue;
      }
      if (in_int) ++int_len;
      if (leading && *p == '0') {
        ++lz;
        continue;
      }
      leading = false;
      digits[nd++] = *p;
    }
    decpt = int_len - lz;
  }

  // Trailing zeros of the digit string.
  int kept = nd;
  while (kept > 0 && digits[kept - 1] == '0') --kept;
  const bool all_zero = kept == 0;
  // Stripping only trims the digit string; decpt is unchanged, so "12.50" becomes digits 125 with
  // decpt 2.
  if (stripZeros) nd = kept;

  std::size_t n = 0;
  auto put = [&](char c) { out[n++] = c; };
  auto put_sep = [&]() {
    for (uint8_t i = 0; i < sep.size; ++i) put(sep.bytes[i]);
  };

  // Zero prints as "0", or "0" plus the separator and `precision` zeros (for example "0.000"). The
  // negative flag stays false, so -0.0 gets no sign.
  if (!scientific && all_zero) {
    put('0');
    if (!stripZeros && precision > 0) {
      put_sep();
      for (int i = 0; i < precision; ++i) put('0');
    }
    out[n] = 0;
    return n;
  }

  // Without `positional`, far-off magnitudes switch to the exponent form. 0.000001 at 6 places
  // gives digits "1" with decpt -5, which prints "1E-06".
  const bool exponent_form = scientific || (!positional && (decpt < -4 || decpt > 9));
  int exponent = 0;
  if (exponent_form) {
    exponent = all_zero ? 0 : decpt - 1;
    decpt = 1;
  }
  // decpt below 1 puts "0", the separator and -decpt zeros before the digits.
  if (decpt < 1) {
    put('0');
    put_sep();
    for (int i = 0; i < -decpt; ++i) put('0');
    for (int i = 0; i < nd; ++i) put(digits[i]);
  } else if (nd <= decpt) {
    for (int i = 0; i < nd; ++i) put(digits[i]);
    for (int i = nd; i < decpt; ++i) put('0');
  } else {
    for (int i = 0; i < decpt; ++i) put(digits[i]);
    put_sep();
    for (int i = decpt; i < nd; ++i) put(digits[i]);
  }
  if (exponent_form) {
    put('E');
    put(exponent < 0 ? '-' : '+');
    int e = exponent < 0 ? -exponent : exponent;
    char ebuf[8];
    auto r = std::to_chars(ebuf, ebuf + sizeof ebuf, e);
    // The exponent has at least two digits: 5 prints "05".
    if (r.ptr - ebuf < 2) put('0');
    for (char* p = ebuf; p < r.ptr; ++p) put(*p);
  }
  out[n] = 0;
  *negative = neg && !all_zero;
  return n;
}

namespace {

// Converts the '.'-form text [begin, end) with from_chars; on a range error the value of the
// overflow or underflow comes from strtod in a private "C" locale.
NumberScan Convert(const char* begin, const char* end, bool negative) {
  // from_chars leaves v untouched on a range error. The overflow or underflow value then comes
  // from strtod_l in a "C" locale made once, and kRange still carries that value. The sign is
  // applied here because it is never part of the converted text.
  NumberScan scan;
  double v = 0;
  auto r = std::from_chars(begin, end, v);
  if (r.ec == std::errc::result_out_of_range) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string copy(begin, end);
    v = c_locale ? strtod_l(copy.c_str(), nullptr, c_locale) : 0.0;
    scan.status = NumberStatus::kRange;
  } else if (r.ec != std::errc()) {
    scan.status = NumberStatus::kNone;
    return scan;
  } else {
    scan.status = NumberStatus::kOk;
  }
  scan.value = negative ? -v : v;
  return scan;
}

}  // namespace

NumberScan ScanNumber(const Separator& sep, const char* p, bool allowSign, bool allowExponent) {
  NumberScan scan;
  scan.end = p;
  const char* s = p;
  bool negative = false;
  // A sign is consumed only when `allowSign` is set.
  if (allowSign && (*s == '-' || *s == '+')) {
    negative = *s == '-';
    ++s;
  }
  const char* start = s;
  int int_digits = 0;
  while (IsDigit(*s)) ++s, ++int_digits;
  const char* sep_at = nullptr;
  // The separator belongs to the number only with a digit on at least one side. "5." and ".5" are
  // read; a lone separator is not consumed.
  if (sep.At(s)) {
    const char* t = s + sep.size;
    int frac_digits = 0;
    while (IsDigit(*t)) ++t, ++frac_digits;
    if (int_digits + frac_digits > 0) {
      sep_at = s;
      s = t;
    }
  }
  // No digit leaves the empty scan: kNone, with end at `p`.
  if (s == start) return scan;
  // An exponent is taken only with digits after it. "2e" reads 2 and stops at 'e'; "2e+3" reads
  // 2000.
  if (allowExponent && (*s == 'e' || *s == 'E')) {
    const char* t = s + 1;
    if (*t == '+' || *t == '-') ++t;
    if (IsDigit(*t)) {
      while (IsDigit(*t)) ++t;
      s = t;
    }
  }
  NumberScan result;
  // from_chars knows only '.'. With a ',' separator, "1.5" reads 1 and stops at the '.'.
  if (!sep_at || sep.IsDot()) {
    result = Convert(start, s, negative);
  } else {
    // Put '.' in place of the separator; no limit on the length of the number.
    char small[128];
    std::string big;
    char* copy = small;
    // The separator shrinks to one '.', so the copy never exceeds the scanned bytes.
    std::size_t n = static_cast<std::size_t>(s - start) + 1;
    if (n > sizeof small) {
      big.resize(n);
      copy = big.data();
    }
    std::size_t k = 0;
    for (const char* q = start; q < s;) {
      if (q == sep_at) {
        copy[k++] = '.';
        q += sep.size;
      } else {
        copy[k++] = *q++;
      }
    }
    result = Convert(copy, copy + k, negative);
  }
  // A failed conversion reports no number, with end back at `p`.
  if (result.status == NumberStatus::kNone) return scan;
  result.end = s;
  return result;
}

NumberScan ScanInteger(const char* p) {
  NumberScan scan;
  scan.end = p;
  if (!IsDigit(*p)) return scan;
  // Accumulation stops once the limit is reached, so the uint64_t never overflows and the double
  // stays exact. Digits are still consumed, so end lies behind the whole run while value keeps the
  // partial sum.
  constexpr uint64_t kLimit = static_cast<uint64_t>(DB_UNITS_WHOLE_MAX);
  uint64_t v = 0;
  bool over = false;
  while (IsDigit(*p)) {
    if (!over) {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      if (v >= kLimit) over = true;
    }
    ++p;
  }
  scan.end = p;
  scan.value = static_cast<double>(v);
  scan.status = over ? NumberStatus::kRange : NumberStatus::kOk;
  return scan;
}

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API char* DoubleToString(uint16_t separator, double value, int precision,
                                             char* buf, int* negative, int scientific,
                                             int stripZeros) {
  // With `negative` given, the sign goes there and the text stays unsigned. Without it, NegSign
  // writes '-' into `buf`.
  if (!buf) return buf;
  bool neg = false;
  std::size_t n = FormatNumber(ResolveSeparator(separator), value, precision, scientific != 0,
                               stripZeros != 0, &neg, buf);
  (void)n;
  if (negative)
    *negative = neg ? 1 : 0;
  else
    NegSign(buf, neg ? 1 : 0);
  return buf;
}

extern "C" DRAWBASE_API double StringToDouble(uint16_t separator, const char* text, char** end) {
  // A range error is told by the result (+-HUGE_VAL or 0), not by errno: the caller's errno is
  // left as it was, whatever the conversion or a trace line set on the way.
  const int saved_errno = errno;
  if (end) *end = const_cast<char*>(text);
  double value = 0;
  if (text) {
    // Leading white space is skipped. A kRange result still sets the value and end; only kNone
    // leaves end at `text` and returns 0.
    NumberScan scan = ScanNumber(ResolveSeparator(separator), SkipSpace(text));
    if (scan.status != NumberStatus::kNone) {
      if (end) *end = const_cast<char*>(scan.end);
      value = scan.value;
    }
  }
  errno = saved_errno;
  return value;
}

// The text moves one byte right, terminator included, so the buffer needs one byte of room. Texts
// that read as zero never get "-".
extern "C" DRAWBASE_API void NegSign(char* text, int negative) {
  if (!text || !negative) return;
  std::size_t n = std::strlen(text);
  if (!HasNonZeroDigit(std::string_view(text, n))) return;
  std::memmove(text + 1, text, n + 1);
  text[0] = '-';
}
