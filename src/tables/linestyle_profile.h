// Line styles in the profile, as the drawing-creation code loads them.
#pragma once

#include <drawbase/linestyle.h>

#include <string>

namespace drawbase::tables {

// Loads the records of `section` into the table; the number of records, or -1 with `missing`
// telling a section the profile does not have from a profile or store that cannot be read.
LONG LoadLineStyleSection(HTABLE table, HPROFILE profile, const char* section, bool* missing);
// The profile text of a record (its item count and pieces), shapes named from `shapes`.
std::string LineStyleText(HTABLE shapes, const LineStyleStruct& record);

}  // namespace drawbase::tables
