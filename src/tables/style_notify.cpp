/*
 * Sends the style tables' add, change, delete and rename announcements with DBNF_NOTIFY, inside a
 * NotifyRecordScope on the table, with the scope's object first among the parameters. Nothing is
 * sent for a null table, while a StyleNotifyPause lives on the thread, or while the global notify
 * flag is 0.
 */
#include "tables/style_notify.h"

#include <drawbase/dbnfapi.h>

#include "notify/param_ops.h"

#include <string>

namespace drawbase::tables {

namespace {
// Counts this thread's live pauses, so nested pauses keep announcements off until the outermost
// one ends.
thread_local int t_paused = 0;
bool On(HTABLE table) { return table && t_paused == 0 && notify::GlobalNotifyFlag() != 0; }
}  // namespace

StyleNotifyPause::StyleNotifyPause() { ++t_paused; }
StyleNotifyPause::~StyleNotifyPause() { --t_paused; }

void NotifyStyleAdded(HTABLE table, DWORD id, const void* record) {
  if (!On(table)) return;
  NotifyRecordScope scope(table);
  DbnfParam entry(id), data(record);
  // The 3 counts the parameters after it: the scope's object, the ID and the record.
  DBNF_NOTIFY(0, NFE_TBL_PROP_ADD, 0, 3, scope.Object(), &entry, &data);
}

void NotifyStyleChanged(HTABLE table, DWORD id, const void* before, size_t before_size, const void* after,
                        std::u16string_view name) {
  if (!On(table)) return;
  NotifyRecordScope scope(table);
  // The name is copied so the parameter gets a null-terminated c_str, which a string_view need not
  // give.
  std::u16string text(name);
  DbnfParam entry(id), old_copy(DbnfBytes{before, before_size}), now(after), label(text.c_str());
  DBNF_NOTIFY(0, NFE_TBL_PROP_CHANGE, 0, 5, scope.Object(), &entry, &old_copy, &now, &label);
}

void NotifyStyleDeleted(HTABLE table, DWORD id, std::u16string_view name, const void* copy, size_t size) {
  if (!On(table)) return;
  NotifyRecordScope scope(table);
  std::u16string text(name);
  DbnfParam entry(id), label(text.c_str()), bytes(DbnfBytes{copy, size});
  DBNF_NOTIFY(0, NFE_TBL_PROP_DELETE, 0, 4, scope.Object(), &entry, &label, &bytes);
}

void NotifyStyleRenamed(HTABLE table, DWORD id, std::u16string_view old_name, std::u16string_view new_name) {
  if (!On(table)) return;
  NotifyRecordScope scope(table);
  std::u16string before(old_name), after(new_name);
  DbnfParam entry(id), a(before.c_str()), b(after.c_str());
  DBNF_NOTIFY(0, NFE_TBL_PROP_RENAME, 0, 4, scope.Object(), &entry, &a, &b);
}

}  // namespace drawbase::tables
