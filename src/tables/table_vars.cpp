// Variables: entries whose values are text, read and written as integers, numbers, vertices
// and strings.
#include "tables/table_base.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/foundation.h>
#include <drawbase/vertex.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

using drawbase::platform::Guarded;

using namespace drawbase::tables;
using drawbase::platform::CopyToBuffer;
using drawbase::platform::Utf16ToUtf8;
using drawbase::platform::Utf8ToUtf16;

namespace {

// Number text is cut to this many characters before parsing, and ResolveId reads a resource name
// into a buffer one character larger to hold its terminator.
constexpr size_t kMaxNumberText = 128;  // longest text read as a number

// The value of a live entry as UTF-8; `wide` tells whether it is stored as wide text.
bool ReadText(CTableBase* t, DWORD id, std::string* text, bool* wide) {
  // Variant entries and missing IDs fail; an entry with no data block reads as empty text and
  // succeeds.
  if (!t || !t->EntryExists(id) || t->IsVariantEntry(id)) return false;
  void* data = t->EntryGetData(id);
  *wide = t->EntryType(id) == DB_TABLE_WIDE_TEXT;
  if (!data)
    text->clear();
  else if (*wide)
    *text = Utf16ToUtf8(static_cast<const WCHAR*>(data));
  else
    *text = static_cast<const char*>(data);
  return true;
}

// Only spaces and tabs are trimmed, not other white space.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An integer variable reads its leading whole number, as a base-10 strtol would: white space,
// a sign and digits; text after the digits is ignored (with a trace line), so values stored
// as "12abc" read 12. Text without a leading number, and a number outside 32 bits, is
// refused.
bool ParseLong(std::string_view s, LONG* out) {
  // Leading white space here is any isspace character, unlike Trim, which removes only spaces and
  // tabs.
  s = s.substr(0, kMaxNumberText);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  std::string_view number = s;
  // std::from_chars takes no leading '+', so one is dropped. A '+' followed by '-' is kept, so
  // "+-5" is refused while "+12" reads 12.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  LONG v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // A value that does not fit a LONG makes from_chars report an error, and it is refused.
  if (ec != std::errc()) return false;
  auto rest = std::string_view(end, size_t(s.data() + s.size() - end));
  if (std::any_of(rest.begin(), rest.end(), [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }))
    DB_TRACE("integer '%.*s': text after the number ignored", int(number.size()), number.data());
  *out = v;
  return true;
}

bool ParseDouble(std::string_view s, double* out) {
  s = Trim(s.substr(0, kMaxNumberText));
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Unlike integers, the whole trimmed text must be the number: "1.5" reads 1.5, while "1.5m" and
  // empty text are refused.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return false;
  *out = v;
  return true;
}

// "x,y" or "x,y,z" (z = 0 when missing); a component of +-HUGE_VAL is refused.
bool ParseVertex(std::string_view s, double xyz[3]) {
  s = s.substr(0, kMaxNumberText);
  xyz[2] = 0;
  int n = 0;
  while (n < 3) {
    size_t comma = s.find(',');
    // Each component is the text between commas, trimmed by ParseDouble: "1, 2" gives (1, 2, 0),
    // and "5" stops after one component and fails the count check.
    if (!ParseDouble(s.substr(0, comma), &xyz[n]) || std::fabs(xyz[n]) == HUGE_VAL) return false;
    ++n;
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
    if (n == 3) return false;  // a fourth component
  }
  return n >= 2;
}

// Numbers are written in the shortest form that reads back to the same double, '.' separator.
std::string FormatDouble(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // std::to_chars without a format gives the shortest text that reads back to the same double, so
  // 0.1 becomes "0.1"; if the buffer fails, "0" is written.
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The entry ID of a variable: the ID itself on a variable table; on any other table the
// integer and numeric getters take a string-resource ID whose text names the entry.
DWORD ResolveId(CTableBase* t, DWORD id, bool resource_names) {
  // Variable tables, and callers that pass false, use the ID unchanged.
  if (!t || !resource_names || (t->flags() & DB_TABLE_VARIABLES)) return id;
  char name[kMaxNumberText + 1];
  if (DBAPILoadString(id, name, sizeof name) <= 0) {
    DB_TRACE("table %s: no string resource %u names a variable", t->TableNameA().c_str(), id);
    return 0;
  }
  DWORD cursor = 0;
  // The loaded name is matched the same way as a name given to the Ex functions; the result is 0
  // when no entry has that name.
  return t->FindFirst(&cursor, name);
}

DWORD IdOfName(CTableBase* t, const char* name) {
  DWORD cursor = 0;
  return t ? t->FindFirst(&cursor, name) : 0;
}

DWORD IdOfName(CTableBase* t, std::u16string_view name) {
  DWORD cursor = 0;
  return t ? t->FindFirstW(&cursor, name) : 0;
}

// Reads a variable as one kind: a typed cache of a variable table answers first, else the
// text is parsed; text of another kind fails with a trace line and leaves the output alone.
template <typename Out, typename Cached, typename Parse>
int GetTyped(CTableBase* t, DWORD id, Out* value, Cached cached, Parse parse, const char* kind) {
  if (!t || !value) return 0;
  // cached is a member of CTableBase and is asked only on variable tables; when it declines, the
  // stored text is parsed instead.
  if ((t->flags() & DB_TABLE_VARIABLES) && (t->*cached)(id, value)) return 1;
  std::string text;
  bool wide;
  if (!ReadText(t, id, &text, &wide)) return 0;
  // Each parser writes its output only on success, so a failed read leaves *value as the caller
  // had it.
  if (!parse(text, value)) {
    DB_TRACE("table %s: variable %u '%s' is not %s", t->TableNameA().c_str(), id, text.c_str(), kind);
    return 0;
  }
  return 1;
}

int GetInt(CTableBase* t, DWORD id, LONG* value) {
  return GetTyped(t, id, value, &CTableBase::GetIntVar, ParseLong, "an integer");
}

int GetNumeric(CTableBase* t, DWORD id, double* value) {
  return GetTyped(t, id, value, &CTableBase::GetNumericVar, ParseDouble, "a number");
}

int GetVertex(CTableBase* t, DWORD id, VertexStruct* value) {
  auto parse = [](std::string_view text, VertexStruct* v) {
    double xyz[3];
    if (!ParseVertex(text, xyz)) return false;
    v->x = xyz[0];
    v->y = xyz[1];
    v->z = xyz[2];
    return true;
  };
  return GetTyped(t, id, value, &CTableBase::GetVertexVar, parse, "a vertex");
}

LONG GetString(CTableBase* t, DWORD id, char* buffer, LONG size, BOOL wide_allowed) {
  // A negative or zero size becomes a zero capacity for CopyToBuffer.
  uint32_t cap = size > 0 ? uint32_t(size) : 0;
  std::string text;
  bool wide = false;
  // A wide entry is refused unless wide_allowed; when allowed, its text arrives converted to
  // UTF-8. Every failure passes an empty text to CopyToBuffer and returns -1.
  if (!ReadText(t, id, &text, &wide) || (wide && !wide_allowed)) {
    CopyToBuffer(std::string_view(), buffer, cap);
    return -1;
  }
  return LONG(CopyToBuffer(std::string_view(text), buffer, cap));
}

LONG GetStringW(CTableBase* t, DWORD id, WCHAR* buffer, LONG size) {
  uint32_t cap = size > 0 ? uint32_t(size) : 0;
  std::string text;
  bool wide = false;
  if (!ReadText(t, id, &text, &wide)) {
    CopyToBuffer(std::u16string_view(), buffer, cap);
    return -1;
  }
  // Narrow values are taken as UTF-8 and widened, so both stored forms can be read here.
  return LONG(CopyToBuffer(std::u16string_view(Utf8ToUtf16(text)), buffer, cap));
}

// Stores a copy of `text` (as wide text when `wide`) and frees the block it replaces.
int SetText(CTableBase* t, DWORD id, std::string_view text, bool wide, WORD variable_id) {
  std::string current;
  bool current_wide;
  if (!ReadText(t, id, &current, &current_wide)) {
    DB_TRACE("table: no variable %u to set", id);
    return 0;
  }
  // The comparison is on UTF-8 text. An equal value succeeds even on a locked table, and a narrow
  // entry set through the wide setter with the same text stays narrow.
  if (current == text) return 1;  // unchanged: the block stays as it is
  if (t->locked()) return 0;
  // The copy is made only after the locked check, so a refused set allocates nothing.
  void* copy = wide ? static_cast<void*>(CopyTextW(Utf8ToUtf16(text))) : static_cast<void*>(CopyText(text));
  if (!copy) return 0;
  void* old = t->EntryGetData(id);
  // On failure the new copy is freed and the entry keeps its old block. Only after success is the
  // old block released, unless the setter kept the same pointer.
  if (!(wide ? t->EntrySetDataW(id, copy, variable_id) : t->EntrySetData(id, copy, variable_id, FALSE))) {
    DBAPIDisposeEx(copy);
    return 0;
  }
  if (old != copy) DBAPIDisposeEx(old);
  return 1;
}

int SetInt(CTableBase* t, DWORD id, LONG value) {
  LONG current;
  // The parsed value is compared first, so text that already reads as the value is left alone:
  // setting 12 over "12abc" returns 1 without rewriting the text.
  if (GetInt(t, id, &current) && current == value) return 1;
  return t ? SetText(t, id, std::to_string(value), false, 0) : 0;
}

int SetNumeric(CTableBase* t, DWORD id, double value) {
  double current;
  // NaN never equals itself, so two NaNs are checked separately to count as unchanged.
  if (GetNumeric(t, id, &current) && (current == value || (std::isnan(current) && std::isnan(value)))) return 1;
  return t ? SetText(t, id, FormatDouble(value), false, 0) : 0;
}

int SetVertex(CTableBase* t, DWORD id, const VertexStruct* value) {
  if (!t || !value) return 0;
  // Three components are always written, so (1, 2, 0) becomes "1,2,0"; SetText skips the write
  // when that text is already stored.
  return SetText(t, id, FormatDouble(value->x) + "," + FormatDouble(value->y) + "," + FormatDouble(value->z), false, 0);
}

}  // namespace

extern "C" {

DRAWBASE_API int TableGetIntVar(HTABLE table, DWORD id, LONG* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    // Only the integer and numeric getters by ID resolve string-resource IDs; the vertex and
    // string getters use the ID as given.
    return GetInt(t, ResolveId(t, id, true), value);
  });
}
DRAWBASE_API int TableGetNumericVar(HTABLE table, DWORD id, double* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return GetNumeric(t, ResolveId(t, id, true), value);
  });
}
DRAWBASE_API int TableGetVertexVar(HTABLE table, DWORD id, VertexStruct* value) {
  return Guarded<int>(0, [&] { return GetVertex(TableOf(table), id, value); });
}
DRAWBASE_API LONG TableGetStringVar(HTABLE table, DWORD id, char* buffer, LONG size, BOOL wideAllowed) {
  return Guarded<LONG>(-1, [&] { return GetString(TableOf(table), id, buffer, size, wideAllowed); });
}
DRAWBASE_API LONG TableGetStringVar_w(HTABLE table, DWORD id, WCHAR* buffer, LONG size) {
  return Guarded<LONG>(-1, [&] { return GetStringW(TableOf(table), id, buffer, size); });
}

DRAWBASE_API int TableGetIntVarEx(HTABLE table, const char* name, LONG* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    // The name is looked up through FindFirst from a fresh cursor, so the first entry found with
    // that name is read; a null name fails.
    return name ? GetInt(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API int TableGetNumericVarEx(HTABLE table, const char* name, double* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return name ? GetNumeric(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API int TableGetVertexVarEx(HTABLE table, const char* name, VertexStruct* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return name ? GetVertex(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API LONG TableGetStringVarEx(HTABLE table, const char* name, char* buffer, LONG size, BOOL wideAllowed) {
  return Guarded<LONG>(-1, [&] {
    CTableBase* t = TableOf(table);
    return GetString(t, name ? IdOfName(t, name) : 0, buffer, size, wideAllowed);
  });
}
DRAWBASE_API LONG TableGetStringVarEx_w(HTABLE table, const char* name, WCHAR* buffer, LONG size) {
  return Guarded<LONG>(-1, [&] {
    CTableBase* t = TableOf(table);
    return GetStringW(t, name ? IdOfName(t, name) : 0, buffer, size);
  });
}
DRAWBASE_API LONG TableGetStringVarEx_w2(HTABLE table, const WCHAR* name, WCHAR* buffer, LONG size) {
  return Guarded<LONG>(-1, [&] {
    CTableBase* t = TableOf(table);
    // The wide name is matched with FindFirstW directly, without conversion to UTF-8.
    return GetStringW(t, name ? IdOfName(t, std::u16string_view(name)) : 0, buffer, size);
  });
}

DRAWBASE_API int TableSetIntVar(HTABLE table, DWORD id, LONG value) {
  return Guarded<int>(0, [&] { return SetInt(TableOf(table), id, value); });
}
DRAWBASE_API int TableSetNumericVar(HTABLE table, DWORD id, double value) {
  return Guarded<int>(0, [&] { return SetNumeric(TableOf(table), id, value); });
}
DRAWBASE_API int TableSetVertexVar(HTABLE table, DWORD id, const VertexStruct* value) {
  return Guarded<int>(0, [&] { return SetVertex(TableOf(table), id, value); });
}
DRAWBASE_API int TableSetStringVar(HTABLE table, DWORD id, const char* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    // The string setters pass the low 16 bits of the ID as the variable ID; the integer, numeric
    // and vertex setters pass 0.
    return t ? SetText(t, id, value ? value : "", false, WORD(id & 0xFFFF)) : 0;
  });
}
DRAWBASE_API int TableSetStringVar_w(HTABLE table, DWORD id, const WCHAR* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return t ? SetText(t, id, value ? Utf16ToUtf8(value) : std::string(), true, WORD(id & 0xFFFF)) : 0;
  });
}

DRAWBASE_API int TableSetIntVarEx(HTABLE table, const char* name, LONG value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return name ? SetInt(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API int TableSetNumericVarEx(HTABLE table, const char* name, double value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return name ? SetNumeric(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API int TableSetVertexVarEx(HTABLE table, const char* name, const VertexStruct* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    return name ? SetVertex(t, IdOfName(t, name), value) : 0;
  });
}
DRAWBASE_API int TableSetStringVarEx(HTABLE table, const char* name, const char* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    DWORD id = name ? IdOfName(t, name) : 0;
    // Unlike the other name setters, this one checks for an unknown name before SetText is
    // reached.
    return id ? SetText(t, id, value ? value : "", false, WORD(id & 0xFFFF)) : 0;
  });
}
DRAWBASE_API int TableSetStringVarEx_w(HTABLE table, const char* name, const WCHAR* value) {
  return Guarded<int>(0, [&] {
    CTableBase* t = TableOf(table);
    DWORD id = name ? IdOfName(t, name) : 0;
    return id ? SetText(t, id, value ? Utf16ToUtf8(value) : std::string(), true, WORD(id & 0xFFFF)) : 0;
  });
}

}  // extern "C"
