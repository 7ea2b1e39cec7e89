// Value conversion of the property system: numbers move between the integer, real and boolean
// VARIANT types when they fit the target, texts move between the text types, and the
// "undefined" markers are carried into narrower targets (HUGE_VAL becomes 0x80000000 in 32 bits
// and 0x8000 in 16 bits; 0x80000000 becomes 0x8000). A value that does not fit fails the
// conversion and leaves the target as it was.
#include "graphics/property_internal.h"

#include "platform/boundary.h"
#include "platform/text.h"

#include <drawbase/property.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

namespace {

// A number read from a VARIANT: integers exactly, reals as doubles.
struct Number {
  // Set for VT_R4 and VT_R8 sources; the value is then only in d, and width stays 0.
  bool real = false;
  // Set only for VT_UI8, whose values above INT64_MAX do not fit i; the value is then only in u.
  bool is_unsigned = false;
  int64_t i = 0;
  uint64_t u = 0;
  double d = 0;
  int width = 0;  // bits of the source integer type
};

// Fills a default-constructed Number, and fields of other branches are not reset, so each call
// needs a fresh one. Any non-numeric type, such as a text or an empty value, returns false, which
// fails ConvertVariant's numeric path.
bool ReadNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_I1: n->i = v.cVal, n->width = 8; return true;
    case VT_UI1: n->i = v.bVal, n->width = 8; return true;
    case VT_I2: n->i = v.iVal, n->width = 16; return true;
    case VT_UI2: n->i = v.uiVal, n->width = 16; return true;
    case VT_I4: case VT_INT: case VT_ERROR: n->i = v.lVal, n->width = 32; return true;
    // Unsigned 32-bit values go into the signed i unchanged, so 0xFFFFFFFF reads as 4294967295,
    // not -1; ToInteger's width-32 rules decide what happens to the bits.
    case VT_UI4: case VT_UINT: n->i = v.ulVal, n->width = 32; return true;
    case VT_I8: n->i = v.llVal, n->width = 64; return true;
    case VT_UI8:
      n->is_unsigned = true, n->u = v.ullVal, n->width = 64;
      return true;
    // Any nonzero VARIANT_BOOL reads as 1, so VARIANT_TRUE converts to 1 in an integer target.
    case VT_BOOL: n->i = v.boolVal ? 1 : 0, n->width = 16; return true;
    case VT_R4: n->real = true, n->d = v.fltVal; return true;
    case VT_R8: n->real = true, n->d = v.dblVal; return true;
    default: return false;
  }
}

// Types that ConvertVariant copies as a bare struct, since the value sits inside the VARIANT.
// VT_ERROR is readable by ReadNumber but is not listed, so it takes the general copy path.
bool FixedNumber(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I8: case VT_UI8: case VT_R4: case VT_R8: case VT_BOOL:
      return true;
    default:
      return false;
  }
}

bool IsText(VARTYPE vt) { return vt == VT_BSTR || vt == VT_LPWSTR || vt == VT_LPSTR; }

// An integer target's range and its undefined marker (0: none).
struct Range {
  int64_t lo;
  int64_t hi;
  int64_t marker;
};

// Returns false for real, boolean, VT_UI8 and non-numeric targets; ConvertNumber handles the first
// three itself before reaching ToInteger.
bool IntegerRange(VARTYPE to, Range* r) {
  switch (to) {
    case VT_I1: *r = {INT8_MIN, INT8_MAX, 0}; return true;
    case VT_UI1: *r = {0, UINT8_MAX, 0}; return true;
    case VT_I2: *r = {INT16_MIN, INT16_MAX, INT16_MIN}; return true;
    case VT_UI2: *r = {0, UINT16_MAX, 0x8000}; return true;
    case VT_I4: case VT_INT: *r = {INT32_MIN, INT32_MAX, INT32_MIN}; return true;
    case VT_UI4: case VT_UINT: *r = {0, UINT32_MAX, 0x80000000LL}; return true;
    case VT_I8: *r = {INT64_MIN, INT64_MAX, 0}; return true;
    default: return false;
  }
}

// Zeroing the whole 8-byte value first leaves the bytes above a narrow member at zero. The casts
// truncate, so value must already be in the target's range, which ToInteger checks.
void StoreInteger(VARTYPE to, int64_t value, VARIANT* out) {
  out->llVal = 0;
  switch (to) {
    case VT_I1: out->cVal = int8_t(value); break;
    case VT_UI1: out->bVal = uint8_t(value); break;
    case VT_I2: out->iVal = int16_t(value); break;
    case VT_UI2: out->uiVal = uint16_t(value); break;
    case VT_I4: case VT_INT: out->lVal = int32_t(value); break;
    case VT_UI4: case VT_UINT: out->ulVal = uint32_t(value); break;
    default: out->llVal = value; break;
  }
  out->vt = to;
}

// The integer a number gives in `to`, when it fits.
bool ToInteger(const Number& n, VARTYPE to, int64_t* result) {
  Range r;
  if (!IntegerRange(to, &r)) return false;
  // These 32-bit and 16-bit targets take the undefined markers and bit-keeping below; VT_I1,
  // VT_UI1 and VT_I8 get plain range checks only.
  const bool narrow32 = to == VT_I4 || to == VT_INT || to == VT_UI4 || to == VT_UINT;
  const bool narrow16 = to == VT_I2 || to == VT_UI2;
  if (n.real) {
    if (std::isnan(n.d)) return false;
    // Only positive infinity counts as undefined: it gives 2147483648 in VT_UI4 and INT32_MIN in
    // VT_I4 (same bits), 32768 in VT_UI2 and -32768 in VT_I2. Negative infinity, or HUGE_VAL into
    // VT_I1 or VT_I8, fails the range checks below.
    if (n.d == HUGE_VAL && (narrow32 || narrow16)) {
      *result = narrow32 ? int64_t(0x80000000LL) : int64_t(0x8000);
      if (to == VT_I4 || to == VT_INT) *result = INT32_MIN;
      if (to == VT_I2) *result = INT16_MIN;
      return true;
    }
    if (narrow32) {
      // A double fits a 32-bit target when its magnitude is below 2147483647; an unsigned
      // target also takes doubles up to 4294967295, and a negative double keeps its 32-bit
      // two's complement form, as a negative 32-bit integer does.
      const bool is_unsigned = to == VT_UI4 || to == VT_UINT;
      double limit = is_unsigned ? 4294967295.0 : 2147483647.0;
      // Example: 3000000000.0 passes for VT_UI4 but fails for VT_I4; 2147483647.0 itself fails for
      // a signed target, and -2147483647.0 or below fails for both.
      if (!(n.d < limit || (is_unsigned && n.d == limit)) || !(n.d > -2147483647.0)) return false;
      int64_t v = std::llround(n.d);
      // Example: -5.5 into VT_UI4 rounds away from zero to -6 and is stored as 4294967290
      // (0xFFFFFFFA).
      if (is_unsigned && v < 0) v = int64_t(uint32_t(int32_t(v)));
      *result = v;
      return true;
    }
    // Halves round away from zero: 127.4 fits VT_I1 as 127, while 127.5 becomes 128 and fails.
    double rounded = std::round(n.d);
    if (to == VT_I8) {
      // double(INT64_MAX) rounds up to 2^63, so the upper bound is a strict comparison with 2^63
      // to keep the cast below in range.
      if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
    } else if (rounded < double(r.lo) || rounded > double(r.hi)) {
      return false;
    }
    *result = int64_t(rounded);
    return true;
  }
  if (n.is_unsigned) {
    // A VT_UI8 source gets neither the marker nor the bit-keeping rules, only this check:
    // 4294967295 fits VT_UI4, while 2147483648 fails VT_I4.
    if (n.u > uint64_t(r.hi)) return false;
    *result = int64_t(n.u);
    return true;
  }
  int64_t v = n.i;
  // The 32-bit undefined marker becomes the 16-bit one.
  if (narrow16 && n.width == 32 && (v == INT32_MIN || v == 0x80000000LL)) {
    *result = to == VT_I2 ? INT16_MIN : 0x8000;
    return true;
  }
  // Between the signed and unsigned 32-bit types the bits are kept: colours and entry IDs
  // carry negative special values in both.
  if (narrow32 && n.width == 32) {
    *result = (to == VT_UI4 || to == VT_UINT) ? int64_t(uint32_t(int32_t(v))) : int64_t(int32_t(uint32_t(v)));
    return true;
  }
  // Sources that are not 32 bits wide land here: VT_I2 -1 fails VT_UI4, although VT_I4 -1 keeps
  // its bits as 4294967295, and VT_I2 -1 fails VT_UI2 because no bits are kept at 16.
  if (v < r.lo || v > r.hi) return false;
  *result = v;
  return true;
}

// Real, boolean and VT_UI8 targets are built here because IntegerRange has no row for them; all
// other targets go through ToInteger and StoreInteger. Each branch checks before it writes, so out
// is untouched on failure.
bool ConvertNumber(const Number& n, VARTYPE to, VARIANT* out) {
  switch (to) {
    case VT_R8: {
      double d = n.real ? n.d : n.is_unsigned ? double(n.u) : double(n.i);
      out->llVal = 0;
      out->dblVal = d;
      out->vt = VT_R8;
      return true;
    }
    case VT_R4: {
      double d = n.real ? n.d : n.is_unsigned ? double(n.u) : double(n.i);
      // Only finite values beyond the float range fail, for example 1e39; NaN and infinities pass,
      // so HUGE_VAL stays infinite in a VT_R4.
      if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
      out->llVal = 0;
      out->fltVal = float(d);
      out->vt = VT_R4;
      return true;
    }
    case VT_BOOL: {
      // Any nonzero value is true, so 0.5 and -3 both give VARIANT_TRUE.
      bool on = n.real ? n.d != 0 : n.is_unsigned ? n.u != 0 : n.i != 0;
      if (n.real && std::isnan(n.d)) return false;
      out->llVal = 0;
      out->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
      out->vt = VT_BOOL;
      return true;
    }
    case VT_UI8: {
      uint64_t u;
      if (n.real) {
        // Negative reals and NaN fail, -0.0 passes as 0, and the bound excludes 2^64 so the cast
        // stays in range.
        if (!(n.d >= 0 && n.d < 18446744073709551616.0)) return false;
        u = uint64_t(std::round(n.d));
      } else if (n.is_unsigned) {
        u = n.u;
      } else {
        // Negative signed sources fail rather than wrap.
        if (n.i < 0) return false;
        u = uint64_t(n.i);
      }
      out->ullVal = u;
      out->vt = VT_UI8;
      return true;
    }
    default: {
      int64_t v;
      if (!ToInteger(n, to, &v)) return false;
      StoreInteger(to, v, out);
      return true;
    }
  }
}

// The text of a text VARIANT as UTF-16.
std::u16string TextOf(const VARIANT& v) {
  // A BSTR is taken with the length DbSysStringLen reports, while the pointer types are read up to
  // their first null character; a null pointer gives empty text.
  if (v.vt == VT_BSTR) return std::u16string(reinterpret_cast<const char16_t*>(v.bstrVal), DbSysStringLen(v.bstrVal));
  if (v.vt == VT_LPWSTR) return v.pwszVal ? std::u16string(reinterpret_cast<const char16_t*>(v.pwszVal)) : u"";
  // Callers test IsText first, so only VT_LPSTR reaches here; its UTF-8 bytes are widened to
  // UTF-16.
  return platform::Utf8ToUtf16(v.pszVal ? v.pszVal : "");
}

}  // namespace

bool ConvertVariant(const VARIANT& given, VARTYPE to, VARIANT* out) {
  // Plain numbers of the same type, the common case, are copied as they are.
  if ((given.vt == to || to == VT_VARIANT) && FixedNumber(given.vt)) {
    // The copy is taken before out is cleared, so given and out may be the same VARIANT.
    VARIANT copy = given;
    DbVariantClear(out);
    *out = copy;
    return true;
  }
  VARIANT in;
  DbVariantInit(&in);
  // A failing copy returns before out is touched.
  if (DbVariantCopyInd(&in, &given) != 0) return false;
  // Releases in on every return below, including the failures.
  struct Clear {
    VARIANT* v;
    ~Clear() { DbVariantClear(v); }
  } clear{&in};
  VARIANT result;
  DbVariantInit(&result);
  bool ok = false;
  // Same-type sources that are not fixed numbers, such as texts, and every VT_VARIANT target get a
  // full copy.
  if (to == VT_VARIANT || to == in.vt) {
    ok = DbVariantCopy(&result, &in) == 0;
  } else if (to == VT_BSTR) {
    if (IsText(in.vt)) {
      std::u16string text = TextOf(in);
      result.bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
      result.vt = VT_BSTR;
      ok = result.bstrVal != nullptr;
    }
  } else {
    Number n;
    ok = ReadNumber(in, &n) && ConvertNumber(n, to, &result);
  }
  if (!ok) {
    // Releases anything DbVariantCopy may have put into result.
    DbVariantClear(&result);
    return false;
  }
  // given has already been copied into in, so out may be given itself when it is cleared here.
  DbVariantClear(out);
  *out = result;
  return true;
}

// out is initialised first, so every failure leaves an empty VARIANT that callers can clear. A
// null in is accepted only for VT_EMPTY and VT_NULL.
bool VariantFromData(VARTYPE type, const void* in, VARIANT* out) {
  DbVariantInit(out);
  if (!in && type != VT_EMPTY && type != VT_NULL) return false;
  if (type == VT_VARIANT) return DbVariantCopyInd(out, static_cast<const VARIANT*>(in)) == 0;
  if (type & (VT_ARRAY | VT_BYREF)) return false;
  switch (type) {
    case VT_EMPTY: case VT_NULL: out->vt = type; return true;
    case VT_I1: out->cVal = *static_cast<const int8_t*>(in); break;
    case VT_UI1: out->bVal = *static_cast<const uint8_t*>(in); break;
    case VT_I2: out->iVal = *static_cast<const int16_t*>(in); break;
    case VT_UI2: out->uiVal = *static_cast<const uint16_t*>(in); break;
    // The VARIANT_BOOL is copied raw, not reduced to VARIANT_TRUE or VARIANT_FALSE.
    case VT_BOOL: out->boolVal = *static_cast<const VARIANT_BOOL*>(in); break;
    case VT_I4: case VT_INT: case VT_ERROR: out->lVal = *static_cast<const int32_t*>(in); break;
    case VT_UI4: case VT_UINT: out->ulVal = *static_cast<const uint32_t*>(in); break;
    case VT_I8: out->llVal = *static_cast<const int64_t*>(in); break;
    case VT_UI8: out->ullVal = *static_cast<const uint64_t*>(in); break;
    case VT_R4: out->fltVal = *static_cast<const float*>(in); break;
    case VT_R8: out->dblVal = *static_cast<const double*>(in); break;
    case VT_BSTR: {
      // in is read as UTF-16 up to its first null character.
      std::u16string text(reinterpret_cast<const char16_t*>(in));
      out->bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
      if (!out->bstrVal) return false;
      break;
    }
    // Both pointer text types come out as VT_BSTR and return directly, skipping the shared vt
    // assignment below that would record their own type.
    case VT_LPSTR: {
      std::u16string text = platform::Utf8ToUtf16(static_cast<const char*>(in));
      out->bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
      if (!out->bstrVal) return false;
      out->vt = VT_BSTR;
      return true;
    }
    case VT_LPWSTR: {
      std::u16string text(reinterpret_cast<const char16_t*>(in));
      out->bstrVal = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(text.data()), uint32_t(text.size()));
      if (!out->bstrVal) return false;
      out->vt = VT_BSTR;
      return true;
    }
    default: return false;
  }
  out->vt = type;
  return true;
}

std::string NarrowText(const VARIANT& v) {
  if (!IsText(v.vt)) return std::string();
  return platform::Utf16ToUtf8(TextOf(v));
}

// out is cleared only after the allocation succeeds, so a failure leaves it as it was.
bool TextVariant(const std::string& text, VARIANT* out) {
  std::u16string wide = platform::Utf8ToUtf16(text);
  BSTR b = DbSysAllocStringLen(reinterpret_cast<const WCHAR*>(wide.data()), uint32_t(wide.size()));
  if (!b) return false;
  DbVariantClear(out);
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return true;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

// Either null pointer gives 0; otherwise the result is 1 when ConvertVariant succeeds and 0 when
// it fails.
DRAWBASE_API int GraphicGetPropertyConvertType(const VARIANT* variant, VARTYPE type, VARIANT* out) {
  if (!variant || !out) return 0;
  return Guarded<int>(0, [&] { return ConvertVariant(*variant, type, out) ? 1 : 0; });
}

// Converts data of VARTYPE type into the type variant already holds. Example: a variant holding
// VT_I2 given a VT_R8 of 3.7 becomes VT_I2 4; a text given to it fails and leaves it unchanged.
DRAWBASE_API int GraphicSetPropertyConvertType(VARTYPE type, const void* in, VARIANT* variant) {
  if (!variant) return 0;
  return Guarded<int>(0, [&]() -> int {
    VARIANT source;
    if (!VariantFromData(type, in, &source)) {
      // source is initialised inside VariantFromData, so clearing it here is defined even when
      // that call fails.
      DbVariantClear(&source);
      return 0;
    }
    // An empty variant has no type to keep, so it takes a copy of the source in the source's own
    // type.
    VARTYPE to = variant->vt == VT_EMPTY ? VARTYPE(VT_VARIANT) : variant->vt;
    bool ok = ConvertVariant(source, to, variant);
    DbVariantClear(&source);
    return ok ? 1 : 0;
  });
}
