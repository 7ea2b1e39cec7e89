// RegularPolygon: a regular polygon with any number of sides.
//
// Properties (IDs from the method's block, in this order):
//   CenterX, CenterY  (VT_R8)  the centre
//   Radius            (VT_R8)  the distance from the centre to each corner; above 0
//   Sides             (VT_I4)  the number of sides, 3 ... 1024 (whole numbers only)
//   Rotation          (VT_R8)  the direction of the first corner, in degrees about the z axis
// Defaults: centre (0, 0), radius 1, 6 sides, rotation 0.
//
// Regeneration builds one closed polyline child through the corners, the first corner in the
// shape's x direction, counter-clockwise in its own frame (so a mirrored polygon runs the
// other way). Stored form: the centre, the first corner (the x-axis point), a point at half
// the radius in the y direction, and the number of sides (see shape_kit.h); a transform moves,
// turns and scales the polygon through those points. The extents are the corners' box.
#pragma once

#include "shape_kit.h"

namespace shapes {
extern const ShapeDef kRegularPolygon;
}
