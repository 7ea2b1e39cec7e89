// Object styles (property trees) and the property system's part of the notification reversal.
//
// A drawing's object styles are the entries of its "_PropertyTrees_" table: each entry's data is
// a block graphic, owned by the table, whose first graphic of a method is the prototype that
// graphics of that style follow. A new drawing gets the default styles; the drawing gives the
// block graphics back when it goes.
#include "graphics/property_trees.h"

#include "graphics/graphic_internal.h"
#include "graphics/property_internal.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "foundation/steps.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>
#include <drawbase/matrix.h>
#include <drawbase/property.h>
#include <drawbase/vertex.h>

#include <cstring>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

namespace {

HTABLE Trees(DrawingStruct* d) { return d ? DrawingGetTableEx(d, DB_DWG_TABLE_PROPERTYTREES) : nullptr; }

GraphicStruct* TreeBlock(HTABLE trees, DWORD id) {
  auto* block = static_cast<GraphicStruct*>(TableEntryGetData(trees, id, nullptr));
  return IsGraphic(block) ? block : nullptr;
}

// The default object styles of a new drawing and the values of their prototypes.
int MakeDefaultTrees(DrawingStruct* d) {
  if (!Trees(d)) return 1;
  // Defaults are part of a new drawing, not a change to it.
  struct KeepModified {
    DrawingStruct* d;
    bool was = (DrawingGetStateFlags(d) & DB_DWG_MODIFIED) != 0;
    ~KeepModified() { DrawingSetModified(d, was ? 1 : 0); }
  } keep{d};
  auto first = [&](const char* name, int type) -> GraphicStruct* {
    DWORD id = DrawingGetDefaultsTree(d, name, type, 0);
    GraphicStruct* block = id ? TreeBlock(Trees(d), id) : nullptr;
    return block ? block->first_child : nullptr;
  };
  GraphicStruct* generic = first("Generic Properties", DB_GRF_TYPE_GENERAL);
  GraphicStruct* hidden = first("HiddenLine Properties", DB_GRF_TYPE_GENERAL);
  GraphicStruct* hatch = first("Hatch Properties", DB_GRF_TYPE_GENERAL);
  GraphicStruct* arc = first("Arc Properties", DB_GRF_TYPE_GENERAL);
  GraphicStruct* viewport = first("Viewport Properties", DB_GRF_TYPE_VIEWPORT);
  if (!generic || !hidden || !hatch || !arc || !viewport) return 0;
  LONG dashed = -2;
  if (HTABLE styles = LineStyleGetHandle(d))
    if (LONG id = LineStyleGetID(styles, reinterpret_cast<const WCHAR*>(u"DASHED"))) dashed = id;
  return GraphicSetPenStyle(hidden, dashed) && GraphicSetPenColor(hidden, -4) && GraphicSetPenScale(hidden, 0.2) &&
                 GraphicSetPenAlignment(hidden, 0) && GraphicSetPenWidth(hidden, -4.0) && GraphicSetBrushStyle(hatch, 1)
             ? 1
             : 0;
}

// ---- reversal of graphic changes (notify records closed in reverse mode) ----
void DeleteProperty(GraphicStruct* g, DWORD id) {
  if (IsLive(g)) GraphicDeleteProperty(g, id);
}

void SetProperty(GraphicStruct* g, DWORD id, const VARIANT* value) {
  if (IsLive(g) && value) GraphicSetProperty(g, id, VT_VARIANT, value, 0);
}

// Transforms the graphic's geometry (its vertices and those of its subtree, and its reference
// point) by a 4x4 matrix and marks it for regeneration with its extents.
void Transform(void*, GraphicStruct* g, const double* m16) {
  if (!IsLive(g) || !m16) return;
  MatrixStruct m;
  std::memcpy(m.m, m16, sizeof m.m);
  ForSubtree(g, [&](GraphicStruct* node) {
    ForVertices(node, [&](VertexStruct* v) { VertexTransform(v, &m); });
    if (node->reference_point) VertexTransform(node->reference_point, &m);
    node->flags |= DB_GRF_DIRTY;
    SetExtentsDirty(node);
  });
  MarkExtentsDirtyUpwards(g);
  TouchGraphic(g);
}

using seam::GraphicReversal;
const bool filled = seam::Fill<&GraphicReversal::delete_property>(&DeleteProperty) &&
                    seam::Fill<&GraphicReversal::set_property>(&SetProperty) &&
                    seam::Fill<&GraphicReversal::transform>(&Transform) &&
                    seam::RegisterDrawingDefaults(seam::DrawingDefaultsStep::PropertyTrees, &MakeDefaultTrees);

}  // namespace

void DisposePropertyTrees(DrawingStruct* drawing) {
  HTABLE trees = Trees(drawing);
  if (!trees) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(trees, &cursor); id; id = TableEntryNext(trees, &cursor)) {
    GraphicStruct* block = TreeBlock(trees, id);
    TableEntrySetData(trees, id, nullptr, 0);
    if (block) DisposeGraphic(block);
  }
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

DRAWBASE_API HTABLE DrawingGetPropertyTrees(HDRAWING drawing) {
  if (!drawing || static_cast<const unsigned char*>(static_cast<void*>(drawing))[0] != DB_MARK_DRAWING) return nullptr;
  return Trees(drawing);
}

DRAWBASE_API DWORD DrawingGetDefaultsTree(HDRAWING drawing, const char* name, int type, int) {
  HTABLE trees = DrawingGetPropertyTrees(drawing);
  if (!trees || !name || !*name) return 0;
  return Guarded<DWORD>(0, [&]() -> DWORD {
    DWORD cursor = 0;
    if (DWORD id = TableEntryGetIDFirst(trees, &cursor, name))
      if (TreeBlock(trees, id)) return id;
    GraphicStruct* block = NewGraphic(drawing, 0, DB_GRF_TYPE_BLOCK, nullptr, false);
    if (!block) return 0;
    GraphicStruct* prototype = NewGraphic(drawing, 0, type, nullptr, true);
    if (!prototype || !GraphicAdd(block, prototype) || !GraphicAttach(block, drawing)) {
      if (prototype && !prototype->parent) DisposeGraphic(prototype);
      DisposeGraphic(block);
      return 0;
    }
    DWORD id = TableEntryNew(trees, name, block, 0, 0);
    if (!id) DisposeGraphic(block);
    return id;
  });
}

DRAWBASE_API HGRAPHIC DrawingGetStylePrototype(HDRAWING drawing, DWORD tree, DWORD method) {
  HTABLE trees = DrawingGetPropertyTrees(drawing);
  if (!trees || !tree) return nullptr;
  GraphicStruct* block = TreeBlock(trees, tree);
  if (!block || !block->first_child) return nullptr;
  GraphicStruct* c = block->first_child;
  do {
    if (method == 0xFFFFFFFFu || c->regen_method == method) return c;
    c = c->next;
  } while (c != block->first_child);
  return nullptr;
}
