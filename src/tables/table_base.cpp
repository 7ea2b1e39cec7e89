// CTableBase: notification state, entry types, property info of the base class, and the
// owner's variable-change callback.
#include "tables/table_base.h"

#include "platform/memory.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>

#include <atomic>
#include <cstring>

namespace drawbase::tables {

namespace {
// Process-wide handler, loaded afresh on each NotifyVariableChange call, so a handler set on one
// thread is used for the next change on any table; null turns the callback off.
std::atomic<VariableChangeHandler> g_variable_handler{nullptr};
// Set to 1 by a handler that returns nonzero and kept at 1 until a reader clears it; it does not
// count calls.
std::atomic<int> g_variable_notified{0};
}  // namespace

void SetVariableChangeHandler(VariableChangeHandler handler) { g_variable_handler.store(handler); }

// The exchange reads and clears in one atomic step, so a set that lands between a separate read
// and clear cannot be lost.
int VariableNotified(bool clear) { return clear ? g_variable_notified.exchange(0) : g_variable_notified.load(); }

// The block holds size + 1 chars; an empty view still gets a block, and memcpy is skipped for it
// because its data() may be null.
char* CopyText(std::string_view text) {
  auto* copy = static_cast<char*>(DBAPINewEx(text.size() + 1));
  if (copy && !text.empty()) std::memcpy(copy, text.data(), text.size());
  return copy;
}

WCHAR* CopyTextW(std::u16string_view text) {
  auto* copy = static_cast<WCHAR*>(DBAPINewEx((text.size() + 1) * sizeof(WCHAR)));
  if (copy && !text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  return copy;
}

}  // namespace drawbase::tables

using namespace drawbase::tables;

// With first_id 0 both slot counters start at 1, so the first entry gets ID 1 and ID 0 stays
// "none"; a table made with DB_TABLE_CAN_NOTIFY starts with notifications on.
CTableBase::CTableBase(LONG max_name_length, WORD flags, BYTE data_kind, DWORD first_id)
    : max_name_length_(max_name_length),
      flags_(flags),
      data_kind_(data_kind),
      first_id_(first_id),
      next_new_slot_(first_id == 0 ? 1u : 0u),
      lowest_used_slot_(first_id == 0 ? 1u : 0u),
      notify_counter_((flags & DB_TABLE_CAN_NOTIFY) ? 1 : 0) {}

CTableBase::~CTableBase() = default;

BOOL CTableBase::CanNotify(DWORD key) {
  return !locked() && (flags_ & DB_TABLE_CAN_NOTIFY) && key != 0 && notify_counter_ > 0;
}

DWORD CTableBase::EntrySetDataW(DWORD id, void* data, WORD variable_id) {
  return EntrySetData(id, data, variable_id, TRUE);
}

int CTableBase::GetIntVar(DWORD, LONG*) { return 0; }
int CTableBase::GetNumericVar(DWORD, double*) { return 0; }
int CTableBase::GetVertexVar(DWORD, VertexStruct*) { return 0; }

BOOL CTableBase::GetIsNotifyChanges() { return notify_counter_ > 0; }

// Calls nest as a counter: a notifying table starts at 1, so on then off leaves 1 and it still
// notifies; an off at 0 is ignored, so the counter never goes below 0.
void CTableBase::SetIsNotifyChanges(BOOL on) {
  if (on)
    ++notify_counter_;
  else if (notify_counter_ > 0)
    --notify_counter_;
}

int CTableBase::EntryIsEnabled(DWORD) { return 1; }

uint16_t CTableBase::EntryType(DWORD id) const {
  auto it = entry_types_.find(id);
  return it == entry_types_.end() ? 0 : it->second;
}

void CTableBase::SetEntryType(DWORD id, uint16_t type) {
  if (type == 0)
    entry_types_.erase(id);
  else
    entry_types_[id] = type;
}

// A free ID gives 0 and leaves both records untouched; an entry with no recorded type is reported
// as BSTR in string tables and as a byte array otherwise.
int CTableBase::GetPropertyInfo(DWORD id, DbPropertyInfo* info, DbPropertyInfo* ui) {
  if (!EntryExists(id)) return 0;
  uint16_t vt = EntryType(id);
  if (vt == 0) vt = data_kind_ == DB_TABLE_DATA_STRING ? VT_BSTR : (VT_ARRAY | VT_UI1);
  for (DbPropertyInfo* r : {info, ui}) {
    if (!r) continue;
    r->vartype = vt;
    r->id = id;
    EntryGetNameW(id, r->name, 260);
  }
  if (ui) {
    ui->label = ui->name;
    DbPropertyInfoClear(ui);
    ui->valueW = CopyTextW(u"");
    ui->editorKind = data_kind_ == DB_TABLE_DATA_STRING ? 2 : 5;
  }
  return 1;
}

// A variable_id of 0 falls back to the entry ID, so a change to entry 7 carries 7 in both places;
// nothing is sent without both a handler and an owner.
void CTableBase::NotifyVariableChange(DWORD id, void* data, WORD variable_id) {
  VariableChangeHandler handler = g_variable_handler.load();
  if (!handler || !owner_) return;
  DbTableVarChange change{handle_, id, data, variable_id ? DWORD(variable_id) : id};
  if (handler(owner_, change)) g_variable_notified.store(1);
}
