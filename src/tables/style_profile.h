// What the line style and brush style profiles share: writing a table's styles into a section
// (each style one or more records of its name) and the preset lists of a drawing.
#pragma once

#include <drawbase/profile.h>
#include <drawbase/table.h>

#include "tables/table_base.h"
#include "tables/table_store_access.h"

#include <functional>
#include <string_view>
#include <vector>

namespace drawbase::tables {

// The records of one style; false when the style is not written.
using StyleRecordsFn = std::function<bool(DWORD id, const std::u16string& name, std::vector<StoreRecord>* out)>;

// Writes styles into `section`. Without `only` every style of the table is written and the
// section holds exactly them afterwards (with `merge`, other records stay); a style's records
// replace its earlier records of the same name (ignoring case) where the first of them stood,
// or are added. Returns the number of records written, -1 when the section cannot be opened or
// written, 0 when it is protected and `merge` is 0.
LONG SaveStyleSection(CTableBase* t, HPROFILE profile, const char* section, DWORD section_flags,
                      const std::vector<DWORD>* only, bool merge, const StyleRecordsFn& records_of);

// The styles named by the records of `section` in the drawing's application profile, mapped to
// IDs by `find` (0: none), each once, in profile order, 0-terminated in a DBAPINewEx block; null
// when none or there is no profile.
uint32_t* PresetStyleIds(HDRAWING drawing, const char* section, const std::function<uint32_t(std::u16string_view)>& find);

}  // namespace drawbase::tables
