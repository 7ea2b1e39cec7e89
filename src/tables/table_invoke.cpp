// ZRTableInvoke: one entry point that runs every table operation from an operation record,
// for scripting hosts that can only call a single function.
#include "tables/table_base.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>

#include <cstring>
#include <string>

using drawbase::platform::Guarded;

using namespace drawbase::tables;
using drawbase::platform::CopyToBuffer;
using drawbase::platform::Utf16ToUtf8;
using drawbase::platform::Utf8ToUtf16;

namespace {

// Converts a raw record field to the type an operation needs. Pointer types are reinterpreted from
// the integer and everything else gets a value cast, so one helper serves handles, buffers and
// counts.
template <typename T>
T As(DB_INT_PTR v) {
  if constexpr (std::is_pointer_v<T>)
    return reinterpret_cast<T>(v);
  else
    return static_cast<T>(v);
}

// A text argument as UTF-8, whichever width the record uses.
std::string TextArg(const DbTableInvoke& r, DB_INT_PTR field) {
  // A zero field gives an empty string, so callers treat a null name as an empty one.
  if (!field) return {};
  // On a wide record the field points at UTF-16 text, which is converted to UTF-8. A narrow field
  // is taken as it is.
  if (r.wide) return Utf16ToUtf8(As<const WCHAR*>(field));
  return As<const char*>(field);
}

// Copies `text` out in the record's width; size -1 on a narrow record only measures.
DB_INT_PTR TextOut(const DbTableInvoke& r, const std::string& text, DB_INT_PTR buffer, DB_INT_PTR size) {
  // A zero or negative size becomes capacity 0, so CopyToBuffer is given no room. Its return value
  // is what callers store in the result slot.
  uint32_t cap = size > 0 ? uint32_t(size) : 0;
  // Wide records are re-encoded to UTF-16 first, so the capacity counts WCHAR units rather than
  // bytes.
  if (r.wide) return CopyToBuffer(std::u16string_view(Utf8ToUtf16(text)), As<WCHAR*>(buffer), cap);
  return CopyToBuffer(std::string_view(text), As<char*>(buffer), cap);
}

// A name is hidden when its first byte is '\x02'. An empty name is never hidden.
bool Hidden(const std::string& name) { return !name.empty() && name[0] == '\x02'; }

// The entry's data as text (narrow or wide text entries, string tables), or false.
bool DataText(CTableBase* t, DWORD id, std::string* text) {
  // Missing IDs and variant entries never count as text, even in a string table.
  if (!t->EntryExists(id) || t->IsVariantEntry(id)) return false;
  uint16_t type = t->EntryType(id);
  void* data = t->EntryGetData(id);
  // A null data block still counts as text and yields an empty string.
  if (type == DB_TABLE_WIDE_TEXT) {
    *text = data ? Utf16ToUtf8(static_cast<const WCHAR*>(data)) : std::string();
    return true;
  }
  // Narrow text means the entry is typed as text or the whole table stores strings.
  if (type == DB_TABLE_TEXT || t->data_kind() == DB_TABLE_DATA_STRING) {
    *text = data ? static_cast<const char*>(data) : "";
    return true;
  }
  return false;
}

// Replaces an entry's data with a copy of `text`, freeing the previous text block.
DWORD SetDataText(CTableBase* t, DWORD id, const std::string& text, bool wide) {
  // The old data is inspected before the new copy is set, because after the set the old pointer is
  // no longer reachable through the entry.
  std::string old_text;
  bool old_is_text = DataText(t, id, &old_text);
  void* old = t->EntryGetData(id);
  void* copy = wide ? static_cast<void*>(CopyTextW(Utf8ToUtf16(text))) : static_cast<void*>(CopyText(text));
  // If the copy cannot be allocated, the entry is left unchanged.
  if (!copy) return 0;
  DWORD r = wide ? t->EntrySetDataW(id, copy, 0) : t->EntrySetData(id, copy, 0, FALSE);
  // If the set fails, the new copy is freed and the old data stays in place.
  if (!r) {
    DBAPIDisposeEx(copy);
    return 0;
  }
  // Only a previous text block is freed. Opaque data is left alone.
  if (old_is_text) DBAPIDisposeEx(old);
  return r;
}

// Writes the entry's data to `out`, either as the raw pointer or as a DbVariant chosen by the
// entry's kind. Returns 1 on success and 0 for a missing entry or a null `out`.
DB_INT_PTR GetData(CTableBase* t, DWORD id, bool as_variant, DB_INT_PTR out) {
  if (!t->EntryExists(id) || !out) return 0;
  void* data = t->EntryGetData(id);
  if (!as_variant) {
    *As<void**>(out) = data;
    return 1;
  }
  auto* v = As<DbVariant*>(out);
  // The variant is initialized before any branch, so a failed path still leaves it initialized.
  DbVariantInit(v);
  if (t->IsVariantEntry(id)) {
    auto* record = static_cast<DbVariantValue*>(data);
    return record && record->value && DbVariantCopy(v, record->value) == DB_S_OK ? 1 : 0;
  }
  std::string text;
  if (DataText(t, id, &text)) {
    std::u16string w = Utf8ToUtf16(text);
    v->vt = VT_BSTR;
    // Text leaves as a newly allocated BSTR of the UTF-16 length. If the allocation fails, the
    // function returns 0.
    v->bstrVal = DbSysAllocStringLen(w.data(), uint32_t(w.size()));
    return v->bstrVal ? 1 : 0;
  }
  v->vt = VT_BYREF | VT_VOID;  // opaque data travels as its pointer
  v->byref = data;
  return 1;
}

// When from_variant is false, the pointer is stored directly. Otherwise the VARTYPE decides
// whether the value becomes text or an opaque pointer.
DWORD SetData(CTableBase* t, DWORD id, bool from_variant, DB_INT_PTR data) {
  if (!from_variant) return t->EntrySetData(id, As<void*>(data), 0, FALSE);
  const auto* v = As<const DbVariant*>(data);
  if (!v) return 0;
  switch (v->vt) {
    case VT_BSTR:
      // The BSTR is read by its stored length rather than up to a terminator.
      return SetDataText(t, id, Utf16ToUtf8(std::u16string_view(v->bstrVal ? v->bstrVal : u"", DbSysStringLen(v->bstrVal))), true);
    case VT_LPSTR:
      return SetDataText(t, id, v->pszVal ? v->pszVal : "", false);
    case VT_LPWSTR:
      return SetDataText(t, id, v->pwszVal ? Utf16ToUtf8(v->pwszVal) : std::string(), true);
    // Numbers and booleans are stored as narrow decimal text. For example, VT_I4 42 becomes "42"
    // and VT_BOOL true becomes "1", so GET_DATA later returns them as BSTR text.
    case VT_I2: return SetDataText(t, id, std::to_string(v->iVal), false);
    case VT_I4: case VT_INT: return SetDataText(t, id, std::to_string(v->lVal), false);
    case VT_UI4: case VT_UINT: return SetDataText(t, id, std::to_string(v->ulVal), false);
    case VT_BOOL: return SetDataText(t, id, v->boolVal ? "1" : "0", false);
    // This matches the form GetData uses for opaque data, so a value that was read can be stored
    // back.
    case VT_BYREF | VT_VOID: return t->EntrySetData(id, v->byref, 0, FALSE);
    default:
      DB_TRACE("ZRTableInvoke: a value of VARTYPE %u cannot be stored", unsigned(v->vt));
      return 0;
  }
}

// Runs one record. Inputs sit at fixed slots of `f`, and results are written back into later
// slots. Any recognised operation returns 1 even when it fails, and the outcome is in the result
// slot.
int Run(DbTableInvoke& r) {
  DB_INT_PTR* f = r.field;
  // NEW is handled before the handle lookup because f[0] holds the name, not a handle. The new
  // handle goes to f[7].
  if (r.op == DB_TBLOP_NEW) {
    std::string name = TextArg(r, f[0]);
    f[7] = As<DB_INT_PTR>(reinterpret_cast<DB_INT_PTR>(
        TableNewEx(name.c_str(), LONG(f[1]), WORD(f[2]), As<void*>(f[3]), BYTE(f[4]), BYTE(f[5]), BOOL(f[6] != 0))));
    return 1;
  }
  HTABLE handle = As<HTABLE>(f[0]);
  // A stale or zero handle gives a null `t`, and each case then writes its failure value.
  CTableBase* t = TableOf(handle);
  switch (r.op) {
    case DB_TBLOP_DISPOSE:
      // Children are disposed before the table, and f[2] reports 1 regardless.
      if (t) t->DisposeChildren();
      TableDispose(&handle, BOOL(f[1] != 0));
      f[2] = 1;
      return 1;
    case DB_TBLOP_GET_NAME:
      f[3] = TextOut(r, t ? t->TableNameA() : std::string(), f[1], f[2]);
      return 1;
    case DB_TBLOP_SET_NAME:
      if (t) RenameTable(t, TextArg(r, f[1]));
      f[2] = t ? 1 : 0;
      return 1;
    case DB_TBLOP_GET_OWNER:
      f[1] = reinterpret_cast<DB_INT_PTR>(t ? t->owner() : nullptr);
      return 1;
    case DB_TBLOP_COUNT: {
      DB_INT_PTR n = 0;
      DWORD cursor = 0;
      if (t)
        for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) {
          bool hidden = Hidden(t->NameA(id));
          // f[1] selects what is counted: 0 counts all entries, 1 visible ones and 2 hidden ones.
          // Any other value counts nothing.
          if (f[1] == 0 || (f[1] == 1 && !hidden) || (f[1] == 2 && hidden)) ++n;
        }
      f[2] = n;
      return 1;
    }
    case DB_TBLOP_ADD: {
      DWORD id = 0;
      void* data = As<void*>(f[3]);
      if (t) {
        // A null name is an empty one on every path, as with TableEntryNew.
        if (f[5]) {
          id = t->AddWideText(TextArg(r, f[1]), static_cast<const WCHAR*>(data));
        } else if (r.wide) {
          // Wide names go straight to the wide add without conversion.
          id = t->AddNamedW(f[1] ? std::u16string_view(As<const WCHAR*>(f[1])) : std::u16string_view(), data, DWORD(f[4]));
        } else {
          id = t->AddNamed(TextArg(r, f[1]), data, DWORD(f[4]));
        }
      }
      if (f[5]) DBAPIDisposeEx(data);  // wide text is copied; the caller's block goes, as with TableEntryNew
      f[6] = id;
      return 1;
    }
    case DB_TBLOP_DELETE: {
      // Existence is checked first so that f[3] tells whether anything was deleted.
      bool existed = t && t->EntryExists(DWORD(f[1]));
      if (existed) t->EntryDelete(DWORD(f[1]), BOOL(f[2] != 0));
      f[3] = existed ? 1 : 0;
      return 1;
    }
    case DB_TBLOP_EXISTS:
      f[2] = t && t->EntryExists(DWORD(f[1])) ? 1 : 0;
      return 1;
    case DB_TBLOP_GET_ENTRY_NAME: {
      std::string name = t ? t->NameA(DWORD(f[1])) : std::string();
      // On a narrow record, size -1 reports only the byte length, for example 5 for "Total". Wide
      // records always go through TextOut.
      f[4] = f[3] == -1 && !r.wide ? DB_INT_PTR(name.size()) : TextOut(r, name, f[2], f[3]);
      return 1;
    }
    case DB_TBLOP_RENAME: {
      DWORD id = DWORD(f[1]);
      DWORD result = 0;
      if (t && t->EntryExists(id)) {
        // The wanted name is normalised to UTF-16 for both widths, and a null name becomes empty.
        std::u16string wanted = r.wide ? std::u16string(f[2] ? As<const WCHAR*>(f[2]) : u"") : Utf8ToUtf16(TextArg(r, f[2]));
        DWORD cursor = 0;
        DWORD holder = t->FindFirstW(&cursor, wanted);
        // If another entry already holds the name, a unique variant of it is used. Renaming an
        // entry to its own name keeps that name.
        if (holder && holder != id) wanted = t->UniqueNameW(wanted);
        result = t->RenameToW(id, wanted);
      }
      f[3] = result;
      return 1;
    }
    case DB_TBLOP_GET_DATA:
      f[4] = t ? GetData(t, DWORD(f[1]), f[2] != 0, f[3]) : 0;
      return 1;
    case DB_TBLOP_SET_DATA:
      f[4] = t ? SetData(t, DWORD(f[1]), f[2] != 0, f[3]) : 0;
      return 1;
    case DB_TBLOP_GET_TEXT: {
      std::string text;
      // -1 marks an entry without text data, distinct from any copy result.
      f[4] = t && DataText(t, DWORD(f[1]), &text) ? TextOut(r, text, f[2], f[3]) : -1;
      return 1;
    }
    case DB_TBLOP_SET_TEXT:
      // The text is stored in the record's width, so a wide call creates a wide text block.
      f[3] = t && t->EntryExists(DWORD(f[1])) ? SetDataText(t, DWORD(f[1]), TextArg(r, f[2]), r.wide != 0) : 0;
      return 1;
    case DB_TBLOP_FIND: {
      DWORD id = 0;
      if (t) {
        std::u16string name = r.wide ? std::u16string(f[1] ? As<const WCHAR*>(f[1]) : u"") : Utf8ToUtf16(TextArg(r, f[1]));
        // f[3] is the cursor. -1 starts a new search, and any other value resumes from what an
        // earlier FIND stored there.
        bool first = f[3] == -1;
        DWORD cursor = first ? 0 : DWORD(f[3]);
        // A zero f[2] means an exact match through the table's own find. A nonzero f[2] means a
        // prefix scan done here.
        if (f[2] == 0) {
          id = first ? t->FindFirstW(&cursor, name) : t->FindNext(&cursor, Utf16ToUtf8(name).c_str());
          cursor = id;  // a named table's next call ends; an unnamed one scans on from here
        } else {
          std::u16string folded = drawbase::platform::FoldCase(name);
          // Both sides are case-folded only when the table is not case-sensitive.
          bool cs = (t->flags() & DB_TABLE_CASE_SENSITIVE) != 0;
          for (DWORD e = first ? t->EntryFirst(&cursor) : t->EntryNext(&cursor); e; e = t->EntryNext(&cursor)) {
            std::u16string n = t->NameW(e);
            if (cs ? n.starts_with(name) : drawbase::platform::FoldCase(n).starts_with(folded)) {
              id = e;
              break;
            }
          }
        }
        // The cursor is saved only on a hit, so a failed search leaves f[3] unchanged.
        if (id) f[3] = DB_INT_PTR(cursor);
      }
      f[4] = id;
      return 1;
    }
    case DB_TBLOP_ENUM: {
      DWORD id = 0;
      if (t) {
        // f[1] is the cursor as in FIND, with -1 starting over. Each hit copies its name to the
        // buffer in f[2] sized by f[3], and f[4] becomes 0 when the entries run out.
        DWORD cursor = f[1] == -1 ? 0 : DWORD(f[1]);
        id = f[1] == -1 ? t->EntryFirst(&cursor) : t->EntryNext(&cursor);
        if (id) {
          f[1] = cursor;
          TextOut(r, t->NameA(id), f[2], f[3]);
        }
      }
      f[4] = id;
      return 1;
    }
    default:
      // An unknown operation is the only case in which Run itself returns 0.
      DB_TRACE("ZRTableInvoke: unknown operation %u", r.op);
      return 0;
  }
}

}  // namespace

extern "C" DRAWBASE_API int ZRTableInvoke(DbTableInvoke* record) {
  // Guarded is given 0 as its fallback result.
  if (!record) return 0;
  return Guarded<int>(0, [&] { return Run(*record); });
}
