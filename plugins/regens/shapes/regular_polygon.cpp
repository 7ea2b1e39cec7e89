// RegularPolygon (regular_polygon.h).
#include "regular_polygon.h"

#include <cmath>

namespace shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
enum : int { kCenterX, kCenterY, kRadius, kSides, kRotation, kCount };
const char* const kNames[kCount] = {"CenterX", "CenterY", "Radius", "Sides", "Rotation"};
const VARTYPE kTypes[kCount] = {VT_R8, VT_R8, VT_R8, VT_I4, VT_R8};

// The x-axis point is at radius 1 and the y point is at half that, with 6 sides.
Definition Defaults() {
  Definition d;
  d.x = {1, 0, 0};
  d.y = {0, 0.5, 0};
  d.number = 6;
  return d;
}

// The radius is read as the distance from the centre to the x-axis point. Other properties return
// false here.
bool Get(const Definition& d, int local, double* value) {
  switch (local) {
    case kRadius: *value = Distance(d.x, d.c); return true;
    case kSides: *value = d.number; return true;
    default: return false;
  }
}

bool Set(Definition& d, int local, double value) {
  Frame f = FrameOf(d);
  switch (local) {
    case kRadius:
      // Written as !(value > 0), the test also rejects NaN.
      if (!(value > 0)) return false;
      SetAlong(d.x, d.c, f.ux, value);
      SetAlong(d.y, d.c, f.uy, value / 2);  // inside the polygon for any number of sides
      return true;
    case kSides:
      if (value < 3 || value > 1024) return false;
      d.number = value;
      return true;
    default: return false;
  }
}

void Outline(const Definition& d, std::vector<Vec>* points) {
  Frame f = FrameOf(d);
  double r = Distance(d.x, d.c);
  int n = int(d.number);
  // A side count outside 3 to 1024 leaves the outline empty.
  if (n < 3 || n > 1024) return;
  points->reserve(std::size_t(n) + 1);
  for (int k = 0; k < n; ++k) {
    // Corner k lies at angle 2πk/n in the frame, starting on the x axis. For n = 4 the corners
    // fall at 0°, 90°, 180° and 270°.
    double a = 2 * kPi * k / n;
    points->push_back(At(f, r * std::cos(a), r * std::sin(a)));
  }
  // Repeats the first corner to close the outline, giving n + 1 points.
  points->push_back(points->front());
}

}  // namespace

const ShapeDef kRegularPolygon{"RegularPolygon", "Regular polygon", kNames, kTypes, kCount,
                                &Defaults, &Get, &Set, &Outline};

}  // namespace shapes

SHAPE_METHOD_EXPORTS(RegularPolygon, shapes::kRegularPolygon)
