// The graphic module and the notification engine: the counted references that notification
// parameters hold on graphics, the operations with which a record closed in reverse mode undoes
// graphic changes, and the notifications the tree sends.
#include "graphics/drawing_link.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"

#include <drawbase/dbnfapi.h>
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/trace.h"

#include <drawbase/drawing.h>

#include <cstring>

namespace drawbase::graphics {
namespace {

// A handle that is not a graphic is ignored. A cosmetic graphic is only traced and still gets its
// notify reference.
void AddNotifyRef(GraphicStruct* g) {
  if (!IsGraphic(g)) return;
  if (Has(g, DB_GRF_COSMETIC)) DB_TRACE("Cosmetic graphic shouldn't be passed into notify");
  AddReference(g, ReferenceKind::Notify);
}

// Returns 1 only when a reference was released. A count already at zero is left alone, so an
// unmatched release cannot take it below zero.
int ReleaseNotifyRef(GraphicStruct* g) {
  if (!IsGraphic(g) || g->notify_refs == 0) return 0;
  ReleaseReference(g, ReferenceKind::Notify);
  return 1;
}

// Gives 1 only when the drawing's map counts exactly one copy of the graphic's ID. A null drawing
// or a graphic whose ID is 0 gives 0.
int SingleReference(void* drawing, GraphicStruct* g) {
  if (!drawing || !IsGraphic(g) || !g->id) return 0;
  return DrawingMapGetGraphicCopiesCount(static_cast<HDRAWING>(drawing), g->id) == 1;
}

void Dispose(GraphicStruct* g) {
  if (IsLive(g)) DisposeGraphic(g);
}

void SetNormal(GraphicStruct* g, int normal) { GraphicSetNormal(g, normal); }

// A null matrix removes the graphic's matrix. Otherwise the values go into the existing record or
// a new one. In both cases the graphic is flagged dirty and the extents above it are marked,
// except when no new record can be had, which returns with nothing changed.
void SetMatrix(GraphicStruct* g, const double* m16) {
  if (!IsLive(g)) return;
  if (!m16) {
    if (g->matrix) ReleaseMatrix(g->matrix);
    g->matrix = nullptr;
  } else {
    if (!g->matrix) g->matrix = MatrixNewEx();
    if (!g->matrix) return;
    // Copies as many bytes as the record's m holds, so m16 must supply that many.
    std::memcpy(g->matrix->m, m16, sizeof(g->matrix->m));
  }
  g->flags |= DB_GRF_DIRTY;
  MarkExtentsDirtyUpwards(g);
}

// A null point frees the record. Otherwise the coordinates go into the existing record or a new
// one; no dirty flag is set here.
void SetReferencePoint(GraphicStruct* g, const double* xyz) {
  if (!IsLive(g)) return;
  if (!xyz) {
    if (g->reference_point) ReleaseVertexRecord(g->reference_point);
    g->reference_point = nullptr;
    return;
  }
  if (!g->reference_point) g->reference_point = NewVertexRecord(xyz[0], xyz[1], xyz[2]);
  if (!g->reference_point) return;
  // An existing record takes the new coordinates here; a freshly made one already holds them.
  g->reference_point->x = xyz[0];
  g->reference_point->y = xyz[1];
  g->reference_point->z = xyz[2];
}

// The property system fills the property and transformation reversals.
using seam::GraphicReversal;
// Runs at static initialization to register the callbacks. The && chain stops at the first Fill
// that returns false.
const bool filled = seam::Fill<&GraphicReversal::add_ref>(&AddNotifyRef) &&
                    seam::Fill<&GraphicReversal::release>(&ReleaseNotifyRef) &&
                    seam::Fill<&GraphicReversal::single_reference>(&SingleReference) &&
                    seam::Fill<&GraphicReversal::dispose>(&Dispose) &&
                    seam::Fill<&GraphicReversal::set_normal>(&SetNormal) &&
                    seam::Fill<&GraphicReversal::set_matrix>(&SetMatrix) &&
                    seam::Fill<&GraphicReversal::set_reference_point>(&SetReferencePoint);

}  // namespace

void NotifyTreeChange(DrawingStruct* drawing, uint32_t code, GraphicStruct* parent, GraphicStruct* child) {
  DbnfParam p0(static_cast<const void*>(drawing));
  DbnfParam p1(parent);
  DbnfParam p2(child);
  // Sends code with three parameters: the drawing, the parent and the child.
  NotifyEngineNotify(0, __FILE__, __LINE__, code, 0, 3, &p0, &p1, &p2);
}

}  // namespace drawbase::graphics
