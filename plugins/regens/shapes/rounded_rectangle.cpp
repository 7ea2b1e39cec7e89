// RoundedRectangle (rounded_rectangle.h).
#include "rounded_rectangle.h"

#include <algorithm>
#include <cmath>

namespace shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kChordsPerCorner = 8;
// Local IDs in property order. Get and Set here only see Width, Height and CornerRadius, because
// GetCommon and SetCommon in shape_kit.cpp answer local 0, 1 and kCount - 1 themselves.
enum : int { kCenterX, kCenterY, kWidth, kHeight, kCornerRadius, kRotation, kCount };
const char* const kNames[kCount] = {"CenterX", "CenterY", "Width", "Height", "CornerRadius", "Rotation"};
const VARTYPE kTypes[kCount] = {VT_R8, VT_R8, VT_R8, VT_R8, VT_R8, VT_R8};

Definition Defaults() {
  Definition d;
  d.x = {1, 0, 0};
  d.y = {0, 0.5, 0};
  d.e = {0.25, 0, 0};
  return d;
}

// Sizes are read as distances from the centre, so a transform that scales the four stored points
// scales the sizes with them.
double HalfWidth(const Definition& d) { return Distance(d.x, d.c); }
double HalfHeight(const Definition& d) { return Distance(d.y, d.c); }
double Radius(const Definition& d) { return Distance(d.e, d.c); }

// Keeps the corner radius within half the shorter side.
void FitRadius(Definition& d, const Frame& f) {
  // Example: on the 2 by 1 default, setting Height to 0.3 gives half-height 0.15, below the radius
  // 0.25, so e is moved to 0.15 along ux.
  double limit = std::min(HalfWidth(d), HalfHeight(d));
  if (Radius(d) > limit) SetAlong(d.e, d.c, f.ux, limit);
}

bool Get(const Definition& d, int local, double* value) {
  switch (local) {
    case kWidth: *value = 2 * HalfWidth(d); return true;
    case kHeight: *value = 2 * HalfHeight(d); return true;
    case kCornerRadius: *value = Radius(d); return true;
    default: return false;
  }
}

bool Set(Definition& d, int local, double value) {
  Frame f = FrameOf(d);
  switch (local) {
    case kWidth:
      if (!(value > 0)) return false;
      SetAlong(d.x, d.c, f.ux, value / 2);
      FitRadius(d, f);
      return true;
    case kHeight:
      if (!(value > 0)) return false;
      SetAlong(d.y, d.c, f.uy, value / 2);
      FitRadius(d, f);
      return true;
    case kCornerRadius:
      // The limit uses the current sides. Radius 0.6 on a 2 by 1 rectangle is refused because half
      // the shorter side is 0.5.
      if (value < 0 || value > std::min(HalfWidth(d), HalfHeight(d))) return false;
      SetAlong(d.e, d.c, f.ux, value);
      return true;
    default: return false;
  }
}

void Outline(const Definition& d, std::vector<Vec>* points) {
  Frame f = FrameOf(d);
  double hw = HalfWidth(d), hh = HalfHeight(d);
  // The radius is clamped again because stored points, for example after a non-uniform scale, can
  // put e beyond half a side.
  double r = std::min(Radius(d), std::min(hw, hh));
  // Corner centres counter-clockwise from the upper right, each arc a quarter turn on.
  const double cx[4] = {hw - r, -hw + r, -hw + r, hw - r};
  const double cy[4] = {hh - r, hh - r, -hh + r, -hh + r};
  // Radius 0 gives k = 0 only, one point per corner, which is the four sharp corners. max(chords,
  // 1) keeps the division away from zero.
  int chords = r > 0 ? kChordsPerCorner : 0;
  for (int corner = 0; corner < 4; ++corner) {
    for (int k = 0; k <= chords; ++k) {
      // Corner n's arc runs from n quarter turns to n + 1. With 8 chords, corner 0 goes from (hw,
      // hh - r) to (hw - r, hh) in 9 points.
      double a = kPi / 2 * (corner + double(k) / std::max(chords, 1));
      points->push_back(At(f, cx[corner] + r * std::cos(a), cy[corner] + r * std::sin(a)));
    }
  }
  // Repeating the first point closes the polyline: 4 × 9 + 1 = 37 points when the radius is above
  // 0.
  points->push_back(points->front());
}

}  // namespace

const ShapeDef kRoundedRectangle{"RoundedRectangle", "Rounded rectangle", kNames, kTypes, kCount,
                                  &Defaults, &Get, &Set, &Outline};

}  // namespace shapes

SHAPE_METHOD_EXPORTS(RoundedRectangle, shapes::kRoundedRectangle)
