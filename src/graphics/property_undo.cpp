// Writing a property as one undoable step: the change is bracketed by an undo record and a
// notify record on the drawing, and announced as NFE_GRF_PROP_CHANGE with the new and the old
// value, so that the undo engine can restore the old one. A regeneration method may ask for the
// graphic to be replaced instead (request 286): the replacement goes after the graphic in its
// parent, the graphic is switched off, and the step announces the delete and the add.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"
#include "graphics/property_internal.h"

#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/property.h>
#include <drawbase/undo.h>

using drawbase::platform::Guarded;

namespace drawbase::graphics {

namespace {

// The undo engine's record around one step (nothing is recorded while no undo module is loaded).
using UndoStep = CUndoEngineRecord<CDbUndoRecord>;

struct Variant {
  VARIANT v;
  Variant() { DbVariantInit(&v); }
  ~Variant() { DbVariantClear(&v); }
};

// The replacement path: 1 done, 0 failed, -1 not taken (the method did not ask for it).
int Replace(DrawingStruct* d, GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  GraphicStruct* parent = ParentGraphic(g);
  if (!parent || !g->regen_method) return -1;
  DbPropertyRequest request{};
  request.id = id;
  request.flags = flags;
  request.graphic = g;
  request.type = type;
  request.value = value;
  int32_t answer = RegenRequest(g, DB_REGEN_REQUEST_PROPERTY_REPLACE, &request);
  if (answer == 0 || answer == -1) return -1;
  GraphicStruct* replacement = request.replacement;
  if (replacement && !IsLive(replacement)) return 0;
  if (!replacement) {
    replacement = GraphicCopyEx(g, nullptr, nullptr, 0x4);
    if (!replacement) return 0;
    if (!SetPropertyInternal(replacement, id, type, value, flags)) {
      GraphicDispose(&replacement);
      return 0;
    }
  }
  UndoStep undo(d, "");
  NotifyRecordScope record(d, TRUE);
  // Linked without the plain add notification: the step announces the replacement itself.
  const bool cosmetic = Has(replacement, DB_GRF_COSMETIC);
  replacement->flags |= DB_GRF_COSMETIC;
  GraphicStruct* linked = Insert(parent, g, replacement);
  if (!cosmetic) replacement->flags &= ~DB_GRF_COSMETIC;
  if (!linked) {
    if (!request.replacement) GraphicDispose(&replacement);
    return 0;
  }
  MarkDrawingModified(d, false);
  GraphicSetNormal(g, 0);
  DbnfParam up{parent}, old{g}, made{replacement}, code{int(NFE_GRF_PROP_CHANGE)};
  DBNF_NOTIFY(0, NFE_DWG_GRF_DELETE, 0, 3, record.Object(), &up, &old);
  DBNF_NOTIFY(0, NFE_DWG_GRF_ADD, 0, 5, record.Object(), &up, &made, &code, &old);
  return 1;
}

int SetWithUndo(GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  DrawingStruct* d = DrawingOf(g);
  if (!d) return SetPropertyInternal(g, id, type, value, flags);
  if (GraphicIsReadOnlyProperty(g, id)) return 0;
  int replaced = Replace(d, g, id, type, value, flags);
  if (replaced != -1) return replaced;
  Variant before, after;
  const bool readable = GetPropertyInternal(g, id, false, VT_VARIANT, &before.v) == 1 && before.v.vt != VT_EMPTY;
  if (!SetPropertyInternal(g, id, type, value, flags)) return 0;  // no record, nothing sent
  if (!readable) {
    // Without the old value there is nothing to go back to: the change stands, and no step
    // that would restore an empty value is recorded.
    DB_TRACE("property %u changed without an undo step: its old value could not be read", unsigned(id));
    return 1;
  }
  GetPropertyInternal(g, id, false, VT_VARIANT, &after.v);
  UndoStep undo(d, "");
  NotifyRecordScope record(d, TRUE);
  DbnfParam graphic{g}, property{DWORD(id)}, now{after.v}, old{before.v};
  DBNF_NOTIFY(0, NFE_GRF_PROP_CHANGE, 0, 5, record.Object(), &graphic, &property, &now, &old);
  return 1;
}

}  // namespace

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

DRAWBASE_API int GraphicSetPropertyUndoEx(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value, DWORD flags) {
  if (!IsLive(graphic)) return 0;
  return Guarded<int>(0, [&] { return SetWithUndo(graphic, id, type, value, flags); });
}

DRAWBASE_API int GraphicSetPropertyUndo(HGRAPHIC graphic, DWORD id, VARTYPE type, const void* value) {
  return GraphicSetPropertyUndoEx(graphic, id, type, value, 0);
}
