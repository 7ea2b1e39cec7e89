// Text conversion and comparison. Narrow text is UTF-8, wide text is UTF-16 (char16_t).
// Case-insensitive comparison uses full Unicode case folding, so that names in any script
// compare the way users expect ("Ärger" equals "ärger").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drawbase::platform {

// Length of a null-terminated wide text; 0 for null.
std::size_t WideLength(const char16_t* text);

// Conversions; malformed input is replaced by U+FFFD rather than rejected.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Allocation-free forms of the conversions, for code that writes into blocks of its own. The
// Length functions give the converted length in code units (without terminator). Encode
// writes at most `capacity` - 1 units, never splits a character, always terminates when
// `capacity` > 0, and returns the units written.
std::size_t Utf16LengthOfUtf8(std::string_view text);
std::size_t Utf8LengthOfUtf16(std::u16string_view text);
std::size_t EncodeUtf16(std::string_view text, char16_t* out, std::size_t capacity);
std::size_t EncodeUtf8(std::u16string_view text, char* out, std::size_t capacity);

// Case folding (Unicode simple+full default folding) of a text.
std::string FoldCase(std::string_view text);
std::u16string FoldCase(std::u16string_view text);

// Three-way case-insensitive comparison (<0, 0, >0) in code point order of the folded texts.
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// Case-insensitive hash: equal under CompareNoCase implies equal hashes. ASCII text is
// hashed without allocation.
uint64_t HashNoCase(std::string_view text);
uint64_t HashNoCase(std::u16string_view text);
// Case-sensitive hash of the bytes.
uint64_t HashBytes(const void* data, std::size_t size);

// The largest prefix of `text` of at most `max_bytes` bytes that does not split a UTF-8
// character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t max_bytes);

}  // namespace drawbase::platform
