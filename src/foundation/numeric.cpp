// Hexadecimal text, tolerant comparison, double-to-integer conversion and the 6-byte real.
#include <drawbase/numeric.h>

#include "foundation/tolerance.h"
#include "platform/trace.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint32_t ReadHex(const char* text, int most) {
  uint32_t value = 0;
  if (!text) return 0;
  for (int i = 0; i < most; ++i) {
    int d = HexValue(text[i]);
    if (d < 0) break;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}

char* WriteHex(uint32_t value, int digits, char* buffer) {
  if (!buffer) return nullptr;
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  buffer[digits] = '\0';
  return buffer;
}

uint64_t Bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One side of a tolerant comparison: its sign, its key on the common grid, and whether it
// counts as zero when the signs differ.
struct Side {
  uint32_t negative;
  uint32_t key;
  bool near_zero;
};

Side OfDouble(const double* x) {
  uint32_t hi = static_cast<uint32_t>(Bits(*x) >> 32);
  return {hi >> 31, (hi + 7) & 0x7FFFFFF0u, (hi & 0x7FFFFFF8u) == 0};
}

Side OfFloat(const float* x) {
  uint32_t bits = Bits(*x);
  // Zero sits at key 0 like a double zero, so that a float zero equals a double zero and the
  // two zeros of a float are equal.
  if ((bits & 0x7FFFFFFFu) == 0) return {bits >> 31, 0, true};
  return {bits >> 31, (((bits + 63) & 0x7FFFFF80u) >> 3) + 0x38000000u, false};
}

int Compare(const Side& a, const Side& b) {
  if (a.negative != b.negative) {
    if (a.near_zero && b.near_zero) return 0;
    return a.negative ? -1 : 1;
  }
  if (a.key == b.key) return 0;
  int r = a.key > b.key ? 1 : -1;
  return a.negative ? -r : r;
}

bool Missing(const void* a, const void* b, const char* what) {
  if (a && b) return false;
  DB_TRACE("%s: null argument", what);
  return true;
}

}  // namespace

namespace drawbase::foundation {

int DoubleVsFloat(const double* a, const float* b) {
  if (Missing(a, b, "DoubleVsFloat")) return 0;
  return Compare(OfDouble(a), OfFloat(b));
}

int FloatVsDouble(const float* a, const double* b) {
  if (Missing(a, b, "FloatVsDouble")) return 0;
  return Compare(OfFloat(a), OfDouble(b));
}

int fsign(const float* x) {
  if (!x) return 0;
  uint32_t bits = Bits(*x);
  if (bits >> 31) return -1;
  return ((bits >> 23) & 0xFF) == 0 ? 0 : 1;
}

uint16_t HexToWord(const char* text) { return static_cast<uint16_t>(ReadHex(text, 4)); }

}  // namespace drawbase::foundation

extern "C" {

DRAWBASE_API char* WordToHex(uint32_t value, char* buffer) { return WriteHex(value & 0xFFFF, 4, buffer); }
DRAWBASE_API char* DWordToHex(uint32_t value, char* buffer) { return WriteHex(value, 8, buffer); }
DRAWBASE_API uint32_t HexToDWord(const char* text) { return ReadHex(text, 8); }

DRAWBASE_API int DoubleVsDouble(const double* a, const double* b) {
  if (Missing(a, b, "DoubleVsDouble")) return 0;
  return Compare(OfDouble(a), OfDouble(b));
}

DRAWBASE_API int FloatVsFloat(const float* a, const float* b) {
  if (Missing(a, b, "FloatVsFloat")) return 0;
  return Compare(OfFloat(a), OfFloat(b));
}

DRAWBASE_API int AbsDoubleVsDouble(const double* a, const double* b) {
  if (Missing(a, b, "AbsDoubleVsDouble")) return 0;
  uint32_t ka = OfDouble(a).key, kb = OfDouble(b).key;
  return ka == kb ? 0 : (ka > kb ? 1 : -1);
}

DRAWBASE_API int dsign(const double* x) {
  if (!x) return 0;
  uint32_t hi = static_cast<uint32_t>(Bits(*x) >> 32);
  if (hi >> 31) return -1;
  return ((hi >> 20) & 0x7FF) == 0 ? 0 : 1;
}

DRAWBASE_API int DoubleToInt(const double* x, int32_t* result) {
  if (Missing(x, result, "DoubleToInt")) return 1;
  const uint64_t bits = Bits(*x);
  const bool negative = (bits >> 63) != 0;
  int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  if (exponent < 0) {
    *result = 0;
    return 0;
  }
  if (exponent > 31) return negative ? -1 : 1;
  // The significand rounded to its top 32 bits; 0xFFFFF below the last kept bit makes a
  // dropped part of exactly one half round down.
  uint64_t significand = (bits & ((UINT64_C(1) << 52) - 1)) | (UINT64_C(1) << 52);
  uint64_t top = (significand + 0xFFFFF) >> 21;
  if (top >> 32) {
    top >>= 1;
    ++exponent;
  }
  // top holds 1.xxx * 2^31; the integer part is top * 2^(exponent - 31).
  uint64_t magnitude = exponent >= 31 ? top << (exponent - 31) : top >> (31 - exponent);
  // The range is checked after rounding, so that a value just below 2^31 that rounds up to it
  // fails instead of wrapping; exactly -2^31 fits.
  if (!negative && magnitude > 0x7FFFFFFFu) return 1;
  if (negative && magnitude > 0x80000000u) return -1;
  *result = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
  return 0;
}

DRAWBASE_API int Numeric6to8(const unsigned char six[6], double* result) {
  if (Missing(six, result, "Numeric6to8")) return 0;
  if (six[0] == 0) {
    *result = 0.0;
    return 1;
  }
  uint64_t field = 0;  // 40 bits: the fraction in bits 0-38, the sign in bit 39
  for (int i = 5; i >= 1; --i) field = (field << 8) | six[i];
  uint64_t bits = ((field >> 39) << 63) | (static_cast<uint64_t>(six[0] + 894) << 52) |
                  ((field & ((UINT64_C(1) << 39) - 1)) << 13);
  std::memcpy(result, &bits, sizeof bits);
  return 1;
}

DRAWBASE_API int Numeric8to6(const double* x, unsigned char six[6]) {
  if (Missing(x, six, "Numeric8to6")) return 0;
  uint64_t bits = Bits(*x);
  const uint64_t sign = bits >> 63;
  if (((bits >> 52) & 0x7FF) == 0x7FF) return 0;  // infinity or NaN
  // Rounds the 13 dropped fraction bits; a carry runs on into the exponent.
  bits = (bits & ~(UINT64_C(1) << 63)) + 0xFFF;
  int exponent = static_cast<int>(bits >> 52) - 894;
  if (exponent > 255) return 0;
  if (exponent < 0) {
    std::memset(six, 0, 6);
    return 1;
  }
  uint64_t field = (sign << 39) | ((bits >> 13) & ((UINT64_C(1) << 39) - 1));
  six[0] = static_cast<unsigned char>(exponent);
  for (int i = 1; i <= 5; ++i) {
    six[i] = static_cast<unsigned char>(field & 0xFF);
    field >>= 8;
  }
  return 1;
}

}  // extern "C"
