// Regeneration entry, deep copies and extents of graphics.
#include "graphics/custom_block.h"
#include "graphics/drawing_link.h"
#include "graphics/eed_internal.h"
#include "graphics/graphic_internal.h"
#include "graphics/peers.h"

#include <drawbase/foundation.h>
#include <drawbase/matrix.h>

#include "geometry/matrix_math.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

using drawbase::platform::Guarded;
using drawbase::platform::GuardedElse;
using drawbase::platform::GuardedRun;

namespace drawbase::graphics {
namespace {

void Widen(double* box, double x, double y, double z) {
  if (BoxEmpty(box)) {
    box[0] = box[1] = x;
    box[2] = box[3] = y;
    box[4] = box[5] = z;
    return;
  }
  box[0] = std::fmin(box[0], x);
  box[1] = std::fmax(box[1], x);
  box[2] = std::fmin(box[2], y);
  box[3] = std::fmax(box[3], y);
  box[4] = std::fmin(box[4], z);
  box[5] = std::fmax(box[5], z);
}

// The box of `in`'s eight corners under `m`, widened into `out`.
void WidenTransformed(double* out, const double* in, const MatrixStruct* m) {
  if (BoxEmpty(in)) return;
  for (int c = 0; c < 8; ++c) {
    geometry::Vec3 p{in[c & 1], in[2 + ((c >> 1) & 1)], in[4 + ((c >> 2) & 1)]};
    if (m) p = geometry::TransformPoint(m->m, p);
    Widen(out, p.x, p.y, p.z);
  }
}

// Extents of a graphic from its vertices and the stored extents of its children that match
// `mask` (unlimited children do not count), in the graphic's own matrix.
void ComputeFromChildren(GraphicStruct* g, uint32_t mask, double* box) {
  for (int i = 0; i < 6; ++i) box[i] = DBL_MAX;
  double local[6];
  for (int i = 0; i < 6; ++i) local[i] = DBL_MAX;
  // An insert covers its block's contents where it places them, not its four vertices.
  if (g->type != DB_GRF_TYPE_INSERT || !InsertExtents(g, local))
    ForVertices(g, [&](const VertexStruct* v) { Widen(local, v->x, v->y, v->z); });
  DB_UINT_PTR pos = 0;
  for (GraphicStruct* c = GraphicFirst(g, &pos, 0, mask); c; c = GraphicNext(g, &pos, 0, mask)) {
    if (Has(c, DB_GRF_UNLIMITED)) continue;
    WidenTransformed(local, c->extents, nullptr);
  }
  WidenTransformed(box, local, g->matrix);
}

void Store(GraphicStruct* g, const double* box);

// Extents of a graphic as ComputeFromChildren gives them, once every child they read whose
// geometry or extents are out of date has been regenerated (with its normal children), the
// deepest first. The walk keeps its own stack, so deeply nested groups cannot exhaust the
// thread's stack.
void Compute(GraphicStruct* g, uint32_t mask, double* box) {
  struct Level {
    GraphicStruct* parent;
    uint32_t mask;
    DB_UINT_PTR pos;
    bool started;
  };
  std::vector<Level> levels{{g, mask, 0, false}};
  while (!levels.empty()) {
    Level& level = levels.back();
    GraphicStruct* c = level.started ? GraphicNext(level.parent, &level.pos, 0, level.mask)
                                     : GraphicFirst(level.parent, &level.pos, 0, level.mask);
    level.started = true;
    if (c) {
      if (!Has(c, DB_GRF_UNLIMITED) && Has(c, DB_GRF_DIRTY | DB_GRF_EXTENTS_DIRTY) && IsLive(c))
        levels.push_back({c, kNormalChildren, 0, false});
      continue;
    }
    GraphicStruct* done = level.parent;
    levels.pop_back();
    if (levels.empty()) break;
    // Every child `done` reads is up to date: its own extents follow.
    double own[6];
    ComputeFromChildren(done, kNormalChildren, own);
    Store(done, own);
  }
  ComputeFromChildren(g, mask, box);
}

void Store(GraphicStruct* g, const double* box) {
  for (int i = 0; i < 6; ++i) g->extents[i] = box[i];
  // New extents of a root container move its sector grid: the index is reset on next use.
  if (IsRootContainer(g) && !Has(g, DB_GRF_DETACHED) && g->type_data[0])
    *reinterpret_cast<uint16_t*>(static_cast<unsigned char*>(g->type_data[0]) + kSectorStateOffset) = 1;
  g->flags &= ~DB_GRF_EXTENTS_DIRTY;
  if (g->extents_state != DB_EXTENTS_DETACHED) g->extents_state = DB_EXTENTS_RECOMPUTE;
}

ExtentsStruct* CopyOut(const double* box, ExtentsStruct* out, const MatrixStruct* matrix) {
  for (int i = 0; i < 6; ++i) out->box[i] = DBL_MAX;
  if (matrix)
    WidenTransformed(out->box, box, matrix);
  else
    for (int i = 0; i < 6; ++i) out->box[i] = box[i];
  return out;
}


void TakeBit(GraphicStruct* to, const GraphicStruct* from, uint32_t bit) {
  to->flags = (to->flags & ~bit) | (from->flags & bit);
}

// The copy of `src` alone: its record, flags, matrix, custom properties, reference point and
// (with mode bit 0x4, when its method allows) its vertices; null when it cannot be made.
// `with_children` tells whether its children are to be copied too.
GraphicStruct* CopyRecord(GraphicStruct* src, const MatrixStruct* matrix, uint32_t mode,
                          bool* with_children) {
  GraphicStruct* copy = NewGraphic(nullptr, 0xFFFFFFFFu, src->type, src, false);
  if (!copy) return nullptr;
  bool ok = true;
  copy->flags |= DB_GRF_DIRTY;
  if (src->type == DB_GRF_TYPE_CONTAINER) TakeBit(copy, src, DB_GRF_ROOT);
  copy->type_state = static_cast<uint16_t>((copy->type_state & ~1u) | (src->type_state & 1u));
  for (uint32_t bit : {DB_GRF_COSMETIC, DB_GRF_LOCKED, DB_GRF_BY_VERTICES, DB_GRF_PAPER_SPACE,
                       0x4000000u, DB_GRF_UNLIMITED_SELECTABLE, DB_GRF_CREATED, 0x800u})
    TakeBit(copy, src, bit);
  GraphicSetUnlimited(copy, Has(src, DB_GRF_UNLIMITED));
  if (mode & 0x2) {
    copy->id = src->id;
    TakeBit(copy, src, 0x40000000u | DB_GRF_VERTEX_IDS);
    TellWrapper(src->wrapper, DB_WRAPPER_COPIED, src->id);
  } else {
    copy->flags &= ~(0x40000000u | DB_GRF_VERTEX_IDS);
  }
  SetExtentsDirty(copy);
  if (src->matrix) ok = (copy->matrix = MatrixCopyEx(src->matrix)) != nullptr;
  if (ok && !(mode & 0x20)) ok = CopyCustomBlock(copy, src);
  if (ok && src->data_kind == 4 && src->data && copy->data_kind == 4) {
    // The copy's own EED table holds copies of the source's entries.
    auto table = reinterpret_cast<HTABLE>(copy->data);
    EedDisposeTable(&table);
    copy->data = reinterpret_cast<DB_UINT_PTR>(EedCopyTable(reinterpret_cast<HTABLE>(src->data)));
    ok = copy->data != 0;
  }
  if (ok && src->reference_point) {
    copy->reference_point = VertexCopy(src->reference_point, matrix);
    ok = copy->reference_point != nullptr;
  }
  // Vertices: transformed copies, keeping their IDs with identity.
  if (ok && (mode & 0x4) && src->type != DB_GRF_TYPE_SURFACE &&
      RegenRequest(src, drawbase::seam::kRegenAskCopyVertices, nullptr) != 0) {
    if (VertexStruct* first = src->first_vertex) {
      VertexStruct* v = first;
      do {
        VertexStruct* added = GraphicVertexAddEx(copy, v, (mode & 0x2) ? 1 : 0, 1);
        if (!added) {
          ok = false;
          break;
        }
        if (matrix) VertexTransform(added, matrix);
        v = v->next;
      } while (v != first);
    }
  }
  *with_children = ok && !(mode & 0x10) &&
                   RegenRequest(src, drawbase::seam::kRegenAskCopyChildren, nullptr) != 0;
  if (!ok) {
    DisposeGraphic(copy);
    return nullptr;
  }
  return copy;
}

// What a copy takes from its source once its children are in.
void FinishCopy(GraphicStruct* copy, const GraphicStruct* src) {
  copy->type_state = src->type_state;
  copy->type_state2 = src->type_state2;
  if (src->type != DB_GRF_TYPE_CONTAINER)
    for (int i = 0; i < 4; ++i) copy->type_word[i] = src->type_word[i];
  copy->data_kind = src->data_kind;
}

// Copies `src` and (unless mode bit 0x10 or its method says no) the children under
// `child_mask`, each child with mode bit 0x4 added and with its own children, in order; with
// mode bit 0x40 cosmetic children are left out. A child's copy joins its parent's copy once it
// is complete. The walk keeps its own stack, so deeply nested groups cannot exhaust the
// thread's stack. Null, with nothing left behind, when any part cannot be made.
GraphicStruct* Copy(GraphicStruct* src, const MatrixStruct* matrix, void*, uint32_t mode,
                    uint32_t child_mask) {
  struct Level {
    GraphicStruct* src;
    GraphicStruct* copy;
    uint32_t mode;
    bool with_children;
    DB_UINT_PTR pos;
    bool started;
  };
  bool with_children = false;
  GraphicStruct* top = CopyRecord(src, matrix, mode, &with_children);
  if (!top) return nullptr;
  std::vector<Level> levels;
  // Copies still on the stack are not in their parents yet: a failure disposes each of them.
  auto fail = [&]() -> GraphicStruct* {
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) DisposeGraphic(it->copy);
    return nullptr;
  };
  try {
    levels.push_back({src, top, mode, with_children, 0, false});
  } catch (...) {
    DisposeGraphic(top);
    throw;
  }
  while (true) {
    Level& level = levels.back();
    GraphicStruct* c = nullptr;
    if (level.with_children) {
      c = level.started ? GraphicNext(level.src, &level.pos, 0, child_mask)
                        : GraphicFirst(level.src, &level.pos, 0, child_mask);
      level.started = true;
    }
    if (c) {
      if ((level.mode & 0x40) && Has(c, DB_GRF_COSMETIC)) continue;
      const uint32_t child_mode = level.mode | 0x4;
      GraphicStruct* cc = CopyRecord(c, matrix, child_mode, &with_children);
      if (!cc) return fail();
      try {
        levels.push_back({c, cc, child_mode, with_children, 0, false});
      } catch (...) {
        DisposeGraphic(cc);
        fail();
        throw;
      }
      continue;
    }
    FinishCopy(level.copy, level.src);
    RegenOnCopy(level.copy, level.src);
    GraphicStruct* done = level.copy;
    levels.pop_back();
    if (levels.empty()) return done;
    GraphicStruct* parent = levels.back().copy;
    if (!Insert(parent, parent->first_child ? parent->first_child->prev : nullptr, done)) {
      DisposeGraphic(done);
      return fail();
    }
  }
}

}  // namespace

uint32_t Regen(GraphicStruct* g, int* result) {
  if (result) *result = 1;
  if (!Has(g, DB_GRF_DIRTY)) return g->regen_method;
  bool by_method = true;
  switch (g->type) {
    case DB_GRF_TYPE_VIEWPORT:
    case DB_GRF_TYPE_BLOCK:
    case DB_GRF_TYPE_OLE:
      by_method = false;
      break;
    case DB_GRF_TYPE_INSERT:
      by_method = g->regen_method != 0;
      break;
    default:
      break;
  }
  UpdateByType(g);
  if (by_method) {
    g->flags &= ~DB_GRF_DIRTY;
    if (!DrawingOf(g) && g->regen_method) DB_TRACE("Graphic has no drawing while regeneration !");
    if (!RegenThroughMethod(g) && result) *result = 0;
  }
  return g->regen_method;
}

}  // namespace drawbase::graphics

using namespace drawbase::graphics;

extern "C" {

DRAWBASE_API uint32_t GraphicRegen(HGRAPHIC graphic, int* result) {
  if (!IsLive(graphic)) {
    if (result) *result = 0;
    return 0;
  }
  return GuardedElse([&] { return Regen(graphic, result); },
                     [&] {
                       if (result) *result = 0;
                       return graphic->regen_method;
                     });
}

DRAWBASE_API HGRAPHIC GraphicCopyEx2(HGRAPHIC graphic, const MatrixStruct* matrix, void* extra,
                                     uint32_t mode, uint32_t childMask) {
  if (!IsGraphic(graphic)) return nullptr;
  return Guarded<HGRAPHIC>(nullptr, [&]() -> HGRAPHIC {
    return Copy(graphic, matrix, extra, mode, childMask);
  });
}

DRAWBASE_API HGRAPHIC GraphicCopyEx(HGRAPHIC graphic, const MatrixStruct* matrix, void* extra,
                                    uint32_t mode) {
  return GraphicCopyEx2(graphic, matrix, extra, mode, 1);
}

DRAWBASE_API ExtentsStruct* GraphicGetExtents(HGRAPHIC graphic, ExtentsStruct* out,
                                              const MatrixStruct* matrix, uint32_t mask,
                                              DB_UINT_PTR, DB_UINT_PTR, DB_UINT_PTR) {
  if (!IsGraphic(graphic)) return nullptr;
  if (Has(graphic, DB_GRF_DIRTY) && IsLive(graphic)) GraphicRegen(graphic, nullptr);
  if (Has(graphic, DB_GRF_DIRTY | DB_GRF_EXTENTS_DIRTY) && IsLive(graphic)) {
    double box[6];
    if (!GuardedRun([&] { Compute(graphic, mask, box); })) return nullptr;
    Store(graphic, box);
  }
  if (out) return CopyOut(graphic->extents, out, matrix);
  return reinterpret_cast<ExtentsStruct*>(graphic);
}

DRAWBASE_API ExtentsStruct* GraphicGetExactExtents(HGRAPHIC graphic, ExtentsStruct* out,
                                                   const MatrixStruct* matrix, uint32_t mask) {
  if (!IsGraphic(graphic) || !out) return nullptr;
  double box[6];
  if (!GuardedRun([&] { Compute(graphic, mask == DB_GRF_MASK_ALL ? kNormalChildren : mask, box); }))
    return nullptr;
  return CopyOut(box, out, matrix);
}

DRAWBASE_API int GraphicExtentsRegenerate(HGRAPHIC graphic) {
  if (!IsLive(graphic)) return 0;
  double box[6];
  if (!GuardedRun([&] { Compute(graphic, kNormalChildren, box); })) return 0;
  Store(graphic, box);
  return 1;
}

DRAWBASE_API int GraphicIsFlexiExtents(HGRAPHIC graphic) {
  return IsGraphic(graphic) && PenIsFlexi(graphic) ? 1 : 0;
}

}  // extern "C"
