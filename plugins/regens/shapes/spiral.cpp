// Spiral (spiral.h).
#include "spiral.h"

#include <cmath>

namespace shapes {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kChordsPerTurn = 64;
constexpr double kMaxTurns = 1000;
// Local IDs in property order. Get and Set see only StartRadius, Pitch and Turns; the centre and
// rotation are answered by shape_kit.cpp.
enum : int { kCenterX, kCenterY, kStartRadius, kPitch, kTurns, kRotation, kCount };
const char* const kNames[kCount] = {"CenterX", "CenterY", "StartRadius", "Pitch", "Turns", "Rotation"};
const VARTYPE kTypes[kCount] = {VT_R8, VT_R8, VT_R8, VT_R8, VT_R8, VT_R8};

// x and y both lie 1 from the centre, so the pitch is 1. e and c keep Definition's initial values,
// and the number holds 3 turns.
Definition Defaults() {
  Definition d;
  d.x = {1, 0, 0};
  d.y = {0, 1, 0};
  d.number = 3;
  return d;
}

bool Get(const Definition& d, int local, double* value) {
  switch (local) {
    case kStartRadius: *value = Distance(d.e, d.c); return true;
    // The pitch is x's distance from the centre. Set also keeps y at the same distance along uy,
    // so y only records the sense of turning.
    case kPitch: *value = Distance(d.x, d.c); return true;
    case kTurns: *value = d.number; return true;
    default: return false;
  }
}

bool Set(Definition& d, int local, double value) {
  Frame f = FrameOf(d);
  switch (local) {
    case kStartRadius:
      if (value < 0) return false;
      // The start point lies along the start direction ux, where SetRotation also puts e.
      SetAlong(d.e, d.c, f.ux, value);
      return true;
    case kPitch:
      if (!(value > 0)) return false;
      SetAlong(d.x, d.c, f.ux, value);
      SetAlong(d.y, d.c, f.uy, value);
      return true;
    case kTurns:
      if (!(value > 0) || value > kMaxTurns) return false;
      d.number = value;
      return true;
    default: return false;
  }
}

void Outline(const Definition& d, std::vector<Vec>* points) {
  Frame f = FrameOf(d);
  double r0 = Distance(d.e, d.c), pitch = Distance(d.x, d.c), turns = d.number;
  // The stored number is checked again, since it is read back from the graphic's type words. An
  // out-of-range value leaves the outline empty.
  if (!(turns > 0) || turns > kMaxTurns) return;
  // Example: 3 turns gives 192 chords and 193 points; 2.5 turns gives 160 chords.
  int n = int(std::ceil(turns * kChordsPerTurn));
  points->reserve(std::size_t(n) + 1);
  for (int i = 0; i <= n; ++i) {
    double a = 2 * kPi * turns * i / n;
    // The radius grows by one pitch per full turn. With start radius 0 and pitch 1, r is 1 at a =
    // 2π and 3 at the end of 3 turns.
    double r = r0 + pitch * a / (2 * kPi);
    points->push_back(At(f, r * std::cos(a), r * std::sin(a)));
  }
}

}  // namespace

const ShapeDef kSpiral{"Spiral", "Archimedean spiral", kNames, kTypes, kCount, &Defaults, &Get, &Set, &Outline};

}  // namespace shapes

SHAPE_METHOD_EXPORTS(Spiral, shapes::kSpiral)
