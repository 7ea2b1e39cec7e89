// Layer records as whole: templates, table copies, and the request records of
// dbLayerGetData / dbLayerSetData with the carry-over of an external layer's changes to the
// drawing it stands for.
#include "tables/layer_table.h"

#include "tables/style_host.h"

#include "platform/boundary.h"
#include "platform/text.h"
#include "platform/text_copy.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>

#include <cstring>
#include <string>

using drawbase::platform::Guarded;

namespace drawbase::tables {

namespace {

// A layer record of any table holding them (a layer table or a copy of one), or null.
const LayerStruct* AnyRecord(CTableBase* t, DWORD id) {
  if (!t || !t->EntryExists(id)) return nullptr;
  const void* data = t->EntryGetData(id);
  // The size check goes by the allocated block size, so an entry whose data block is smaller than
  // a LayerStruct gives null. Callers can then read every field of the record that comes back.
  if (!data || t->IsVariantEntry(id) || DBAPIMemSize(data) < sizeof(LayerStruct)) return nullptr;
  return static_cast<const LayerStruct*>(data);
}

// Copies a record into a new DBAPINewEx block. The caller owns the block until a table takes it,
// and gets null when the allocation fails.
LayerStruct* NewRecord(const LayerStruct& r) {
  auto* block = static_cast<LayerStruct*>(DBAPINewEx(sizeof(LayerStruct)));
  if (block) *block = r;
  return block;
}

// True when `drawing` is one of the open drawings of `app`.
bool InRing(HAPP app, HDRAWING drawing) {
  if (!app || !drawing) return false;
  // Walks the app's ring of drawings with a position cursor and compares handles, so a stored
  // source handle is only used while that drawing is still open.
  DB_UINT_PTR pos = 0;
  for (HDRAWING d = AppDrawingFirst(app, &pos); d; d = AppDrawingNext(app, &pos))
    if (d == drawing) return true;
  return false;
}

// The layer of the source drawing that an external layer stands for: its source layer when
// that layer exists, else the layer named by the part of the name after the last '|'.
DWORD SourceLayerOf(HDRAWING source, const LayerStruct& r, const std::u16string& name) {
  CLyrTable* t = LayerTableOf(source);
  if (!t) return 0;
  // The stored source-layer ID wins while the source table still has a record for it. The name is
  // only the fallback.
  if (t->Record(r.sourceLayer)) return r.sourceLayer;
  size_t bar = name.rfind(u'|');
  // For a name such as "Base|Walls" the part looked up is "Walls". A name without '|' is looked up
  // whole.
  std::u16string part = bar == std::u16string::npos ? name : name.substr(bar + 1);
  DWORD cursor = 0;
  // An empty part, from a name ending in '|', finds nothing and gives 0.
  return part.empty() ? 0 : t->FindFirstW(&cursor, part);
}

// Carries a changed line style over to the source drawing's layer (by the style's name).
void CarryOver(HDRAWING drawing, DWORD id, const LayerStruct& r, bool type_changed, bool style_changed) {
  CLyrTable* t = LayerTableOf(drawing);
  HDRAWING source = r.sourceDrawing;
  // The change is carried only when the source drawing is open in the same app and is not this
  // drawing itself.
  if (!InRing(DrawingGetApp(drawing), source) || source == drawing) {
    DB_TRACE("layer %u: its source drawing is not open; the change stays in this drawing", id);
    return;
  }
  DWORD target = SourceLayerOf(source, r, t->NameW(id));
  if (!target) {
    DB_TRACE("layer %u: no layer of the source drawing stands for it", id);
    return;
  }
  if (type_changed) {
    // The line-style ID is translated through its name: the name is read in this drawing and
    // looked up in the source. Only a positive ID found there is set on the target layer.
    WCHAR name[DB_LS_NAME_SIZE] = {};
    LineStyleGetName(LineStyleGetHandle(drawing), LONG(r.type), name, DB_LS_NAME_SIZE);
    LONG there = LineStyleGetID(LineStyleGetHandle(source), name);
    if (there > 0) LayerSetType(source, target, DWORD(there));
    else DB_TRACE("layer %u: the source drawing has no line style of that name", id);
  }
  // A changed blueprint style is only traced and never applied to the source drawing.
  if (style_changed) DB_TRACE("layer %u: blueprint styles are not carried over (no blueprint-style table)", id);
}

}  // namespace

}  // namespace drawbase::tables

using namespace drawbase;
using namespace drawbase::tables;

extern "C" {

// Copies record sourceId of any layer-holding table into `destination`, normalised, under `name`
// or the source entry's own name when `name` is null. If an entry of that name exists, its record
// is replaced and it keeps its ID. Otherwise a new named entry is added. Returns the ID, or 0.
DRAWBASE_API DWORD LayerNewTemplate(HTABLE destination, HTABLE source, DWORD sourceId, const WCHAR* name) {
  CTableBase* to = TableOf(destination);
  CTableBase* from = TableOf(source);
  const LayerStruct* r = AnyRecord(from, sourceId);
  if (!to || !r) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    std::u16string want = name ? std::u16string(name) : from->NameW(sourceId);
    // A null name with a nameless source entry, or an empty name, is refused.
    if (want.empty()) return 0;
    LayerStruct copy = *r;
    Normalise(&copy);
    DWORD cursor = 0;
    DWORD id = to->FindFirstW(&cursor, want);
    // The block is allocated once for both branches. Every failing path below disposes it, so it
    // is never left without an owner.
    LayerStruct* block = NewRecord(copy);
    if (!block) return 0;
    if (id) {
      // The old block is fetched before the swap and freed only after EntrySetData succeeds. A
      // failed swap therefore leaves the entry's old data in place.
      void* old = to->EntryGetData(id);
      if (!to->EntrySetData(id, block, 0, 0)) {
        DBAPIDisposeEx(block);
        return 0;
      }
      DBAPIDisposeEx(old);
      return id;
    }
    id = to->AddNamedW(want, block, sizeof(LayerStruct));
    if (!id) DBAPIDisposeEx(block);
    return id;
  });
}

// Builds a standalone table, named `name` or "_Layers_", with each layer entry copied by name into
// its own block.
DRAWBASE_API HTABLE LayerTableCopy(HDRAWING drawing, const char* name) {
  CLyrTable* t = LayerTableOf(drawing);
  if (!t) return nullptr;
  return Guarded<HTABLE>(nullptr, [&]() -> HTABLE {
    HTABLE copy = TableNew(name ? name : "_Layers_", 260, DB_TABLE_NAMED | DB_TABLE_NO_REUSE, DB_TABLE_DATA_SHARED, 2, 0);
    if (!copy) return nullptr;
    DWORD cursor = 0;
    for (DWORD id = t->EntryFirst(&cursor); id; id = t->EntryNext(&cursor)) {
      const LayerStruct* r = t->Record(id);
      LayerStruct* block = r ? NewRecord(*r) : nullptr;
      // Any failure destroys the partial copy and returns null: a missing record, a failed
      // allocation or a failed add. The caller gets either a full copy or nothing.
      if (!block || !TableOf(copy)->AddNamedW(t->NameW(id), block, sizeof(LayerStruct))) {
        DBAPIDisposeEx(block);
        TableDestroy(copy, DB_TABLE_DATA_BLOCK);
        return nullptr;
      }
    }
    return copy;
  });
}

// Fills only the non-null out fields of the request. It accepts any table AnyRecord does,
// including a copy made by LayerTableCopy. Returns 1, or 0 when the request, table or record is
// missing.
DRAWBASE_API int dbLayerGetData(DbLayerData* q) {
  if (!q) return 0;
  CTableBase* t = TableOf(q->table);
  const LayerStruct* r = AnyRecord(t, q->id);
  if (!r) return 0;
  return Guarded<int>(0, [&] {
    if (q->name) {
      // A zero or negative nameSize becomes room 0 for CopyToBuffer.
      uint32_t room = q->nameSize > 0 ? uint32_t(q->nameSize) : 0;
      platform::CopyToBuffer(std::u16string_view(t->NameW(q->id)), q->name, room);
    }
    if (q->color) *q->color = r->color;
    if (q->width) *q->width = r->width;
    if (q->type) *q->type = r->type;
    if (q->blueprintStyle) *q->blueprintStyle = r->blueprintStyle;
    if (q->order) *q->order = r->order;
    // Each flag is reported as 0 or 1, not as the raw masked bit.
    if (q->frozen) *q->frozen = (r->flags & DB_LAYER_FROZEN) ? 1 : 0;
    if (q->readOnly) *q->readOnly = (r->flags & DB_LAYER_READONLY) ? 1 : 0;
    if (q->visible) *q->visible = (r->flags & DB_LAYER_VISIBLE) ? 1 : 0;
    if (q->external) *q->external = (r->flags & DB_LAYER_EXTERNAL) ? 1 : 0;
    if (q->state) *q->state = (r->flags & DB_LAYER_STATE) ? 1 : 0;
    if (q->sourceDrawing) *q->sourceDrawing = r->sourceDrawing;
    if (q->sourceLayer) *q->sourceLayer = r->sourceLayer;
    return 1;
  });
}

// Works only on a layer table, not on a copy. It applies each non-null field of the request.
// Returns 1 when the record changed, else whether a rename happened.
DRAWBASE_API int dbLayerSetData(const DbLayerData* q) {
  if (!q) return 0;
  CLyrTable* t = LayerTableOf(q->table);
  LayerStruct* r = t ? t->Record(q->id) : nullptr;
  if (!r) return 0;
  HDRAWING drawing = TableDrawing(q->table);
  return Guarded<int>(0, [&]() -> int {
    NotifyRecordScope scope(q->table, t->Announcing(q->id));
    int changed = 0;
    // A null or empty name leaves the name alone. A name held by another layer is refused, but the
    // other fields are still applied.
    if (q->name && *q->name) {
      DWORD cursor = 0;
      DWORD other = t->FindFirstW(&cursor, q->name);
      if (other && other != q->id) {
        DB_TRACE("dbLayerSetData: another layer is named so; the name is kept");
      } else if (t->NameW(q->id) != std::u16string_view(q->name)) {
        changed |= t->EntrySetName(q->id, q->name) ? 1 : 0;
      }
    }
    // The record may move while the rename is announced: fetch it again.
    r = t->Record(q->id);
    if (!r) return changed;
    // Changes are built on a copy and compared whole. A request that only repeats current values
    // returns without writing, announcing or carrying anything over.
    LayerStruct want = *r;
    // A null pointer keeps the bit, zero clears it and any other value sets it.
    auto flag = [&](const int* value, WORD bit) {
      if (value) want.flags = *value ? WORD(want.flags | bit) : WORD(want.flags & ~bit);
    };
    if (q->color) want.color = NormalColor(*q->color);
    if (q->width) want.width = NormalWidth(*q->width);
    if (q->type) {
      // With keep-line-style, a layer whose line style exists keeps it.
      bool keep = q->keepLineStyle && LONG(r->type) > 0 && IsTableEntryExists(LineStyleGetHandle(drawing), r->type);
      if (!keep) want.type = NormalType(*q->type);
    }
    if (q->blueprintStyle) want.blueprintStyle = *q->blueprintStyle;
    if (q->order) want.order = *q->order;
    flag(q->frozen, DB_LAYER_FROZEN);
    flag(q->readOnly, DB_LAYER_READONLY);
    flag(q->visible, DB_LAYER_VISIBLE);
    flag(q->external, DB_LAYER_EXTERNAL);
    flag(q->state, DB_LAYER_STATE);
    if (q->sourceDrawing) want.sourceDrawing = *q->sourceDrawing;
    if (q->sourceLayer) want.sourceLayer = *q->sourceLayer;
    if (std::memcmp(&want, r, sizeof want) == 0) return changed;
    // The old record is kept for MoveBlueprintRef, LayerChanged and the comparisons below.
    // MoveBlueprintRef runs before the record is overwritten.
    LayerStruct before = *r;
    MoveBlueprintRef(drawing, before.blueprintStyle, want.blueprintStyle);
    *r = want;
    LayerChanged(t, q->id, before, false);
    bool type_changed = before.type != want.type, style_changed = before.blueprintStyle != want.blueprintStyle;
    // Only an external layer whose line style or blueprint style changed is carried over. Colour,
    // width, order and flag changes stay in this drawing.
    if ((want.flags & DB_LAYER_EXTERNAL) && (type_changed || style_changed))
      CarryOver(drawing, q->id, want, type_changed, style_changed);
    return 1;
  });
}

}  // extern "C"
