// Brush styles: the records of the brush style table and their data (bitmap blocks, hatch
// values, lists of pattern lines), their creation, overwrite and disposal with notifications,
// deep copies and comparison.
#include "tables/brush_internal.h"

#include "tables/style_notify.h"
#include "tables/style_text.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <cmath>
#include <cstring>
#include <string>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// Resource text IDs for the reserved names, each used with its English text as the fallback.
constexpr uint32_t kNoneText = 28806;
constexpr uint32_t kSolidText = 28807;

bool Same(std::u16string_view a, std::u16string_view b) { return platform::CompareNoCase(a, b) == 0; }

WORD Kind(const BrushStyleStruct& r) { return WORD(r.flags & DB_BRUSH_KIND_MASK); }

// The list head only for the pattern-line kind, so a bitmap pointer or hatch value is never walked
// as a list.
BrushPatternStruct* Lines(const BrushStyleStruct& r) {
  return Kind(r) == DB_BRUSH_LINES ? reinterpret_cast<BrushPatternStruct*>(r.data) : nullptr;
}

// The deep copy of a record as bytes: the record (its data field cleared unless it holds a
// hatch value), then the bitmap bytes or the pattern lines in order (links cleared).
std::vector<uint8_t> Flatten(const BrushStyleStruct& r) {
  // Pointers mean nothing in a byte copy, so only a hatch value stays in the copied head.
  BrushStyleStruct head = r;
  if (Kind(r) != DB_BRUSH_HATCH) head.data = 0;
  // The size is cleared for lines and for null data; a bitmap's size then equals the byte count
  // that follows, which BrushStyleDataFromBytes checks.
  if (Kind(r) == DB_BRUSH_LINES || !r.data) head.size = 0;
  bool bitmap = (Kind(r) == DB_BRUSH_BITMAP || Kind(r) == DB_BRUSH_BITMAP_T) && r.data;
  size_t lines = 0;
  for (const BrushPatternStruct* p = Lines(r); p; p = p->next) ++lines;
  // A 10-byte bitmap gives sizeof head + 10 bytes; three lines give sizeof head + 3 *
  // sizeof(BrushPatternStruct).
  std::vector<uint8_t> out(sizeof head + (bitmap ? r.size : 0) + lines * sizeof(BrushPatternStruct));
  uint8_t* at = out.data();
  std::memcpy(at, &head, sizeof head);
  at += sizeof head;
  if (bitmap) {
    std::memcpy(at, reinterpret_cast<const void*>(r.data), r.size);
    at += r.size;
  }
  for (const BrushPatternStruct* p = Lines(r); p; p = p->next) {
    BrushPatternStruct line = *p;
    // Links are cleared; BrushStyleDataFromBytes links the lines again in this order.
    line.next = nullptr;
    std::memcpy(at, &line, sizeof line);
    at += sizeof line;
  }
  return out;
}

// Reads the next link before freeing each line; a null list frees nothing.
void FreeLines(BrushPatternStruct* p) {
  while (p) {
    BrushPatternStruct* next = p->next;
    DBAPIDisposeEx(p);
    p = next;
  }
}

// Checks lines rebuilt from bytes: every value finite and the count within DB_BRUSH_MAX_DASHES;
// only the first `count` dashes are checked.
bool FiniteLine(const BrushPatternStruct& p) {
  if (!std::isfinite(p.angle) || !std::isfinite(p.originX) || !std::isfinite(p.originY) ||
      !std::isfinite(p.offsetX) || !std::isfinite(p.offsetY) || p.count > DB_BRUSH_MAX_DASHES)
    return false;
  for (int i = 0; i < p.count; ++i)
    if (!std::isfinite(p.dashes[i])) return false;
  return true;
}

// A deep copy of the record's data into `to` (whose data is empty); false when memory is short.
bool CopyData(const BrushStyleStruct& from, BrushStyleStruct* to) {
  *to = from;
  // The copied pointer is cleared first, so a failure leaves `to` with data 0 and never pointing
  // at `from`'s memory.
  to->data = 0;
  switch (Kind(from)) {
    case DB_BRUSH_HATCH:
      // A hatch value is copied as is; it owns no memory.
      to->data = from.data;
      return true;
    case DB_BRUSH_LINES: {
      // The tail pointer keeps the order: A then B copies to A' then B'.
      BrushPatternStruct* tail = nullptr;
      for (const BrushPatternStruct* p = Lines(from); p; p = p->next) {
        auto* line = static_cast<BrushPatternStruct*>(DBAPINewEx(sizeof(BrushPatternStruct)));
        if (!line) {
          // Lines already copied are freed before reporting failure.
          FreeLines(reinterpret_cast<BrushPatternStruct*>(to->data));
          to->data = 0;
          return false;
        }
        *line = *p;
        line->next = nullptr;
        if (tail) tail->next = line;
        else to->data = reinterpret_cast<DB_UINT_PTR>(line);
        tail = line;
      }
      return true;
    }
    default:
      // Null bitmap data copies as null with size 0.
      if (!from.data) {
        to->size = 0;
        return true;
      }
      // A zero size with non-null data still allocates one byte, so the copy keeps a non-null
      // block.
      void* block = DBAPINewEx(from.size ? from.size : 1);
      if (!block) return false;
      std::memcpy(block, reinterpret_cast<const void*>(from.data), from.size);
      to->data = reinterpret_cast<DB_UINT_PTR>(block);
      return true;
  }
}

// Exact comparison of every field and of the first `count` dashes (at most DB_BRUSH_MAX_DASHES).
bool SameLine(const BrushPatternStruct& a, const BrushPatternStruct& b) {
  if (a.angle != b.angle || a.originX != b.originX || a.originY != b.originY || a.offsetX != b.offsetX ||
      a.offsetY != b.offsetY || a.count != b.count)
    return false;
  for (int i = 0; i < a.count && i < DB_BRUSH_MAX_DASHES; ++i)
    if (a.dashes[i] != b.dashes[i]) return false;
  return true;
}

// All flag bits must match, not only the kind. Hatches compare by value, lines one by one in order
// with equal lengths, and bitmaps by bytes, with null data counting as size 0.
bool SameBrush(const BrushStyleStruct& a, const BrushStyleStruct& b) {
  if (a.flags != b.flags) return false;
  switch (Kind(a)) {
    case DB_BRUSH_HATCH:
      return a.data == b.data;
    case DB_BRUSH_LINES: {
      const BrushPatternStruct *p = Lines(a), *q = Lines(b);
      for (; p && q; p = p->next, q = q->next)
        if (!SameLine(*p, *q)) return false;
      return !p && !q;
    }
    default: {
      DWORD sa = a.data ? a.size : 0, sb = b.data ? b.size : 0;
      return sa == sb && (sa == 0 || std::memcmp(reinterpret_cast<const void*>(a.data),
                                                 reinterpret_cast<const void*>(b.data), sa) == 0);
    }
  }
}

// The line with its fields made as BrushPatternNew makes them; false for a non-finite value.
bool MakeLine(double angle, double ox, double oy, double dx, double dy, LONG count, const double* dashes,
              BrushPatternStruct* out) {
  // Any non-finite value rejects the whole line.
  if (!std::isfinite(angle) || !std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(dx) || !std::isfinite(dy))
    return false;
  // The count is clamped: -3 gives 0, and anything above DB_BRUSH_MAX_DASHES gives
  // DB_BRUSH_MAX_DASHES.
  int n = count < 0 ? 0 : count > DB_BRUSH_MAX_DASHES ? DB_BRUSH_MAX_DASHES : int(count);
  // A null `dashes` gives zeros, which the dot rule below turns into short dashes.
  double d[DB_BRUSH_MAX_DASHES + 1] = {};
  for (int i = 0; i < n; ++i) {
    d[i] = dashes ? dashes[i] : 0.0;
    if (!std::isfinite(d[i])) return false;
  }
  // A leading gap moves to the end (merged with a trailing gap); the line's origin follows it.
  if (n > 0 && d[0] < 0) {
    // {-1, 2, -3} becomes {2, -4} with n 2, and {-1, 2} becomes {2, -1}; the origin moves forward
    // along the angle by the gap's length.
    double gap = d[0];
    std::memmove(d, d + 1, sizeof(double) * size_t(n - 1));
    if (n > 1 && d[n - 2] < 0) {
      d[n - 2] += gap;
      --n;
    } else {
      d[n - 1] = gap;
    }
    ox -= std::cos(angle) * gap;
    oy -= std::sin(angle) * gap;
  }
  // Dots become short dashes taken from the element after them, which stops at 0.
  double sum = 0;
  // Elements of magnitude 1e-7 or less are dots; unit is a thousandth of the other magnitudes'
  // sum.
  for (int i = 0; i < n; ++i)
    if (std::fabs(d[i]) > 1e-7) sum += std::fabs(d[i]);
  if (sum > 0) {
    double unit = sum / 1000;
    double was[DB_BRUSH_MAX_DASHES];
    std::memcpy(was, d, sizeof(double) * size_t(n));
    for (int i = 0; i < n; ++i) {
      // Reads the original values in `was`, so a dot is recognised even after a neighbour has
      // taken from it. With {2, 0, -2}, the sum is 4 and unit is 0.004: the dot becomes 0.004 and
      // the gap after it becomes -1.996.
      if (std::fabs(was[i]) > 1e-7) continue;
      d[i] = unit;
      // The element after the last one is the first; j equals i only when n is 1.
      int j = (i + 1) % n;
      if (j == i) continue;
      if (was[j] > 1e-7) d[j] = std::fmax(0.0, d[j] - unit);
      else if (was[j] < -1e-7) d[j] = std::fmin(0.0, d[j] + unit);
    }
  }
  *out = BrushPatternStruct{};
  out->angle = angle;
  out->originX = ox;
  out->originY = oy;
  out->offsetX = dx;
  out->offsetY = dy;
  out->count = WORD(n);
  std::memcpy(out->dashes, d, sizeof(double) * size_t(n));
  return true;
}

}  // namespace

// Null for a null table, ID 0 or an ID with no entry.
BrushStyleStruct* BrushRecord(CTableBase* t, DWORD id) {
  if (!t || !id || !t->EntryExists(id)) return nullptr;
  return static_cast<BrushStyleStruct*>(t->EntryGetData(id));
}

// Lookup follows the table's FindFirstW; "None" and an empty name give 0, the ID that
// BrushStyleGetName names "None".
DWORD FindBrush(HTABLE table, std::u16string_view name) {
  CTableBase* t = TableOf(table);
  if (!t || name.empty() || Same(name, ResourceTextW(kNoneText, u"None"))) return 0;
  DWORD cursor = 0;
  return t->FindFirstW(&cursor, name);
}

// Both names are compared without case.
bool IsReservedBrushName(std::u16string_view name) {
  return Same(name, ResourceTextW(kNoneText, u"None")) || Same(name, ResourceTextW(kSolidText, u"Solid"));
}

// The line's own link is cleared so it ends the list; `data` must be 0 or the head of a line list.
void AppendPattern(BrushStyleStruct* record, BrushPatternStruct* line) {
  line->next = nullptr;
  BrushPatternStruct** at = reinterpret_cast<BrushPatternStruct**>(&record->data);
  while (*at) at = &(*at)->next;
  *at = line;
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

namespace {
// A null pointer becomes an empty view, which the callers reject as a name.
std::u16string_view View(const WCHAR* s) { return s ? std::u16string_view(s) : std::u16string_view(); }
}  // namespace

extern "C" {

DRAWBASE_API HTABLE BrushStyleGetHandle(HDRAWING drawing) {
  return DrawingGetTableEx(drawing, DB_DWG_TABLE_BRUSHSTYLES);
}

// An existing name is overwritten in place: its data is freed, its flags replaced and the same ID
// returned with a change notification. Otherwise a new record is added and a creation notification
// is sent.
DRAWBASE_API DWORD BrushStyleNew(HTABLE table, const WCHAR* name, WORD flags) {
  CTableBase* t = TableOf(table);
  std::u16string_view n = View(name);
  if (!t || n.empty() || Same(n, ResourceTextW(kNoneText, u"None"))) {
    DB_TRACE("BrushStyleNew: no table, an empty name or \"None\"");
    return 0;
  }
  return Guarded<DWORD>(0, [&]() -> DWORD {
    DWORD cursor = 0;
    DWORD id = t->FindFirstW(&cursor, n);
    if (BrushStyleStruct* r = BrushRecord(t, id)) {
      // The flattened before-image must be taken before the data is freed.
      std::vector<uint8_t> before = Flatten(*r);
      BrushStyleDataDisposeEx(r, 0);
      r->flags = flags;
      r->size = 0;
      NotifyStyleChanged(table, id, before.data(), before.size(), r, t->NameW(id));
      return id;
    }
    auto* r = static_cast<BrushStyleStruct*>(DBAPINewEx(sizeof(BrushStyleStruct)));
    if (!r) return 0;
    r->flags = flags;
    DWORD added = t->AddNamedW(n, r, sizeof(BrushStyleStruct));
    if (!added) {
      // The table did not take the record, so it is freed here.
      DBAPIDisposeEx(r);
      return 0;
    }
    NotifyStyleAdded(table, added, r);
    return added;
  });
}

DRAWBASE_API int BrushStyleDispose(HTABLE table, DWORD id) {
  CTableBase* t = TableOf(table);
  BrushStyleStruct* r = BrushRecord(t, id);
  if (!r) return 0;
  return Guarded<int>(0, [&] {
    // The copy and the name are taken first; the deletion notification needs them after the entry
    // is gone.
    std::vector<uint8_t> copy = Flatten(*r);
    std::u16string name = t->NameW(id);
    BrushStyleDataDisposeEx(r, 0);
    TableEntryDelete(table, id, 1);
    NotifyStyleDeleted(table, id, name, copy.data(), copy.size());
    return 1;
  });
}

// Lines are freed one by one, a hatch holds no memory, and any other kind frees its block.
// Clearing data and size makes a second call free nothing; `freeRecord` also frees the record
// itself.
DRAWBASE_API void BrushStyleDataDisposeEx(BrushStyleStruct* record, int freeRecord) {
  if (!record) return;
  switch (Kind(*record)) {
    case DB_BRUSH_LINES:
      FreeLines(reinterpret_cast<BrushPatternStruct*>(record->data));
      break;
    case DB_BRUSH_HATCH:
      break;
    default:
      DBAPIDisposeEx(reinterpret_cast<void*>(record->data));
      break;
  }
  record->data = 0;
  record->size = 0;
  if (freeRecord) DBAPIDisposeEx(record);
}

// The entry stays, with empty data.
DRAWBASE_API void BrushStyleDataDispose(HTABLE table, DWORD id) {
  BrushStyleDataDisposeEx(BrushRecord(TableOf(table), id), 0);
}

// A new record with deep-copied data; when memory runs short during the data copy it sets the API
// result to 1 and returns null.
DRAWBASE_API BrushStyleStruct* BrushStyleDataCopy(const BrushStyleStruct* record) {
  if (!record) return nullptr;
  auto* copy = static_cast<BrushStyleStruct*>(DBAPINewEx(sizeof(BrushStyleStruct)));
  if (!copy) return nullptr;
  if (!CopyData(*record, copy)) {
    DBAPIDisposeEx(copy);
    DBAPISetResult(1);
    return nullptr;
  }
  return copy;
}

// Reverses Flatten. A hatch allows no bytes after the head, lines need a whole number of finite
// line records, and a bitmap needs exactly head.size bytes; any mismatch gives null.
DRAWBASE_API BrushStyleStruct* BrushStyleDataFromBytes(const void* bytes, DWORD size) {
  if (!bytes || size < sizeof(BrushStyleStruct)) return nullptr;
  BrushStyleStruct head;
  std::memcpy(&head, bytes, sizeof head);
  const auto* rest = static_cast<const uint8_t*>(bytes) + sizeof head;
  size_t left = size - sizeof head;
  BrushStyleStruct flat = head;
  flat.data = 0;
  switch (Kind(head)) {
    case DB_BRUSH_HATCH:
      if (left) return nullptr;
      flat.data = head.data;
      return BrushStyleDataCopy(&flat);
    case DB_BRUSH_LINES: {
      if (left % sizeof(BrushPatternStruct)) return nullptr;
      auto* out = static_cast<BrushStyleStruct*>(DBAPINewEx(sizeof(BrushStyleStruct)));
      if (!out) return nullptr;
      *out = flat;
      out->size = 0;
      for (size_t at = 0; at < left; at += sizeof(BrushPatternStruct)) {
        auto* line = static_cast<BrushPatternStruct*>(DBAPINewEx(sizeof(BrushPatternStruct)));
        // The copied next link comes from the bytes; AppendPattern overwrites it.
        if (line) std::memcpy(line, rest + at, sizeof(BrushPatternStruct));
        // One failed line frees every line built so far, together with the record.
        if (!line || !FiniteLine(*line)) {
          DBAPIDisposeEx(line);
          BrushStyleDataDisposeEx(out, 1);
          return nullptr;
        }
        AppendPattern(out, line);
      }
      return out;
    }
    default:
      if (left != head.size) return nullptr;
      // Points into the caller's bytes only until BrushStyleDataCopy copies them into its own
      // block.
      flat.data = left ? reinterpret_cast<DB_UINT_PTR>(rest) : 0;
      return BrushStyleDataCopy(&flat);
  }
}

DRAWBASE_API LONG BrushStyleTableClear(HTABLE table, int disposeData) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  return Guarded<LONG>(0, [&] {
    std::vector<DWORD> ids;
    DWORD cursor = 0;
    // IDs are collected before any deletion, so the walk never runs over entries being deleted. No
    // notifications are sent, unlike BrushStyleDispose.
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) ids.push_back(id);
    for (DWORD id : ids) {
      if (disposeData) BrushStyleDataDisposeEx(BrushRecord(t, id), 1);
      t->EntryDelete(id, 0);
    }
    return LONG(ids.size());
  });
}

// Swaps kind bits, size and data between the table record and the caller's record; other flag bits
// stay. The caller then owns the old data: a hatch entry given a bitmap hands back the hatch
// value.
DRAWBASE_API int BrushStyleSwitchData(HTABLE table, DWORD id, BrushStyleStruct* record) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r || !record) return 0;
  WORD kind = Kind(*r);
  r->flags = WORD((r->flags & ~DB_BRUSH_KIND_MASK) | Kind(*record));
  record->flags = WORD((record->flags & ~DB_BRUSH_KIND_MASK) | kind);
  std::swap(r->size, record->size);
  std::swap(r->data, record->data);
  return 1;
}

// 0 for a missing style.
DRAWBASE_API WORD BrushStyleGetFlags(HTABLE table, DWORD id) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  return r ? r->flags : 0;
}

DRAWBASE_API DWORD BrushStyleGetID(HTABLE table, const WCHAR* name) {
  return Guarded<DWORD>(0, [&] { return FindBrush(table, View(name)); });
}

DRAWBASE_API LONG BrushStyleGetName(HTABLE table, DWORD id, WCHAR* buffer, LONG size) {
  // No room for a null buffer or a size of 0 or less.
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::u16string name;
    // ID 0 is named "None"; an unknown table gives an empty name.
    if (id == 0) name = ResourceTextW(kNoneText, u"None");
    else if (CTableBase* t = TableOf(table)) name = t->NameW(id);
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

// A hatch returns its value and a line style its list head as an integer, with `block` left null;
// a bitmap returns its size and its block, or 0 for null data.
DRAWBASE_API DB_INT_PTR BrushStyleGetBitmap(HTABLE table, DWORD id, void** block) {
  if (block) *block = nullptr;
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r) return 0;
  if (Kind(*r) == DB_BRUSH_HATCH || Kind(*r) == DB_BRUSH_LINES) return DB_INT_PTR(r->data);
  if (block) *block = reinterpret_cast<void*>(r->data);
  return r->data ? DB_INT_PTR(r->size) : 0;
}

// The record takes ownership of `block`, and the old data is freed unless it is the same pointer;
// the size is read with DBAPIMemSize and the kind is not changed.
DRAWBASE_API int BrushStyleSetBitmapData(HTABLE table, DWORD id, void* block) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r) return 0;
  if (reinterpret_cast<DB_UINT_PTR>(block) != r->data) BrushStyleDataDisposeEx(r, 0);
  r->data = reinterpret_cast<DB_UINT_PTR>(block);
  r->size = DWORD(DBAPIMemSize(block));
  return 1;
}

// The new state is built first, so a failed allocation leaves the record unchanged. A line kind
// starts with an empty list, a bitmap of size 0 gets null data, and flag bits other than the kind
// are kept.
DRAWBASE_API int BrushStyleSetBitmap(HTABLE table, DWORD id, WORD kind, const void* bytes, DWORD size,
                                     DB_UINT_PTR hatch) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r || kind > DB_BRUSH_LINES || ((kind == DB_BRUSH_BITMAP || kind == DB_BRUSH_BITMAP_T) && size && !bytes)) return 0;
  BrushStyleStruct next{};
  next.flags = WORD((r->flags & ~DB_BRUSH_KIND_MASK) | kind);
  if (kind == DB_BRUSH_HATCH) {
    next.data = hatch;
  } else if (kind != DB_BRUSH_LINES && size) {
    void* block = DBAPINewEx(size);
    if (!block) return 0;
    std::memcpy(block, bytes, size);
    next.data = reinterpret_cast<DB_UINT_PTR>(block);
    next.size = size;
  }
  BrushStyleDataDisposeEx(r, 0);
  *r = next;
  return 1;
}

// The line is normalized by MakeLine; null for a non-finite value or no memory. The caller owns
// the line, whose next link is null.
DRAWBASE_API BrushPatternStruct* BrushPatternNew(double angle, double originX, double originY, double offsetX,
                                                 double offsetY, LONG count, const double* dashes) {
  BrushPatternStruct line;
  if (!MakeLine(angle, originX, originY, offsetX, offsetY, count, dashes, &line)) {
    DB_TRACE("BrushPatternNew: a value is not finite");
    return nullptr;
  }
  auto* p = static_cast<BrushPatternStruct*>(DBAPINewEx(sizeof(BrushPatternStruct)));
  if (p) *p = line;
  return p;
}

DRAWBASE_API int BrushPatternGetData(const BrushPatternStruct* p, double* angle, double* originX, double* originY,
                                     double* offsetX, double* offsetY, LONG* count, double* dashes) {
  if (!p) return 0;
  if (angle) *angle = p->angle;
  if (originX) *originX = p->originX;
  if (originY) *originY = p->originY;
  if (offsetX) *offsetX = p->offsetX;
  if (offsetY) *offsetY = p->offsetY;
  // The count is clamped, and `dashes` must hold that many values.
  int n = p->count > DB_BRUSH_MAX_DASHES ? DB_BRUSH_MAX_DASHES : p->count;
  if (count) *count = n;
  if (dashes) std::memcpy(dashes, p->dashes, sizeof(double) * size_t(n));
  return 1;
}

DRAWBASE_API int BrushPatternSetData(BrushPatternStruct* p, double angle, double originX, double originY,
                                     double offsetX, double offsetY, LONG count, const double* dashes) {
  if (!p) return 0;
  BrushPatternStruct line;
  if (!MakeLine(angle, originX, originY, offsetX, offsetY, count, dashes, &line)) return 0;
  // Keeps the line's place in its list.
  line.next = p->next;
  *p = line;
  return 1;
}

// Prepends, unlike AppendPattern: adding C to A then B gives C, A, B. The style takes ownership of
// the line.
DRAWBASE_API int BrushStyleAddPattern(HTABLE table, DWORD id, BrushPatternStruct* pattern) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r || !pattern || Kind(*r) != DB_BRUSH_LINES) return 0;
  pattern->next = Lines(*r);
  r->data = reinterpret_cast<DB_UINT_PTR>(pattern);
  return 1;
}

// Unlinks and frees the line only when it belongs to this style; otherwise it returns 0 and frees
// nothing.
DRAWBASE_API int BrushStyleDeletePattern(HTABLE table, DWORD id, BrushPatternStruct* pattern) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  if (!r || !pattern || Kind(*r) != DB_BRUSH_LINES) return 0;
  for (BrushPatternStruct** at = reinterpret_cast<BrushPatternStruct**>(&r->data); *at; at = &(*at)->next) {
    if (*at == pattern) {
      *at = pattern->next;
      DBAPIDisposeEx(pattern);
      return 1;
    }
  }
  return 0;
}

DRAWBASE_API BrushPatternStruct* BrushStyleGetFirstPattern(HTABLE table, DWORD id, DB_UINT_PTR* cursor) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  BrushPatternStruct* first = r ? Lines(*r) : nullptr;
  // The cursor holds the following line, or 0 at the end.
  if (cursor) *cursor = first ? reinterpret_cast<DB_UINT_PTR>(first->next) : 0;
  return first;
}

DRAWBASE_API BrushPatternStruct* BrushStyleGetNextPattern(HTABLE table, DWORD id, DB_UINT_PTR* cursor) {
  BrushStyleStruct* r = BrushRecord(TableOf(table), id);
  // A cursor of 0 means the walk has ended; each step searches the list from its head.
  if (!cursor || !*cursor || !r) return nullptr;
  auto* want = reinterpret_cast<BrushPatternStruct*>(*cursor);
  // A cursor that is no line of this style (the line was deleted since) ends the walk.
  for (BrushPatternStruct* p = Lines(*r); p; p = p->next) {
    if (p == want) {
      *cursor = reinterpret_cast<DB_UINT_PTR>(p->next);
      return p;
    }
  }
  *cursor = 0;
  return nullptr;
}

DRAWBASE_API DWORD BrushStyleCheck(HTABLE table, DWORD id, const BrushStyleStruct* record) {
  CTableBase* t = TableOf(table);
  // Compares the given record if there is one, otherwise the stored record of `id`; `id` itself is
  // skipped and the first matching entry is returned.
  const BrushStyleStruct* want = record ? record : BrushRecord(t, id);
  if (!t || !want) return 0;
  DWORD cursor = 0;
  for (DWORD other = t->EntryFirst(&cursor); other; other = t->EntryNext(&cursor)) {
    if (other == id) continue;
    const BrushStyleStruct* r = BrushRecord(t, other);
    if (r && SameBrush(*r, *want)) return other;
  }
  return 0;
}

DRAWBASE_API int BrushStyleGradientBrushDataUpdate(BrushGradientData* data, const double* extents) {
  if (!data || !extents) return 0;
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(extents[i])) return 0;
  // `extents` is {minX, minY, maxX, maxY}; reversed bounds are rejected.
  if (extents[0] > extents[2] || extents[1] > extents[3]) return 0;
  // focusScale is clamped to 0..1, and a non-finite value becomes 0.
  data->focusScale = std::isfinite(data->focusScale) ? std::fmin(1.0f, std::fmax(0.0f, data->focusScale)) : 0.0f;
  if (data->fitMode == 1) return 1;
  // The centre is the middle of the extents unless centerPointMode is 1.
  double cx = (extents[0] + extents[2]) / 2, cy = (extents[1] + extents[3]) / 2;
  if (data->centerPointMode == 1) {
    if (!std::isfinite(data->center[0]) || !std::isfinite(data->center[1])) return 0;
    cx = data->center[0];
    cy = data->center[1];
  }
  double a = std::isfinite(data->angle) ? data->angle : 0.0;
  double ux = std::cos(a), uy = std::sin(a);
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  // Each corner is projected on the angle's direction (bit 0 of k picks maxX, bit 1 picks maxY).
  // With extents {0,0,4,2}, angle 0 and centre (2,1), the projections run from -2 to 2, giving a
  // start of (0,1) and an end of (4,1).
  for (int k = 0; k < 4; ++k) {
    double x = extents[(k & 1) ? 2 : 0], y = extents[(k & 2) ? 3 : 1];
    double t = (x - cx) * ux + (y - cy) * uy;
    lo = std::fmin(lo, t);
    hi = std::fmax(hi, t);
  }
  data->start[0] = cx + lo * ux;
  data->start[1] = cy + lo * uy;
  data->end[0] = cx + hi * ux;
  data->end[1] = cy + hi * uy;
  return 1;
}

}  // extern "C"
