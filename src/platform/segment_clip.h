// Cutting a segment to a rectangle in doubles (the parametric clip): shared by the devices,
// which cut far-away points before they draw, and the redraw, which cuts device coordinates
// to its guard range before it rounds them.
#pragma once

#include <algorithm>

namespace drawbase::platform {

// The part of the segment (x0, y0) + t * (dx, dy), t in [*t0, *t1], inside the box
// [xmin, xmax] x [ymin, ymax]: narrows *t0 and *t1 and returns true when some part (possibly
// a single point) remains. NaN coordinates never remain.
inline bool ClipSegment(double x0, double y0, double dx, double dy, double xmin, double ymin, double xmax,
                        double ymax, double* t0, double* t1) {
  auto edge = [&](double p, double q) {  // keeps p * t <= q
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (!(r <= *t1)) return false;
      *t0 = std::max(*t0, r);
    } else {
      if (!(r >= *t0)) return false;
      *t1 = std::min(*t1, r);
    }
    return true;
  };
  return edge(-dx, x0 - xmin) && edge(dx, xmax - x0) && edge(-dy, y0 - ymin) && edge(dy, ymax - y0);
}

}  // namespace drawbase::platform
