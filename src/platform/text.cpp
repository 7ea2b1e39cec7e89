/*
 * Converts between UTF-8 and UTF-16 with ICU's code point macros, folds case, and compares and
 * hashes text without regard to case. Measuring and encoding share one walk per direction with the
 * same U+FFFD replacement, so the allocating conversions size a string first and then fill it
 * exactly. Folding, comparison and hashing take a byte-wise path for pure ASCII and otherwise work
 * through ICU in UTF-16.
 */
#include "platform/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace drawbase::platform {

std::size_t WideLength(const char16_t* text) {
  if (!text) return 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  return n;
}

namespace {
// Walks `text` one code point at a time; malformed input yields U+FFFD.
template <class F>
void ForEachUtf8(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT advances i past one sequence and gives a negative c when the sequence is malformed;
    // a callback returning false ends the walk, which is how the encoders stop when the buffer is
    // full.
    U8_NEXT(s, i, length, c);
    if (!f(c < 0 ? UChar32(0xFFFD) : c)) return;
  }
}

template <class F>
void ForEachUtf16(std::u16string_view text, F&& f) {
  const auto* s = reinterpret_cast<const UChar*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U16_NEXT(s, i, length, c);
    // U16_NEXT returns an unpaired surrogate as itself, so it is this test that replaces it with
    // U+FFFD.
    if (!f(U_IS_SURROGATE(c) ? UChar32(0xFFFD) : c)) return;
  }
}
}  // namespace

std::size_t Utf16LengthOfUtf8(std::string_view text) {
  std::size_t n = 0;
  ForEachUtf8(text, [&](UChar32 c) { return n += U16_LENGTH(c), true; });
  return n;
}

std::size_t Utf8LengthOfUtf16(std::u16string_view text) {
  std::size_t n = 0;
  ForEachUtf16(text, [&](UChar32 c) { return n += U8_LENGTH(c), true; });
  return n;
}

std::size_t EncodeUtf16(std::string_view text, char16_t* out, std::size_t capacity) {
  if (!out || capacity == 0) return 0;
  std::size_t n = 0;
  ForEachUtf8(text, [&](UChar32 c) {
    std::size_t units = U16_LENGTH(c);
    // One unit stays free for the terminator, and a character that does not fit ends the walk
    // whole: capacity 3 with 'a' then a code point above U+FFFF gives n 1 and 1 + 2 > 2, so only
    // 'a' is written and 1 is returned.
    if (n + units > capacity - 1) return false;
    if (units == 1) {
      out[n++] = static_cast<char16_t>(c);
    } else {
      out[n++] = static_cast<char16_t>(U16_LEAD(c));
      out[n++] = static_cast<char16_t>(U16_TRAIL(c));
    }
    return true;
  });
  out[n] = u'\0';
  return n;
}

std::size_t EncodeUtf8(std::u16string_view text, char* out, std::size_t capacity) {
  if (!out || capacity == 0) return 0;
  std::size_t n = 0;
  ForEachUtf16(text, [&](UChar32 c) {
    std::size_t units = U8_LENGTH(c);
    if (n + units > capacity - 1) return false;
    uint8_t buf[4];
    int32_t k = 0;
    UBool err = false;
    U8_APPEND(buf, k, 4, c, err);
    (void)err;
    for (int32_t j = 0; j < k; ++j) out[n++] = static_cast<char>(buf[j]);
    return true;
  });
  out[n] = '\0';
  return n;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  // The length pass and EncodeUtf16 see the same code points, so the string fills exactly; the
  // extra unit of capacity is the string's own terminator slot.
  std::u16string out(Utf16LengthOfUtf8(text), u'\0');
  EncodeUtf16(text, out.data(), out.size() + 1);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out(Utf8LengthOfUtf16(text), '\0');
  EncodeUtf8(text, out.data(), out.size() + 1);
  return out;
}

namespace {
bool IsAscii(std::string_view t) {
  for (unsigned char c : t)
    if (c >= 0x80) return false;
  return true;
}
bool IsAscii(std::u16string_view t) {
  for (char16_t c : t)
    if (c >= 0x80) return false;
  return true;
}
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
}  // namespace

std::u16string FoldCase(std::u16string_view text) {
  if (IsAscii(text)) {
    std::u16string out(text);
    for (char16_t& c : out)
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return out;
  }
  // Full folding can turn one unit into several (ß folds to ss), so the buffer allows three units
  // per input unit plus one; on an ICU failure the text comes back unfolded.
  std::u16string out(text.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                            reinterpret_cast<const UChar*>(text.data()),
                            static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return std::u16string(text);
  out.resize(n);
  return out;
}

std::string FoldCase(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
  }
  return Utf16ToUtf8(FoldCase(Utf8ToUtf16(text)));
}

int CompareNoCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
      unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
      if (ca != cb) return ca < cb ? -1 : 1;
    }
    // When the texts are equal up to the shorter length, the shorter sorts first: 'ab' against
    // 'ABC' gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  }
  return CompareNoCase(std::u16string_view(Utf8ToUtf16(a)), std::u16string_view(Utf8ToUtf16(b)));
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  // Code point order keeps supplementary characters after U+E000 to U+FFFF, the order of UTF-8
  // bytes; on a failure the result falls back to a case-sensitive comparison of units.
  int r = u_strCaseCompare(reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                           reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()),
                           U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
  if (U_FAILURE(status)) return a.compare(b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
inline uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}
}  // namespace

uint64_t HashBytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = kFnvOffset;
  // FNV-1a over the bytes, then Mix spreads the high bits into the low ones.
  for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return Mix(h);
}

uint64_t HashNoCase(std::string_view text) {
  if (IsAscii(text)) {
    uint64_t h = kFnvOffset;
    // This is the same loop as HashBytes over lowercased bytes, so ASCII text hashes as HashBytes
    // of its lowercase copy would, without building that copy.
    for (char c : text) h = (h ^ static_cast<unsigned char>(AsciiLower(c))) * kFnvPrime;
    return Mix(h);
  }
  std::string folded = FoldCase(text);
  return HashBytes(folded.data(), folded.size());
}

uint64_t HashNoCase(std::u16string_view text) {
  // Hash the UTF-8 form of the folded text so that narrow and wide forms of one name agree.
  if (IsAscii(text)) {
    uint64_t h = kFnvOffset;
    // Every unit is below 0x80 here, so char(c) is the byte the narrow overload hashes, and both
    // forms of an ASCII name agree.
    for (char16_t c : text) h = (h ^ static_cast<unsigned char>(AsciiLower(char(c)))) * kFnvPrime;
    return Mix(h);
  }
  std::string folded = Utf16ToUtf8(FoldCase(text));
  return HashBytes(folded.data(), folded.size());
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  std::size_t n = max_bytes;
  // Step back over continuation bytes to the start of the character that would be cut.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // For 'aé' (61 C3 A9) and max_bytes 2, text[2] is the continuation byte A9, so n steps back to 1
  // and only 'a' is kept.
  return n;
}

}  // namespace drawbase::platform
