/*
 * Makes random identifiers with libuuid and converts identifiers to and from the braced upper-case
 * text form. Generation and parsing both go through FromBytes: bytes 0–3, 4–5 and 6–7 become
 * Data1, Data2 and Data3 most significant first, and the last eight are copied unchanged.
 */
#include "platform/guid.h"

#include <uuid/uuid.h>

#include <cstdio>

namespace drawbase::platform {

namespace {
// uuid_t holds the identifier in network byte order; the first three fields of DbGuid are
// numbers, so they are read big-endian.
DbGuid FromBytes(const unsigned char* b) {
  DbGuid g{};
  g.Data1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  g.Data2 = uint16_t(b[4] << 8 | b[5]);
  g.Data3 = uint16_t(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

DbGuid NewGuid() {
  uuid_t id;
  uuid_generate_random(id);
  return FromBytes(id);
}

std::string GuidToString(const DbGuid& g) {
  // 38 characters plus the terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(std::string_view text, DbGuid* guid) {
  if (!guid) return false;
  // Braces are stripped only when both are present; a single brace leaves 37 characters and fails
  // the length check.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  unsigned char bytes[16];
  int n = 0;
  for (std::size_t i = 0; i < text.size();) {
    // Dashes sit at offsets 8, 13, 18 and 23; the other 32 characters are read as hex pairs, so n
    // ends at exactly 16.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For example, "4F" gives hi 4 and lo 15, which is byte 0x4F.
    bytes[n++] = static_cast<unsigned char>(hi << 4 | lo);
    i += 2;
  }
  *guid = FromBytes(bytes);
  return true;
}

}  // namespace drawbase::platform
