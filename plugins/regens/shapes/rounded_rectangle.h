// RoundedRectangle: a rectangle whose corners are quarter circles.
//
// Properties (IDs from the method's block, in this order):
//   CenterX, CenterY  (VT_R8)  the centre
//   Width, Height     (VT_R8)  the sides along the shape's x and y directions; above 0. A side
//                              made shorter than twice the corner radius shrinks the radius.
//   CornerRadius      (VT_R8)  0 (sharp corners) ... half the shorter side
//   Rotation          (VT_R8)  the direction of the width, in degrees about the z axis
// Defaults: centre (0, 0), 2 by 1, corner radius 0.25, rotation 0.
//
// Regeneration builds one closed polyline child: the four sides joined by corner arcs of 8
// chords each (no arcs for radius 0). Stored form: the centre, the middle of the right side
// (x-axis point), the middle of the top side (y-axis point) and the point at the corner radius
// along the width (see shape_kit.h); a transform moves, turns and scales the rectangle through
// them. The extents are the box of the outline.
#pragma once

#include "shape_kit.h"

namespace shapes {
extern const ShapeDef kRoundedRectangle;
}
