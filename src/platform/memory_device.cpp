// The memory device: a pixel buffer that line output is drawn into, one pixel wide, clipped to
// the clip rectangle. Tests and tools read the pixels back.
#include "platform/boundary.h"
#include "platform/device.h"

#include "platform/memory.h"
#include "platform/segment_clip.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace drawbase::platform {
namespace {

// Keeps width × height pixels row by row, at index y * width + x, storing only the low 24 bits of
// each colour.
class MemoryDevice final : public DbDevice {
 public:
  MemoryDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind, std::vector<uint32_t> pixels)
      : DbDevice(width, height, dpi, kind), pixels_(std::move(pixels)) {}

  bool Pixel(int32_t x, int32_t y, uint32_t* colour) const override {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    *colour = pixels_[size_t(y) * size_t(width()) + size_t(x)];
    return true;
  }

 protected:
  void Fill(int32_t colour) override { std::fill(pixels_.begin(), pixels_.end(), uint32_t(colour) & 0x00FFFFFFu); }

  void DrawPolyline(const POINT* points, int32_t count, bool) override {
    RECT c = clip();
    // An empty or inverted clip rectangle draws nothing.
    if (c.left >= c.right || c.top >= c.bottom) return;
    for (int32_t i = 0; i + 1 < count; ++i) Segment(points[i], points[i + 1], c);
  }

 private:
  void Plot(int64_t x, int64_t y) {
    uint32_t& p = pixels_[size_t(y) * size_t(width()) + size_t(x)];
    uint32_t colour = uint32_t(pen().colour) & 0x00FFFFFFu;
    switch (rop2()) {
      case DB_R2_NOTCOPYPEN: p = ~colour & 0x00FFFFFFu; break;
      // Inverts the XOR of pixel and pen: a black pen (0) inverts the pixel, and a pen of 0xFFFFFF
      // leaves it unchanged.
      case DB_R2_NOTXORPEN: p = ~(p ^ colour) & 0x00FFFFFFu; break;
      default: p = colour; break;
    }
  }

  // The segment a -> b without its last point (as line output does), clipped to c first so
  // that far-away points cost nothing.
  void Segment(POINT a, POINT b, const RECT& c) {
    double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    // The box is widened by half a pixel so that points rounding into the clip are kept; pixel
    // c.left covers c.left - 0.5 to c.left + 0.5.
    if (!ClipSegment(x0, y0, dx, dy, c.left - 0.5, c.top - 0.5, c.right - 0.5, c.bottom - 0.5, &t0, &t1)) return;
    int64_t sx = std::llround(x0 + t0 * dx), sy = std::llround(y0 + t0 * dy);
    int64_t ex = std::llround(x0 + t1 * dx), ey = std::llround(y0 + t1 * dy);
    // The end point is dropped only when clipping did not cut the segment; a cut end is an inner
    // point and is drawn.
    bool last_excluded = t1 >= 1;
    // Bresenham's method with one error term for both axes, where ddy is negative. From (0,0) to
    // (3,1) it plots (0,0), (1,0) and (2,1), and stops before (3,1).
    int64_t ddx = std::llabs(ex - sx), ddy = -std::llabs(ey - sy);
    int64_t stepx = sx < ex ? 1 : -1, stepy = sy < ey ? 1 : -1;
    int64_t err = ddx + ddy;
    for (;;) {
      bool at_end = sx == ex && sy == ey;
      if (at_end && last_excluded) break;
      // Rounding can put a point just outside the clip, so each point is checked before Plot
      // indexes the buffer.
      if (sx >= c.left && sx < c.right && sy >= c.top && sy < c.bottom) Plot(sx, sy);
      if (at_end) break;
      int64_t e2 = 2 * err;
      if (e2 >= ddy) err += ddy, sx += stepx;
      if (e2 <= ddx) err += ddx, sy += stepy;
    }
  }

  std::vector<uint32_t> pixels_;
};

}  // namespace

DbDevice* NewMemoryDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind) {
  return Guarded<DbDevice*>(nullptr, [&] {
    // Every pixel starts as 0x00FFFFFF.
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0x00FFFFFFu);
    return new MemoryDevice(width, height, dpi, kind, std::move(pixels));
  });
}

}  // namespace drawbase::platform
