// The bytes of a shape font file, made from its shapes: the image the tests write into a fonts
// folder and the seeds of the shape font fuzz target start from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct FontShape {
  uint16_t number;
  std::string name;
  std::vector<uint8_t> bytes;  // definition bytes, the end code 0 included
};

// The bytes of a shape font file: signature, first/last number, count, index, definitions.
inline std::vector<uint8_t> FontFile(const std::vector<FontShape>& shapes) {
  std::vector<uint8_t> out;
  for (char c : std::string("drawbase shapes 1.0\r\n\x1a")) out.push_back(uint8_t(c));
  auto u16 = [&](uint16_t v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
  };
  uint16_t lo = 0xFFFF, hi = 0;
  for (const FontShape& s : shapes) {
    lo = std::min(lo, s.number);
    hi = std::max(hi, s.number);
  }
  u16(lo);
  u16(hi);
  u16(uint16_t(shapes.size()));
  for (const FontShape& s : shapes) {
    u16(s.number);
    u16(uint16_t(s.name.size() + 1 + s.bytes.size()));
  }
  for (const FontShape& s : shapes) {
    for (char c : s.name) out.push_back(uint8_t(c));
    out.push_back(0);
    for (uint8_t b : s.bytes) out.push_back(b);
  }
  return out;
}

// A small symbol font, 4 units high: BOX a square of side 4 from the origin, TICK a vertical
// stroke of 2 units above the origin, CROSS two strokes through the origin (pen up between).
inline std::vector<FontShape> SymbolFont() {
  return {
      {0, "symbols", {4, 0, 0, 0}},
      {1, "BOX", {0x40, 0x44, 0x48, 0x4C, 0}},
      {2, "TICK", {0x24, 0}},
      {3, "CROSS", {2, 8, 0xFE, 0xFE, 1, 0x42, 2, 8, 0xFC, 0, 1, 0x4E, 0}},
  };
}

// A text font 2 units high with glyphs for 'A' (a tent 2 wide, advancing 3) and '-' (a
// stroke 2 wide at mid height, advancing 3).
inline std::vector<FontShape> TextFont() {
  return {
      {0, "text", {2, 0, 0, 0}},
      {'A', "A", {0x12, 0x1E, 2, 0x10, 0}},
      {'-', "MINUS", {2, 0x14, 1, 0x20, 2, 0x1C, 0x10, 0}},
  };
}
