// The print spaces of a drawing (the paper layouts): their records in the drawing's
// "_PrintSpace_" table, shared by the files that build, order and copy them.
#pragma once

#include "app/records.h"

#include <drawbase/table.h>

#include <cstdint>
#include <string>

namespace drawbase::app {

// The data of one entry of the print-space table, allocated zero-filled with DBAPINewEx. The
// root, the settings table and the margins graphic are owned by the record.
struct PrintSpaceRecord {
  GraphicStruct* root;     // paper-space root container (flag root, parent the drawing)
  HTABLE settings;         // the print space's own defaults table
  DB_UINT_PTR undo_ref;    // handed to the undo library when the print space is deleted
  uint32_t reserved[2];
  GraphicStruct* margins;  // the page margins, null when none
  uint32_t order;          // print order, at least 1
};

// The drawing's print-space table, or null.
HTABLE PrintSpaceTable(DrawingStruct* d);
// The record of print space `id`, or null.
PrintSpaceRecord* PrintSpaceOf(DrawingStruct* d, uint32_t id);
// The settings that are live for print space `id`: table 0 while it is active, else its own.
HTABLE LiveSettingsOf(DrawingStruct* d, uint32_t id);
// Every print space, in table order.
template <typename F>
void ForEachPrintSpace(DrawingStruct* d, F&& f) {
  HTABLE t = PrintSpaceTable(d);
  if (!t) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor))
    if (auto* r = static_cast<PrintSpaceRecord*>(TableEntryGetData(t, id, nullptr))) f(id, r);
}
// The print-space name `name` (wide) as the table keeps it (UTF-8); empty for an invalid one.
std::string PrintSpaceKey(const WCHAR* name);
// The first free name "<base> n" (n = 1, 2, ...) of the drawing, base without trailing blank
// and digits unless it is nothing but them.
std::u16string FreePrintSpaceName(DrawingStruct* d, std::u16string_view name);
// A new print space without notification (DrawingNewPrintSpace); `existed` tells that the name
// was taken and its identifier is returned. Its root takes identifiers with `with_ids`. 0 when
// it cannot be made.
uint32_t MakePrintSpace(DrawingStruct* d, const WCHAR* name, GraphicStruct* root, HTABLE settings,
                        uint32_t order, bool* existed, bool with_ids);
// Makes print space `id` active (DrawingSetActivePaperSpace); 0 for an unknown one.
int Activate(DrawingStruct* d, uint32_t id);
// Sends a print-space notification (drawing, identifier[, source identifier]) at once.
void NotifyPrintSpace(DrawingStruct* d, uint32_t code, uint32_t id, uint32_t source = 0);

}  // namespace drawbase::app
