// Padding a formatted number to its precision and suppressing zeros, in place and never past
// the end of the caller's buffer.
#include <drawbase/units.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/trace.h"
#include "units/number_text.h"

namespace drawbase::units {

namespace {

constexpr uint16_t kNoTrailingZeros = 0x8;
constexpr uint16_t kNoLeadingZero = 0x4;
// Without a buffer size: the most decimals padded, and the most bytes the text may grow by
// (the decimals, a separator of up to 7 bytes and at most 5 bytes of zero feet or inches).
constexpr int kMaxDecimals = 16;
constexpr std::size_t kMaxGrowth = DB_TRAILING_ZEROS_GROWTH;
static_assert(kMaxGrowth >= kMaxDecimals + 7 + 5);

// Moves a leading '-', '+' or '±' out of `s` into the returned text.
std::string TakeSign(std::string& s) {
  std::size_t n = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+'))
    n = 1;
  else if (s.compare(0, 2, "\xC2\xB1") == 0)
    n = 2;
  std::string sign = s.substr(0, n);
  s.erase(0, n);
  return sign;
}

// Zero suppression of feet-inch texts. `value` is the magnitude in inches (negative when the
// text could not be read).
void SuppressFeetInch(std::string& s, bool arch, int code, double value) {
  const bool keep_inches = (code & 1) != 0;
  const bool keep_feet = code == 1 || code == 2;
  const bool has_space = s.find(' ') != std::string::npos;
  const bool below_one = value > 0 && value < 1;
  if (keep_inches) {
    if (s == "0") {
      s = "0\"";
    } else if (arch && !has_space && s.find('\'') != std::string::npos &&
               s.find('"') == std::string::npos) {
      s += "-0\"";
    } else if (arch && !has_space && s.find('\'') == std::string::npos && below_one && keep_feet) {
      s.insert(0, "0 ");
    }
  } else {
    std::size_t z = s.find("'-0\"");
    if (z != std::string::npos && z + 4 == s.size() && !(arch && has_space)) s.erase(z + 1);
    if (!arch) {
      // "-0.5" inches become "-.5".
      const Separator sep = ResolveSeparator(0);
      std::size_t at = s.find("'-0");
      std::size_t zero = at != std::string::npos ? at + 2 : (s.compare(0, 1, "0") == 0 ? 0 : std::string::npos);
      if (zero != std::string::npos && zero + 1 < s.size() && sep.At(s.c_str() + zero + 1))
        s.erase(zero, 1);
    }
  }
  if (keep_feet) {
    if (s.find('\'') == std::string::npos) {
      if (arch && s.find(' ') == std::string::npos && below_one)
        s.insert(0, "0'-0 ");
      else
        s.insert(0, "0'-");
    }
    if (!keep_inches && value == 0) s = "0'";
  }
}

}  // namespace

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API int TextAddTrailingZeros(char* text, uint32_t bufferSize, uint16_t flags,
                                                 int system, int precision,
                                                 DrawingStruct* drawing) {
  (void)drawing;
  if (!text) return 0;
  if (system == DB_LUNITS_FRACTIONAL) return 0;
  const std::size_t length = std::strlen(text);
  if (precision < 0) precision = 0;
  // Room for the result. A caller that gives no size (0) owns a buffer made for the padded
  // text; the padding then counts at most the 16 decimals any formatter writes, so the text
  // grows by at most kMaxGrowth bytes. A caller that gives the size is held to it.
  std::size_t capacity;
  if (bufferSize == 0) {
    if (precision > kMaxDecimals) {
      DB_TRACE("trailing zeros: precision %d counts as %d", precision, kMaxDecimals);
      precision = kMaxDecimals;
    }
    capacity = length + kMaxGrowth + 1;
  } else {
    capacity = bufferSize > length ? bufferSize : length + 1;
    if (static_cast<std::size_t>(precision) >= capacity) {
      DB_TRACE("trailing zeros: precision %d does not fit a buffer of %zu bytes", precision,
               capacity);
      return 0;
    }
  }
  std::string s(text, length);
  const Separator sep = ResolveSeparator(0);
  double value = -1;
  {
    double v = 0, mm = 0;
    if (LinearTextToUnit(DB_UNITS_ANY, text, &v, &mm, nullptr, 0)) value = std::fabs(v);
  }
  const bool below_one = value >= 0 && value < 1;
  const bool feet_inch = system == DB_LUNITS_ENGINEERING || system == DB_LUNITS_ARCHITECTURAL;
  std::string sign;
  int result = 1;
  bool done = false;
  if (feet_inch) {
    sign = TakeSign(s);
    SuppressFeetInch(s, system == DB_LUNITS_ARCHITECTURAL, flags & 3, value);
    done = system == DB_LUNITS_ARCHITECTURAL;
  }
  if (!done) {
    // Where the decimal separator stands or would stand: behind the sign characters and the
    // leading digits (and, for engineering texts, behind the feet and "'-").
    std::size_t at = 0;
    while (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
    std::size_t digits_from = at;
    while (at < s.size() && IsDigit(s[at])) ++at;
    if (system == DB_LUNITS_ENGINEERING && s.compare(at, 2, "'-") == 0) {
      at += 2;
      digits_from = at;
      while (at < s.size() && IsDigit(s[at])) ++at;
    }
    const bool lone_zero = at == digits_from + 1 && s[digits_from] == '0';
    const bool sep_follows = at < s.size() && sep.At(s.c_str() + at);
    if ((flags & kNoLeadingZero) && below_one && lone_zero && sep_follows) {
      s.erase(digits_from, 1);
      --at;
    }
    if (flags & kNoTrailingZeros) {
      result = 0;
    } else if (system == DB_LUNITS_ENGINEERING && !s.empty() && s.back() == '\'') {
      // A text that ends at its foot mark stays as it is.
    } else if (sep_follows) {
      std::size_t end = at + sep.size;
      while (end < s.size() && IsDigit(s[end])) ++end;
      std::size_t decimals = end - at - sep.size;
      if (decimals < static_cast<std::size_t>(precision))
        s.insert(end, static_cast<std::size_t>(precision) - decimals, '0');
    } else {
      if ((flags & kNoLeadingZero) && below_one && lone_zero) {
        s.erase(digits_from, 1);
        --at;
      }
      if (precision > 0) {
        std::string pad(sep.view());
        pad.append(static_cast<std::size_t>(precision), '0');
        s.insert(at, pad);
      }
    }
  }
  s.insert(0, sign);
  if (s.size() + 1 > capacity) {
    DB_TRACE("trailing zeros: \"%.40s\" does not fit a buffer of %zu bytes", text, capacity);
    return 0;
  }
  std::memcpy(text, s.c_str(), s.size() + 1);
  return result;
}
