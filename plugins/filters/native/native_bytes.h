// Little-endian byte writing and bounds-checked reading for the native format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace native {

class Out {
 public:
  void U8(uint8_t v) { bytes_.push_back(char(v)); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void U64(uint64_t v) { Raw(&v, 8); }
  void F64(double v) { Raw(&v, 8); }
  void Text(std::string_view t) {
    U32(uint32_t(t.size()));
    bytes_.append(t.data(), t.size());
  }
  void Raw(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
  std::string& bytes() { return bytes_; }
  void Reserve(std::size_t n) { bytes_.reserve(n); }

 private:
  std::string bytes_;
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the native format is written little-endian");

// Reads a payload; any read past the end marks the reader failed and yields zeros, so a
// caller checks ok() once after a record instead of after every field.
class In {
 public:
  explicit In(std::string_view bytes) : bytes_(bytes) {}
  uint8_t U8() { uint8_t v = 0; Raw(&v, 1); return v; }
  uint16_t U16() { uint16_t v = 0; Raw(&v, 2); return v; }
  uint32_t U32() { uint32_t v = 0; Raw(&v, 4); return v; }
  int32_t I32() { int32_t v = 0; Raw(&v, 4); return v; }
  uint64_t U64() { uint64_t v = 0; Raw(&v, 8); return v; }
  double F64() { double v = 0; Raw(&v, 8); return v; }
  std::string_view Text() {
    uint32_t n = U32();
    if (!ok_ || n > left()) return Fail();
    std::string_view t = bytes_.substr(pos_, n);
    pos_ += n;
    return t;
  }
  // A count of items that each take at least `min_size` bytes: never more than could fit.
  uint32_t Count(std::size_t min_size) {
    uint32_t n = U32();
    if (ok_ && min_size && n > left() / min_size) {
      ok_ = false;
      return 0;
    }
    return ok_ ? n : 0;
  }
  void Raw(void* out, std::size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
  }
  std::size_t left() const { return bytes_.size() - pos_; }
  bool ok() const { return ok_; }
  bool done() const { return ok_ && pos_ == bytes_.size(); }

 private:
  std::string_view Fail() {
    ok_ = false;
    return {};
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace native
