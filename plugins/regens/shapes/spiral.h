// Spiral: an Archimedean spiral, its radius growing by the same step every turn.
//
// Properties (IDs from the method's block, in this order):
//   CenterX, CenterY  (VT_R8)  the centre
//   StartRadius       (VT_R8)  the radius where the spiral starts, 0 or more
//   Pitch             (VT_R8)  the growth of the radius per turn; above 0
//   Turns             (VT_R8)  the number of turns, above 0 and at most 1000
//   Rotation          (VT_R8)  the direction of the start, in degrees about the z axis
// Defaults: centre (0, 0), start radius 0, pitch 1, 3 turns, rotation 0.
//
// Regeneration builds one open polyline child of 64 chords per turn, from the start point
// counter-clockwise in the shape's own frame. Stored form: the centre, the point at the pitch
// along the start direction (x-axis point), the point at the pitch a quarter turn on (y-axis
// point, its sense of turning), the start point, and the turns (see shape_kit.h); a transform
// moves, turns, scales and mirrors the spiral through them. The extents are the box of the
// outline.
#pragma once

#include "shape_kit.h"

namespace shapes {
extern const ShapeDef kSpiral;
}
