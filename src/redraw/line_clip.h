// The clip of ViewportLineTo: outcodes of points against the viewport's window widened by a
// margin, and the parameters of the visible part of a segment between two outcodes. Inline,
// because every segment of every graphic goes through them.
#pragma once

#include <cstdint>

namespace drawbase::redraw {

// Outcode bits.
inline constexpr uint8_t kOutLeft = 0x1;    // x below the minimum
inline constexpr uint8_t kOutRight = 0x2;   // x above the maximum
inline constexpr uint8_t kOutTop = 0x4;     // y above the maximum
inline constexpr uint8_t kOutBottom = 0x8;  // y below the minimum
inline constexpr uint8_t kOutSides = 0x0F;
inline constexpr uint8_t kClipOff = 0x40;     // clipping switched off: segments are drawn whole
inline constexpr uint8_t kUnlimited = 0x80;   // the last point starts a line running to infinity

// The window: minimum and maximum x and y (the viewport's extents box order).
struct Window {
  double xmin, xmax, ymin, ymax;
};

// Where (x, y) lies relative to the window widened by `margin`. A coordinate that is not a
// number lies nowhere inside: it gets both bits of its axis, so that every segment touching it
// counts as outside on that axis and is never drawn.
inline uint8_t Outcode(const Window& w, double margin, double x, double y) {
  // Branch-free: the comparisons become bits. A coordinate that is not a number fails both of
  // its comparisons and gets both bits of its axis from the self-comparison.
  bool left = x < w.xmin - margin, right = x > w.xmax + margin, nx = x != x;
  bool below = y < w.ymin - margin, above = y > w.ymax + margin, ny = y != y;
  return uint8_t(unsigned(left | nx) * kOutLeft | unsigned(right | nx) * kOutRight |
                 unsigned(below | ny) * kOutBottom | unsigned(above | ny) * kOutTop);
}

// The visible part [t0, t1] of the segment p + t * d (t in [0, 1]) from a point of outcode
// `from` to one of outcode `to` (neither beyond the same edge), against the window widened by
// `margin`. t1 <= t0 means nothing is visible.
inline void ClipParameters(const Window& w, double margin, uint8_t from, uint8_t to, double px, double py,
                           double dx, double dy, double* t0, double* t1) {
  double a = 0, b = 1;
  uint8_t changed = from ^ to;
  if (changed & (kOutLeft | kOutRight)) {
    if (from & kOutLeft)
      a = (w.xmin - margin - px) / dx;
    else if (from & kOutRight)
      a = (w.xmax + margin - px) / dx;
    if (to & kOutLeft)
      b = (w.xmin - margin - px) / dx;
    else if (to & kOutRight)
      b = (w.xmax + margin - px) / dx;
    if (a < 0) a = 0;
    if (b > 1) b = 1;
  }
  if (changed & (kOutBottom | kOutTop)) {
    double ya = 0, yb = 1;
    if (from & kOutBottom)
      ya = (w.ymin - margin - py) / dy;
    else if (from & kOutTop)
      ya = (w.ymax + margin - py) / dy;
    if (to & kOutBottom)
      yb = (w.ymin - margin - py) / dy;
    else if (to & kOutTop)
      yb = (w.ymax + margin - py) / dy;
    if (ya > a) a = ya;
    if (yb < b) b = yb;
  }
  *t0 = a;
  *t1 = b;
}

}  // namespace drawbase::redraw
