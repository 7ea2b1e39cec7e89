// Line styles: the records of the line style table, their creation, overwrite and disposal
// with notifications, names and special IDs, and the per-style getters.
#include "tables/linestyle_internal.h"

#include "tables/shape_table.h"
#include "tables/style_host.h"
#include "tables/style_notify.h"
#include "tables/style_text.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/foundation.h>

#include <cmath>
#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

constexpr uint32_t kUndefinedText = 28800;
constexpr uint32_t kIndeterminateText = 28801;

// Case-insensitive comparison.
bool Same(std::u16string_view a, std::u16string_view b) { return platform::CompareNoCase(a, b) == 0; }

std::u16string_view View(const WCHAR* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// The special ID a name stands for, or 1 when it is not a special name. Only names of a
// special name's length are compared (case folding keeps the length of these ASCII names).
LONG SpecialId(std::u16string_view name) {
  // Built once. The name at index k came from ID -k, so returning -k gives that ID back.
  static const std::u16string names[4] = {SpecialStyleName(0), SpecialStyleName(-1), SpecialStyleName(-2),
                                          SpecialStyleName(-3)};
  for (LONG k = 0; k < 4; ++k)
    if (name.size() == names[k].size() && Same(name, names[k])) return -k;
  return 1;
}

}  // namespace

// Any other ID gives the empty string. Two of the names come from resource text, with the given
// fallbacks.
std::u16string SpecialStyleName(LONG id) {
  switch (id) {
    case DB_LS_UNDEFINED: return ResourceTextW(kUndefinedText, u"UNDEFINED");
    case DB_LS_INDETERMINATE: return ResourceTextW(kIndeterminateText, u"INDETERMINATE");
    case DB_LS_BYLAYER: return u"BYLAYER";
    case DB_LS_BYBLOCK: return u"BYBLOCK";
    default: return {};
  }
}

// IDs of 0 or below, and missing entries, give null.
LineStyleStruct* StyleRecord(CTableBase* t, LONG id) {
  if (!t || id <= 0 || !t->EntryExists(DWORD(id))) return nullptr;
  return static_cast<LineStyleStruct*>(t->EntryGetData(DWORD(id)));
}

// A special or missing ID reads style 1. The result is null only with no table or when style 1 is
// missing too.
const LineStyleStruct* ReadStyle(HTABLE table, LONG id) {
  CTableBase* t = TableOf(table);
  if (!t) return nullptr;
  if (const LineStyleStruct* r = StyleRecord(t, id)) return r;
  return StyleRecord(t, 1);
}

LONG FindStyle(HTABLE table, std::u16string_view name) {
  CTableBase* t = TableOf(table);
  if (!t || name.empty()) return 0;
  DWORD cursor = 0;
  return LONG(t->FindFirstW(&cursor, name));
}

// For each shape with a box, the four corners of {x0, y0, x1, y1} are scaled, rotated by `angle`
// and offset, and the width is the largest distance from the origin. For example, box (0, 0, 1, 1)
// with scale 2, angle 0 and offset (3, 0) gives corners (3, 0), (5, 0), (3, 2) and (5, 2), so the
// width is hypot(5, 2) ≈ 5.385.
double ShapesWidth(HTABLE shapes, const LineStyleStruct& r) {
  double width = 0;
  for (int i = 0; i < r.count && i < DB_LS_MAX_ITEMS; ++i) {
    const ShapeStruct& s = r.shapes[i];
    double box[4];
    if (s.kind == DB_SHAPE_NONE || !ShapeBox(shapes, s.shapeId, box)) continue;
    double c = std::cos(s.angle), n = std::sin(s.angle);
    for (int k = 0; k < 4; ++k) {
      double x = box[(k & 1) ? 2 : 0] * s.scale, y = box[(k & 2) ? 3 : 1] * s.scale;
      double px = x * c - y * n + s.x, py = x * n + y * c + s.y;
      width = std::fmax(width, std::hypot(px, py));
    }
  }
  return width;
}

// Width and name are not compared, only the first `count` items and shapes, with exact double
// equality.
bool SameDefinition(const LineStyleStruct& a, const LineStyleStruct& b) {
  if (a.flags != b.flags || a.alignment != b.alignment || a.count != b.count || a.length != b.length) return false;
  for (int i = 0; i < a.count && i < DB_LS_MAX_ITEMS; ++i) {
    if (a.items[i] != b.items[i]) return false;
    const ShapeStruct &x = a.shapes[i], &y = b.shapes[i];
    if (x.kind != y.kind || x.shapeId != y.shapeId || x.scale != y.scale || x.angle != y.angle || x.x != y.x ||
        x.y != y.y)
      return false;
  }
  return true;
}

// Returns the ID, or 0 when the input is refused. An existing name is overwritten in place and
// keeps its ID. Otherwise a new record is added.
LONG DefineStyle(HTABLE table, std::u16string_view name, WORD flags, DWORD alignment, LONG count,
                 const double* items, const ShapeStruct* shapes) {
  CTableBase* t = TableOf(table);
  if (!t || name.empty()) {
    DB_TRACE("line style: %s", t ? "empty name" : "no table");
    return 0;
  }
  // For example, "ByLayer" is refused, whatever its case.
  if (SpecialId(name) <= 0) {
    DB_TRACE("line style: '%s' is the name of a special ID", platform::Utf16ToUtf8(name).c_str());
    return 0;
  }
  // The count is clamped before any item is read.
  if (count < 0) count = 0;
  if (count > DB_LS_MAX_ITEMS) count = DB_LS_MAX_ITEMS;
  LineStyleStruct r{};
  r.flags = flags;
  r.alignment = alignment;
  r.count = WORD(count);
  for (int i = 0; i < count; ++i) {
    // Null `items` give zero-length items. The length is the sum of magnitudes, so {5, -2, 0.5,
    // -2} gives 9.5.
    double v = items ? items[i] : 0.0;
    if (!std::isfinite(v)) {
      DB_TRACE("line style '%s': item %d is not finite", platform::Utf16ToUtf8(name).c_str(), i);
      return 0;
    }
    r.items[i] = v;
    r.length += std::fabs(v);
    if (shapes) r.shapes[i] = shapes[i];
  }
  if (!std::isfinite(r.length)) {
    DB_TRACE("line style '%s': the pattern length is not finite", platform::Utf16ToUtf8(name).c_str());
    return 0;
  }
  if (shapes) {
    r.width = -1.0;
    r.width = ShapesWidth(ShapeGetHandle(TableDrawing(table)), r);
  }
  LONG id = FindStyle(table, name);
  // A found style's record is rewritten in place, so pointers obtained earlier from ReadStyle see
  // the new definition.
  if (LineStyleStruct* old = StyleRecord(t, id)) {
    LineStyleStruct before = *old;
    *old = r;
    NotifyStyleChanged(table, DWORD(id), &before, sizeof before, old, t->NameW(DWORD(id)));
    return id;
  }
  // A positive ID with no record is refused rather than shadowed by a second entry of the same
  // name.
  if (id > 0) {
    DB_TRACE("line style %d has no record", int(id));
    return 0;
  }
  auto* block = static_cast<LineStyleStruct*>(DBAPINewEx(sizeof(LineStyleStruct)));
  if (!block) return 0;
  *block = r;
  DWORD added = t->AddNamedW(name, block, sizeof(LineStyleStruct));
  if (!added) {
    DBAPIDisposeEx(block);
    return 0;
  }
  NotifyStyleAdded(table, added, block);
  return LONG(added);
}

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

namespace {
// The getters read this value-initialised record when no style, not even style 1, can be read.
const LineStyleStruct kNeutral{};
const LineStyleStruct& Read(HTABLE table, LONG id) {
  const LineStyleStruct* r = ReadStyle(table, id);
  return r ? *r : kNeutral;
}
}  // namespace

extern "C" {

DRAWBASE_API HTABLE LineStyleGetHandle(HDRAWING drawing) {
  return DrawingGetTableEx(drawing, DB_DWG_TABLE_LINESTYLES);
}

DRAWBASE_API LONG LineStyleNew(HTABLE table, const WCHAR* name, WORD flags, DWORD alignment, LONG count,
                               const double* items) {
  // No shapes leaves the width at 0, so LineStyleGetWidth returns 0 for such styles without
  // computing anything.
  return Guarded<LONG>(0, [&] { return DefineStyle(table, View(name), flags, alignment, count, items, nullptr); });
}

DRAWBASE_API LONG LineStyleNewEx(HTABLE table, const WCHAR* name, WORD flags, DWORD alignment, LONG count,
                                 const double* items, const ShapeStruct* shapes) {
  // A null `shapes` still passes an array, so the width is computed.
  static const ShapeStruct kNoShapes[DB_LS_MAX_ITEMS] = {};
  return Guarded<LONG>(0, [&] {
    return DefineStyle(table, View(name), flags, alignment, count, items, shapes ? shapes : kNoShapes);
  });
}

DRAWBASE_API int LineStyleDispose(HTABLE table, LONG id) {
  CTableBase* t = TableOf(table);
  LineStyleStruct* r = StyleRecord(t, id);
  if (!r) return 0;
  // Style 1 is kept while other styles remain. The record and name are copied before the delete,
  // and 1 is returned once TableEntryDelete has been called.
  if (id == 1 && t->count() > 1) {
    DB_TRACE("line style 1 is kept while other styles remain");
    return 0;
  }
  return Guarded<int>(0, [&] {
    LineStyleStruct copy = *r;
    std::u16string name = t->NameW(DWORD(id));
    TableEntryDelete(table, DWORD(id), 1);
    NotifyStyleDeleted(table, DWORD(id), name, &copy, sizeof copy);
    return 1;
  });
}

DRAWBASE_API DWORD LineStyleDataSize(void) { return sizeof(LineStyleStruct); }

DRAWBASE_API LineStyleStruct* LineStyleDataCopy(const LineStyleStruct* record) {
  if (!record) return nullptr;
  auto* copy = static_cast<LineStyleStruct*>(DBAPINewEx(sizeof(LineStyleStruct)));
  if (copy) std::memcpy(copy, record, sizeof(LineStyleStruct));
  return copy;
}

DRAWBASE_API LONG LineStyleGetName(HTABLE table, LONG id, WCHAR* buffer, LONG size) {
  // A null buffer or a non-positive size gives CopyToBuffer no room.
  uint32_t room = buffer && size > 0 ? uint32_t(size) : 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    std::u16string name;
    // IDs from 0 down to DB_LS_BYBLOCK take their special names. A positive ID with no record
    // reads style 1's name.
    if (id <= 0 && id >= DB_LS_BYBLOCK) {
      name = SpecialStyleName(id);
    } else if (CTableBase* t = TableOf(table)) {
      LONG use = StyleRecord(t, id) ? id : 1;
      name = t->NameW(DWORD(use));
    }
    return LONG(platform::CopyToBuffer(std::u16string_view(name), buffer, room));
  });
}

DRAWBASE_API LONG LineStyleGetID(HTABLE table, const WCHAR* name) {
  if (!name) return 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    LONG special = SpecialId(name);
    // Special names give their IDs of 0 or below without consulting the table.
    if (special <= 0) return special;
    return FindStyle(table, name);
  });
}

DRAWBASE_API WORD LineStyleGetFlags(HTABLE table, LONG id) { return Read(table, id).flags; }

DRAWBASE_API int LineStyleSetFlags(HTABLE table, LONG id, WORD flags) {
  LineStyleStruct* r = StyleRecord(TableOf(table), id);
  if (!r) return 0;
  // The flags are written directly, with no announcement, unlike DefineStyle.
  r->flags = flags;
  return 1;
}

DRAWBASE_API DWORD LineStyleGetAlignment(HTABLE table, LONG id) { return Read(table, id).alignment; }

DRAWBASE_API LONG LineStyleGetDLItems(HTABLE table, LONG id) { return Read(table, id).count; }

DRAWBASE_API double LineStyleGetPatternLength(HTABLE table, LONG id) { return Read(table, id).length; }

DRAWBASE_API LONG LineStyleGetPattern(HTABLE table, LONG id, double* items) {
  const LineStyleStruct& r = Read(table, id);
  // `items` must hold `count` doubles. The count is returned even when `items` is null, so a
  // caller can size its buffer first.
  if (items) std::memcpy(items, r.items, sizeof(double) * r.count);
  return r.count;
}

DRAWBASE_API LONG LineStyleGetShapePattern(HTABLE table, LONG id, ShapeStruct* shapes) {
  const LineStyleStruct& r = Read(table, id);
  if (shapes) std::memcpy(shapes, r.shapes, sizeof(ShapeStruct) * r.count);
  return r.count;
}

DRAWBASE_API LONG LineStyleGetNShapes(HTABLE table, LONG id) {
  const LineStyleStruct& r = Read(table, id);
  LONG n = 0;
  for (int i = 0; i < r.count; ++i)
    if (r.shapes[i].kind != DB_SHAPE_NONE) ++n;
  return n;
}

DRAWBASE_API double LineStyleGetWidth(HTABLE table, LONG id) {
  const LineStyleStruct* r = ReadStyle(table, id);
  if (!r) return 0.0;
  // A negative width means it is not known yet. It is computed from the shapes and stored in
  // whichever record was read, which is style 1's record when `id` is missing.
  if (r->width >= 0) return r->width;
  // Not known yet: computed and kept.
  double w = Guarded<double>(0.0, [&] { return ShapesWidth(ShapeGetHandle(TableDrawing(table)), *r); });
  const_cast<LineStyleStruct*>(r)->width = w;
  return w;
}

DRAWBASE_API double LineStyleGetPreferredScale(HTABLE table, LONG id) {
  double length = Read(table, id).length;
  // For example, length 4 gives 0.25. A length at or below 1e-7 gives 1.
  return length > 1e-7 ? 1.0 / length : 1.0;
}

DRAWBASE_API LONG LineStyleCheck(HTABLE table, LONG id, const LineStyleStruct* record) {
  CTableBase* t = TableOf(table);
  if (!t) return 0;
  const LineStyleStruct* want = record ? record : ReadStyle(table, id);
  if (!want) return 0;
  // Returns the first other style whose definition equals `record`, or equals the stored one when
  // `record` is null. The skipped ID is whichever style was compared against, style 1 when `id` is
  // missing. Returns 0 when there is no match.
  LONG self = record ? id : (StyleRecord(t, id) ? id : 1);
  DWORD cursor = 0;
  for (DWORD other = t->EntryFirst(&cursor); other; other = t->EntryNext(&cursor)) {
    if (LONG(other) == self) continue;
    const LineStyleStruct* r = StyleRecord(t, LONG(other));
    if (r && SameDefinition(*r, *want)) return LONG(other);
  }
  return 0;
}

DRAWBASE_API int LineStyleGetUniqueName(HTABLE table, const WCHAR* base, WCHAR* out) {
  CTableBase* t = TableOf(table);
  if (!t || !base || !out) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::u16string stem(base);
    // Appends 1, 2, … to `base`, for example "Dash1", "Dash2", and fails once the name and its
    // terminator exceed DB_LS_NAME_SIZE. `out` must have room for that many WCHARs.
    for (LONG n = 1; n <= 999999; ++n) {
      std::u16string digits;
      // Digits are prepended, so n = 120 gives "120".
      for (LONG v = n; v; v /= 10) digits.insert(digits.begin(), char16_t(u'0' + v % 10));
      std::u16string name = stem + digits;
      if (name.size() + 1 > DB_LS_NAME_SIZE) {
        DB_TRACE("line style base name too long for a unique name");
        return 0;
      }
      DWORD cursor = 0;
      if (!t->FindFirstW(&cursor, name)) {
        std::memcpy(out, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
        return 1;
      }
    }
    return 0;
  });
}

DRAWBASE_API LONG LineStyleGetRealID(LONG id, const LineStyleContext* context) {
  // Positive IDs pass unchanged. With no context, or for INDETERMINATE, the result is 1. A result
  // of 0 or below also becomes 1. For example, BYBLOCK with blockLineStyle 0 gives 1.
  if (id > 0) return id;
  LONG real = 1;
  if (context) {
    if (id == DB_LS_BYLAYER) {
      // The layer's line style; without the layer table BYLAYER reads style 1.
      if (context->drawing)
        real = seam::Ask<&seam::LayerQueries::line_style>(LONG(1), context->drawing, context->layer);
    } else if (id == DB_LS_UNDEFINED || id == DB_LS_BYBLOCK) {
      real = context->blockLineStyle;
    }
  }
  return real > 0 ? real : 1;
}

}  // extern "C"
