// Pieces of the brush style code shared by its files.
#pragma once

#include <drawbase/brush.h>

#include "tables/table_base.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace drawbase::tables {

// The record of a live style, or null.
BrushStyleStruct* BrushRecord(CTableBase* t, DWORD id);
// The style of a name by the table's case rule (0 for "None" and for none).
DWORD FindBrush(HTABLE table, std::u16string_view name);
// True for "None" and "Solid" (ignoring case): never written to nor read from the profile.
bool IsReservedBrushName(std::u16string_view name);
// Appends a line at the end of a kind-3 record's list (the loader keeps file order).
void AppendPattern(BrushStyleStruct* record, BrushPatternStruct* line);
// The hatch values that the profile's "W,H" indexes 0..6 stand for.
inline constexpr DB_UINT_PTR kHatchValues[7] = {112, 3, 4, 5, 2, 0, 1};

}  // namespace drawbase::tables
