// Table entry changes published through the notification engine. A watched table reports, in
// a notify record on its handle and while it may notify (its own change notifications and the
// process-wide switch are on):
//   entry added        1 NFE_TBL_PROP_ADD            (table, ID, the entry record)
//   entry deleted      2 NFE_TBL_PROP_BEFORE_DELETE  (table, ID; at once, before the deletion)
//                      3 NFE_TBL_PROP_DELETE         (table, ID, name, copy of the record)
//   data changed       5 NFE_TBL_PROP_CHANGE         (table, ID, copy of the record before,
//                                                     the record after, name)
//   entry renamed      7                             (table, ID, old name, new name)
// The record copies are byte blocks of the whole data block, or a copy of the value for
// variant entries.
#include <drawbase/dbnfapi.h>

#include "notify/param_ops.h"
#include "platform/trace.h"
#include "tables/table_base.h"

#include <string>

namespace drawbase::tables {

namespace {

// A copy of an entry's data: the value of a variant entry, else the whole heap block as bytes
// (entry data is a block of the library's allocators, whatever it holds).
DbnfParam RecordCopy(CTableBase& table, DWORD id, const void* data) {
  if (!data) return DbnfParam();
  if (table.IsVariantEntry(id)) {
    const auto* value = static_cast<const DbVariantValue*>(data);
    return value->value ? DbnfParam(*value->value) : DbnfParam();
  }
  return DbnfParam(DbnfHeapBlock(data));
}

class TableNotifier final : public TableObserver {
 public:
  void EntryAdded(CTableBase& table, DWORD id) override {
    if (!Active(table, id)) return;
    NotifyRecordScope scope(table.handle());
    DbnfParam entry(id), record(static_cast<const void*>(table.EntryGetData(id)));
    DBNF_NOTIFY(0, NFE_TBL_PROP_ADD, 0, 3, scope.Object(), &entry, &record);
  }

  void EntryDeleting(CTableBase& table, DWORD id, BOOL) override {
    if (!Active(table, id)) return;
    NotifyRecordScope scope(table.handle());
    DbnfParam entry(id);
    DBNF_NOTIFY(0, NFE_TBL_PROP_BEFORE_DELETE, 1, 2, scope.Object(), &entry);
    DbnfParam name(table.NameW(id).c_str());
    DbnfParam copy = RecordCopy(table, id, table.EntryGetData(id));
    DBNF_NOTIFY(0, NFE_TBL_PROP_DELETE, 0, 4, scope.Object(), &entry, &name, &copy);
  }

  void EntryDataChanged(CTableBase& table, DWORD id, void* old_data, uint16_t) override {
    if (!Active(table, id)) return;
    NotifyRecordScope scope(table.handle());
    DbnfParam entry(id), after(static_cast<const void*>(table.EntryGetData(id)));
    DbnfParam name(table.NameW(id).c_str());
    // A variant entry's old value record is already gone (null): its copy stays empty.
    DbnfParam before = RecordCopy(table, id, old_data);
    DBNF_NOTIFY(0, NFE_TBL_PROP_CHANGE, 0, 5, scope.Object(), &entry, &before, &after, &name);
  }

  void EntryRenamed(CTableBase& table, DWORD id, std::u16string_view old_name) override {
    if (!Active(table, id)) return;
    NotifyRecordScope scope(table.handle());
    std::u16string old_text(old_name);
    DbnfParam entry(id), before(old_text.c_str()), after(table.NameW(id).c_str());
    DBNF_NOTIFY(0, NFE_TBL_PROP_RENAME, 0, 4, scope.Object(), &entry, &before, &after);
  }

 private:
  static bool Active(CTableBase& table, DWORD id) {
    return notify::GlobalNotifyFlag() != 0 && table.handle() && table.CanNotify(id);
  }
};

TableNotifier g_table_notifier;

}  // namespace

}  // namespace drawbase::tables

extern "C" DRAWBASE_API BOOL NotifyEngineWatchTable(HTABLE table, BOOL on) {
  CTableBase* t = drawbase::tables::TableOf(table);
  if (!t) {
    DB_TRACE("watch of a table that does not exist");
    return 0;
  }
  TableObserver* mine = &drawbase::tables::g_table_notifier;
  if (on) {
    if (t->observer() && t->observer() != mine) {
      DB_TRACE("table %s has another observer", t->TableNameA().c_str());
      return 0;
    }
    t->set_observer(mine);
  } else if (t->observer() == mine) {
    t->set_observer(nullptr);
  }
  return 1;
}
