// Locale-free number text: std::to_chars and std::from_chars never look at the locale, so a
// profile written in a ',' locale reads back in any other.
#include "tables/style_text.h"

#include <drawbase/foundation.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace drawbase::tables {

namespace {
bool ReadsBack(const char* begin, const char* end, double value) {
  double back = 0;
  auto [p, ec] = std::from_chars(begin, end, back);
  return ec == std::errc() && p == end && back == value && std::signbit(back) == std::signbit(value);
}
}  // namespace

std::string StyleNumberText(double value) {
  char buf[64];
  // to_chars with chars_format::general and precision 6 is "%g" in the "C" locale.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  if (r.ec == std::errc() && ReadsBack(buf, r.ptr, value)) return std::string(buf, r.ptr);
  r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

bool StyleParseNumber(std::string_view text, double* value) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

double ExactDegrees(double radians) {
  // Of the values within a few units of the last place that turn back exactly, the one with
  // the shortest text ("90" rather than "90.00000000000001").
  double d = radians * kRadToDeg;
  double best = d;
  size_t best_len = SIZE_MAX;
  double up = d, down = d;
  for (int k = 0; k <= 8; ++k) {
    for (double c : {up, down}) {
      if (!std::isfinite(c) || c * kDegToRad != radians) continue;
      size_t len = StyleNumberText(c).size();
      if (len < best_len) {
        best = c;
        best_len = len;
      }
    }
    up = std::nextafter(up, HUGE_VAL);
    down = std::nextafter(down, -HUGE_VAL);
  }
  return best;
}

std::u16string ResourceTextW(uint32_t id, const char16_t* fallback) {
  WCHAR buf[64];
  LONG n = DBAPILoadString_w(id, buf, 64);
  return n > 0 ? std::u16string(buf, size_t(n < 63 ? n : 63)) : std::u16string(fallback);
}

bool StyleParseInt(std::string_view text, long long* value) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text[0] == '-') return false;
  }
  if (text.empty()) return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  if (ec != std::errc() || p != text.data() + text.size()) return false;
  *value = v;
  return true;
}

}  // namespace drawbase::tables
