/*
 * Reads test output back: PNG pixels through cairo into a Picture, SVG and PDF only by their
 * opening and closing text.
 */
#include "common/pictures.h"

#include <cairo.h>

#include "common/files.h"

size_t Picture::CountOther(uint32_t background) const {
  size_t n = 0;
  for (uint32_t p : pixels) n += p != background;
  return n;
}

// cairo returns an error surface rather than null on failure, so the status decides and the
// surface is destroyed either way.
bool ReadPng(const std::string& path, Picture* picture) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    picture->width = cairo_image_surface_get_width(s);
    picture->height = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    picture->pixels.resize(size_t(picture->width) * size_t(picture->height));
    for (int y = 0; y < picture->height; ++y)
      for (int x = 0; x < picture->width; ++x) {
        // Each pixel is a native 32-bit word 0xAARRGGBB at row offset y * stride; swapping red and
        // blue and dropping alpha gives 0x00BBGGRR.
        uint32_t rgb = *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
        picture->pixels[size_t(y) * size_t(picture->width) + size_t(x)] =
            ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
      }
  }
  cairo_surface_destroy(s);
  return ok;
}

bool IsSvgFile(const std::string& path) {
  std::string text = ReadWholeFile(path);
  return text.rfind("<?xml", 0) == 0 && text.find("<svg") != std::string::npos &&
         text.find("</svg>") != std::string::npos;
}

bool IsPdfFile(const std::string& path) {
  std::string text = ReadWholeFile(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.rfind("%PDF-", 0) == 0 && text.size() >= 5 && text.compare(text.size() - 5, 5, "%%EOF") == 0;
}
