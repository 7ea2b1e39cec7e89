// Brush styles in the profile, as the drawing-creation code loads them.
#pragma once

#include <drawbase/brush.h>

namespace drawbase::tables {

// Loads the records of `section` into the table; the number of records, or -1 with `missing`
// telling a section the profile does not have from a profile or store that cannot be read.
LONG LoadBrushSection(HTABLE table, HPROFILE profile, const char* section, bool* missing);

}  // namespace drawbase::tables
