// Reading pictures back in tests: PNG through cairo, SVG and PDF by their headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00BBGGRR, row by row
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // Pixels that differ from `background`.
  size_t CountOther(uint32_t background) const;
};

// Reads a PNG file with cairo; false when cairo cannot read it as a PNG.
bool ReadPng(const std::string& path, Picture* picture);
// True when the file holds an SVG document (an XML text with an <svg element) or a PDF
// document ("%PDF-" header and "%%EOF" at its end).
bool IsSvgFile(const std::string& path);
bool IsPdfFile(const std::string& path);
