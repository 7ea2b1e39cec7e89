// The style sets of a line style table (the standard set, the invisible style, the auxiliary
// styles) and the copies of styles within a table and between drawings.
#include "tables/linestyle_internal.h"

#include "tables/shape_table.h"
#include "tables/style_notify.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>

#include <unordered_map>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// One row of a built-in style set: its name, the number of items used and up to 12 item values;
// entries past `count` stay zero and are never passed on, since MakeRows hands DefineStyle only
// `count` items.
struct StyleRow {
  const char16_t* name;
  int count;
  double items[12];
};

// The standard style set. The names and values are kept exactly as drawings know them
// (LineStyleCheck compares exactly), spelling included.
constexpr StyleRow kStandardStyles[] = {
    {u"$Solid", 0, {}},
    {u"$Dashed", 2, {0.5, -0.25}},
    {u"$Dotted", 2, {0.0, -0.25}},
    {u"$Dash Dot", 4, {0.5, -0.25, 0.0, -0.25}},
    {u"$Short Dash", 2, {0.5, -1.5}},
    {u"$Medium Dash", 2, {1.0, -1.0}},
    {u"$Long Dash", 2, {1.5, -0.5}},
    {u"$Short Dash X2", 2, {1.0, -3.0}},
    {u"$Medium Dash X2", 2, {2.0, -2.0}},
    {u"$Long Dash X2", 2, {3.0, -1.0}},
    {u"$Medium Long Dash", 2, {0.75, -1.25}},
    {u"$Meduim Dash Short Dash Short Dash", 6, {0.75, -0.25, 0.25, -0.25, 0.25, -0.25}},
    {u"$Long Dash Short Dash", 4, {1.25, -0.25, 0.25, -0.25}},
    {u"$Long Dash Dot Dot", 6, {1.25, -0.25, 0.0, -0.25, 0.0, -0.25}},
    {u"$Long Dash Dot", 4, {1.5, -0.25, 0.0, -0.25}},
    {u"$Medium Dash Dot Short Dash Dot", 8, {0.75, -0.25, 0.0, -0.25, 0.25, -0.25, 0.0, -0.25}},
    {u"$Sparce Dot", 2, {0.0, 2.0}},
    {u"$ISO Dash", 2, {12.0, -3.0}},
    {u"$ISO Dash Space", 2, {12.0, -18.0}},
    {u"$ISO Long Dash Dot", 4, {24.0, -3.0, 0.0, -3.0}},
    {u"$ISO Long Dash Double Dot", 6, {24.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
    {u"$ISO Long Dash Triple Dot", 8, {24.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
    {u"$ISO Dot", 2, {0.0, -3.0}},
    {u"$ISO Long Dash Short Dash", 4, {24.0, -3.0, 6.0, -3.0}},
    {u"$ISO Long Dash Double Short Dash", 6, {24.0, -3.0, 6.0, -3.0, 6.0, -3.0}},
    {u"$ISO Dash Dot", 4, {12.0, -3.0, 0.0, -3.0}},
    {u"$ISO Double Dash Dot", 6, {12.0, -3.0, 12.0, -3.0, 0.0, -3.0}},
    {u"$ISO Dash Double Dot", 6, {12.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
    {u"$ISO Double Dash Double Dot", 8, {12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
    {u"$ISO Dash Triple Dot", 8, {12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
    {u"$ISO Double Dash Triple Dot", 10, {12.0, -3.0, 12.0, -3.0, 0.0, -3.0, 0.0, -3.0, 0.0, -3.0}},
};
// A row added to or removed from the standard set must come with a change to this count.
static_assert(sizeof kStandardStyles / sizeof kStandardStyles[0] == 31, "the standard set has 31 rows");

// Made by dblsCreateAuxiliaryStyles, only where a style of the same name (ignoring case) is
// missing, with alignment 0.
constexpr StyleRow kAuxiliaryStyles[] = {
    {u"$CONSTRUCTION", 4, {0.2, -0.05, 0.0, -0.05}},
    {u"$AUXILIARY", 2, {0.05, -0.05}},
    {u"$SNAPEXT", 2, {0.02, -0.02}},
};

// Created by LineStyleInvisible with alignment 0 and no shapes, when no style of this name exists.
constexpr StyleRow kInvisible = {u"$INVISIBLE", 2, {-100.0, -100.0}};

// Shapes of a style copied into another drawing: each source shape once.
class ShapeMapper {
 public:
  // `copy` chooses between copying each source shape into the target under the name `prefix` +
  // shape name and reusing a target shape that already has the shape's name; `prefix` is the UTF-8
  // name of the style being copied.
  ShapeMapper(HTABLE from, HTABLE to, bool copy, std::string prefix)
      : from_(from), to_(to), copy_(copy), prefix_(std::move(prefix)) {}

  // The target's shape for a source shape, 0 when it has none.
  DWORD Map(DWORD id) {
    // Each source ID is resolved once per mapper, failures included, so a style naming one missing
    // shape in several items traces only once.
    auto it = done_.find(id);
    if (it != done_.end()) return it->second;
    std::string name = ShapeNameOf(from_, id);
    DWORD mapped = 0;
    if (!name.empty()) {
      if (copy_) {
        mapped = CopyShapeInto(from_, id, to_, prefix_ + name);
      } else {
        // A fresh cursor each time: the first entry of the target's shape table with this name is
        // taken.
        DWORD cursor = 0;
        mapped = to_ ? TableEntryGetIDFirst(to_, &cursor, name.c_str()) : 0;
      }
    }
    if (!mapped) DB_TRACE("line style copy: shape '%s' is not in the target drawing; dropped", name.c_str());
    // A 0 is cached too, so later items of the same shape are dropped without another lookup.
    done_[id] = mapped;
    return mapped;
  }

 private:
  HTABLE from_, to_;
  bool copy_;
  std::string prefix_;
  std::unordered_map<DWORD, DWORD> done_;
};

// Copies style `id` of `source` into `target` under `new_name`, or the source name when that is
// null or empty; DefineStyle overwrites a same-named target style. Items whose shape cannot be
// mapped become plain items with their lengths kept. 0 when the source ID is not a live style or
// the target has no line style table.
LONG CopyBetween(HDRAWING target, HDRAWING source, LONG id, const WCHAR* new_name, int copy_shapes) {
  HTABLE from = LineStyleGetHandle(source), to = LineStyleGetHandle(target);
  CTableBase* f = TableOf(from);
  const LineStyleStruct* r = StyleRecord(f, id);
  if (!r || !TableOf(to)) return 0;
  // The name is read before the copy: DefineStyle may change the target table, which can be the
  // source's.
  std::u16string name = new_name && *new_name ? std::u16string(new_name) : f->NameW(DWORD(id));
  LineStyleStruct copy = *r;
  ShapeMapper shapes(ShapeGetHandle(source), ShapeGetHandle(target), copy_shapes != 0, platform::Utf16ToUtf8(name));
  for (int i = 0; i < copy.count; ++i) {
    ShapeStruct& s = copy.shapes[i];
    if (s.kind == DB_SHAPE_NONE) continue;
    s.shapeId = shapes.Map(s.shapeId);
    // An empty ShapeStruct is how a plain item is written, as in the profile loader.
    if (!s.shapeId) s = ShapeStruct{};
  }
  return DefineStyle(to, name, copy.flags, copy.alignment, copy.count, copy.items, copy.shapes);
}

// Defines `n` rows without shapes (width 0) and counts those DefineStyle accepted. With
// `only_missing` false a same-named style is overwritten by the row, so appending the standard set
// twice yields 31 both times.
LONG MakeRows(HTABLE table, const StyleRow* rows, size_t n, DWORD alignment, bool only_missing) {
  LONG made = 0;
  for (size_t i = 0; i < n; ++i) {
    if (only_missing && FindStyle(table, rows[i].name)) continue;
    if (DefineStyle(table, rows[i].name, 0, alignment, rows[i].count, rows[i].items, nullptr)) ++made;
  }
  return made;
}

}  // namespace

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// Returns the ID of the invisible style, creating it if absent; `created` is 1 only when this call
// made it. The ID is cached in `extra` only for CTableV3 tables; other tables look the name up on
// each call.
DRAWBASE_API LONG LineStyleInvisible(HTABLE table, int* created) {
  if (created) *created = 0;
  auto* t = dynamic_cast<CTableV3*>(TableOf(table));
  if (!TableOf(table)) return 0;
  return Guarded<LONG>(0, [&]() -> LONG {
    // The ID is kept in the table and checked before use: the style may have gone since.
    if (t && t->extra && StyleRecord(t, LONG(t->extra)) &&
        platform::CompareNoCase(t->NameW(t->extra), std::u16string_view(kInvisible.name)) == 0)
      return LONG(t->extra);
    // The cached ID was missing, freed or renamed: fall back to a name search before creating.
    LONG id = FindStyle(table, kInvisible.name);
    if (!id) {
      id = DefineStyle(table, kInvisible.name, 0, 0, kInvisible.count, kInvisible.items, nullptr);
      if (id && created) *created = 1;
    }
    if (t) t->extra = DWORD(id);
    return id;
  });
}

DRAWBASE_API LONG LineStyleAppendACADStyles(HTABLE table) {
  if (!TableOf(table)) return 0;
  return Guarded<LONG>(0, [&] { return MakeRows(table, kStandardStyles, std::size(kStandardStyles), 1, false); });
}

// Removes every standard style present and sums what LineStyleDispose returns; names not in the
// table add nothing.
DRAWBASE_API LONG LineStyleDeleteACADStyles(HTABLE table) {
  if (!TableOf(table)) return 0;
  return Guarded<LONG>(0, [&] {
    LONG n = 0;
    for (const StyleRow& row : kStandardStyles)
      if (LONG id = FindStyle(table, row.name)) n += LineStyleDispose(table, id);
    return n;
  });
}

DRAWBASE_API int dblsCreateAuxiliaryStyles(HDRAWING drawing) {
  HTABLE table = LineStyleGetHandle(drawing);
  if (!table) return 0;
  return Guarded<int>(0, [&] {
    // The count made is ignored; success is judged by whether all three names exist afterwards, so
    // a style that already existed counts as success.
    MakeRows(table, kAuxiliaryStyles, std::size(kAuxiliaryStyles), 0, true);
    for (const StyleRow& row : kAuxiliaryStyles)
      if (!FindStyle(table, row.name)) return 0;
    return 1;
  });
}

// Copies the definition of `sourceId` onto `targetId`, or onto a new style when `targetId` is 0.
// Example: source "A", target 7 named "B", newName "C": style 7 takes A's definition under "B",
// then is renamed to "C" with a rename notification.
DRAWBASE_API LONG LineStyleCopy(HTABLE table, LONG sourceId, LONG targetId, const WCHAR* newName) {
  CTableBase* t = TableOf(table);
  const LineStyleStruct* src = StyleRecord(t, sourceId);
  if (!src || (targetId && !StyleRecord(t, targetId))) {
    DB_TRACE("LineStyleCopy: source %d or target %d is not a style", int(sourceId), int(targetId));
    return 0;
  }
  return Guarded<LONG>(0, [&]() -> LONG {
    std::u16string wanted = newName ? std::u16string(newName) : std::u16string();
    if (!wanted.empty()) {
      LONG holder = FindStyle(table, wanted);
      // A name already held by the target itself is allowed: the target is then only redefined.
      if (holder && holder != targetId) {
        DB_TRACE("LineStyleCopy: the name belongs to style %d", int(holder));
        return 0;
      }
    } else if (!targetId) {
      // A copy without a name is named after its source.
      WCHAR unique[DB_LS_NAME_SIZE];
      std::u16string base = t->NameW(DWORD(sourceId));
      if (!LineStyleGetUniqueName(table, base.c_str(), unique)) return 0;
      wanted = unique;
    }
    // DefineStyle may overwrite the record `src` points to when source and target are one style,
    // so the definition is copied first.
    LineStyleStruct def = *src;  // the source may be the target
    std::u16string target_name = targetId ? t->NameW(DWORD(targetId)) : wanted;
    // DefineStyle overwrites by name, so redefining under the target's own name keeps the target's
    // ID.
    LONG id = DefineStyle(table, target_name, def.flags, def.alignment, def.count, def.items, def.shapes);
    if (!id || wanted.empty() || wanted == target_name) return id;
    if (!t->RenameToW(DWORD(id), wanted)) {
      DB_TRACE("LineStyleCopy: style %d could not be renamed", int(id));
      return 0;
    }
    NotifyStyleRenamed(table, DWORD(id), target_name, wanted);
    return id;
  });
}

DRAWBASE_API LONG LineStyleNewTemplate(HDRAWING target, HDRAWING source, LONG id, const WCHAR* newName,
                                       int copyShapes) {
  return Guarded<LONG>(0, [&] { return CopyBetween(target, source, id, newName, copyShapes); });
}

// A non-zero `id` copies that one style; 0 copies every style of the source and returns how many
// copies succeeded.
DRAWBASE_API LONG LineStyleTableCopy(HDRAWING target, HDRAWING source, LONG id, const WCHAR* newName,
                                     int copyShapes) {
  if (id) return LineStyleNewTemplate(target, source, id, newName, copyShapes);
  HTABLE from = LineStyleGetHandle(source);
  if (!from || !LineStyleGetHandle(target)) return 0;
  return Guarded<LONG>(0, [&] {
    std::vector<DWORD> ids;
    DWORD cursor = 0;
    // All IDs are collected before any copy, so the walk over `from` ends before DefineStyle
    // changes a table, which may be the same one when source and target are one drawing.
    for (DWORD s = TableEntryFirst(from, &cursor); s; s = TableEntryNext(from, &cursor)) ids.push_back(s);
    LONG n = 0;
    // Each copy builds its own ShapeMapper, so with `copyShapes` a shape used by several styles is
    // copied once per style, each under that style's name prefix.
    for (DWORD s : ids)
      if (CopyBetween(target, source, LONG(s), nullptr, copyShapes)) ++n;
    return n;
  });
}

}  // extern "C"
