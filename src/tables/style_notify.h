// The announcements of the style tables (line styles, brush styles), each sent in a notify
// record on the table while the process-wide notification switch is on.
#pragma once

#include <drawbase/table.h>

#include <cstddef>
#include <string_view>

namespace drawbase::tables {

// Keeps this thread's style changes unannounced while it lives: a drawing's first styles and
// its profile defaults are made before anyone can have subscribed to its new tables.
class StyleNotifyPause {
 public:
  StyleNotifyPause();
  ~StyleNotifyPause();
  StyleNotifyPause(const StyleNotifyPause&) = delete;
  StyleNotifyPause& operator=(const StyleNotifyPause&) = delete;
};

// 1 NFE_TBL_PROP_ADD (table, ID, the record).
void NotifyStyleAdded(HTABLE table, DWORD id, const void* record);
// 5 NFE_TBL_PROP_CHANGE (table, ID, bytes of the record before, the record after, name).
void NotifyStyleChanged(HTABLE table, DWORD id, const void* before, size_t before_size, const void* after,
                        std::u16string_view name);
// 3 NFE_TBL_PROP_DELETE (table, ID, name, bytes of the record).
void NotifyStyleDeleted(HTABLE table, DWORD id, std::u16string_view name, const void* copy, size_t size);
// 7 (table, ID, old name, new name).
void NotifyStyleRenamed(HTABLE table, DWORD id, std::u16string_view old_name, std::u16string_view new_name);

}  // namespace drawbase::tables
