// Pieces of the line style code shared by its files: the record of an ID, style definition
// (create or overwrite), names and the width of shapes.
#pragma once

#include <drawbase/linestyle.h>

#include "tables/table_base.h"

#include <string>
#include <string_view>

namespace drawbase::tables {

// The record of a live style, or null.
LineStyleStruct* StyleRecord(CTableBase* t, LONG id);
// The record a getter reads: the style's, else style 1's (for IDs <= 0 and free IDs), else null.
const LineStyleStruct* ReadStyle(HTABLE table, LONG id);
// Creates the style or overwrites the same-named one, with notifications. `shapes` null clears
// every shape (width 0); otherwise the shapes are copied and the width computed. 0 on failure.
LONG DefineStyle(HTABLE table, std::u16string_view name, WORD flags, DWORD alignment, LONG count,
                 const double* items, const ShapeStruct* shapes);
// The style of a name (ignoring case), 0 when none.
LONG FindStyle(HTABLE table, std::u16string_view name);
// How far a record's shapes reach from the line, with the shapes of `shapes`.
double ShapesWidth(HTABLE shapes, const LineStyleStruct& record);
// True when two records define the same style (flags, alignment, items, length, shapes).
bool SameDefinition(const LineStyleStruct& a, const LineStyleStruct& b);
// The special names: "UNDEFINED", "INDETERMINATE", "BYLAYER", "BYBLOCK" for 0 .. -3.
std::u16string SpecialStyleName(LONG id);

}  // namespace drawbase::tables
