// The number core shared by every formatter and parser of units text: locale-free digits,
// the decimal separator as UTF-8 bytes, and a bounded text builder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace drawbase::units {

// A decimal separator as the UTF-8 bytes of one character.
struct Separator {
  char bytes[8] = {'.'};
  uint8_t size = 1;
  std::string_view view() const { return {bytes, size}; }
  bool IsDot() const { return size == 1 && bytes[0] == '.'; }
  // True when `p` starts with the separator.
  bool At(const char* p) const {
    for (uint8_t i = 0; i < size; ++i)
      if (p[i] != bytes[i]) return false;  // stops at the terminator: bytes are never 0
    return true;
  }
};

// The separator for a character code; 0 means the user's locale separator ('.' when none).
Separator ResolveSeparator(uint16_t code);

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Fixed-capacity text used to build a result before it is cut into the caller's buffer.
class TextBuilder {
 public:
  TextBuilder() { data_[0] = 0; }
  static constexpr std::size_t kCapacity = 1024;
  void Append(std::string_view s) {
    std::size_t n = s.size() < kCapacity - 1 - size_ ? s.size() : kCapacity - 1 - size_;
    std::memcpy(data_ + size_, s.data(), n);
    size_ += n;
    data_[size_] = 0;
  }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void Prepend(std::string_view s);
  void Clear() { size_ = 0; data_[0] = 0; }
  std::string_view view() const { return {data_, size_}; }
  const char* c_str() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[kCapacity];  // filled up to size_ and terminated
  std::size_t size_ = 0;
};

// Copies `text` into `buf` cut to `len` - 1 bytes at a character boundary, terminated.
// Returns the bytes written. Nothing happens for a null buffer or `len` 0.
std::size_t CopyOut(std::string_view text, char* buf, std::size_t len);

// True when the text holds a digit other than '0'.
bool HasNonZeroDigit(std::string_view text);

// Formats |value| the way DoubleToString does, without sign, into `out` (at least
// DB_NUMBER_TEXT_MAX bytes); returns the length and sets `*negative` to the sign of a value
// that does not print as zero. Non-finite values give an empty text. With `positional` a
// value of at most 1e12 keeps the point in place ("0.0000004") instead of switching to the
// exponent form for small or long numbers.
std::size_t FormatNumber(const Separator& sep, double value, int precision, bool scientific,
                         bool stripZeros, bool* negative, char* out, bool positional = false);

// Rounds half away from zero.
double RoundHalfAway(double v);

enum class NumberStatus { kOk, kNone, kRange };

struct NumberScan {
  NumberStatus status = NumberStatus::kNone;
  double value = 0;
  const char* end = nullptr;  // behind the number (the start when none was read)
};

// Reads a number at `p` (no white space skipped): optional sign, digits with an optional
// separator and fraction, optional exponent (only when digits follow it). At least one digit
// is needed. With `allowExponent` false the exponent is not part of the number.
NumberScan ScanNumber(const Separator& sep, const char* p, bool allowSign = true,
                      bool allowExponent = true);

// Reads the unsigned run of digits at `p` as an exact integer. Fails (kRange) when it reaches
// 2^53, kNone when there is no digit.
NumberScan ScanInteger(const char* p);

}  // namespace drawbase::units
