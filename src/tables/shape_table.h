// The drawing's shape table as the line style code uses it: names of shapes, their boxes,
// copies between drawings, and the first shape every drawing has.
#pragma once

#include <drawbase/linestyle.h>

#include <string>

namespace drawbase::tables {

// Name of the shape every drawing starts with (a two-point placeholder graphic).
inline constexpr const char* kNoShapeName = "SHAPE:-- None --";
// The shape name used when a font shape names none.
inline constexpr const char* kDefaultShapeName = "SHAPE";

// Makes the drawing's first shape: a kind-11 graphic with the points (0,0,0), moved to, and
// (1,1,1), registered as kNoShapeName. Its ID, or 0.
DWORD AddPlaceholderShape(HTABLE shapes);
// Disposes every shape graphic and entry of the table.
void DisposeAllShapes(HTABLE shapes);

// The shape's name (UTF-8), empty for an unknown ID.
std::string ShapeNameOf(HTABLE shapes, DWORD id);
// The box of a shape's points {x min, y min, x max, y max}; false when it has none.
bool ShapeBox(HTABLE shapes, DWORD id, double box[4]);
// Copies shape `id` of `from` into `to` under `name` (made unique with "(n)" when taken);
// the new ID, or 0.
DWORD CopyShapeInto(HTABLE from, DWORD id, HTABLE to, const std::string& name);
// Re-makes a simple shape from its name ("$<kind>:<count>:<size>"); 0 when the name is not
// one.
DWORD RemakeSimpleShape(HTABLE shapes, const std::string& name);

}  // namespace drawbase::tables
