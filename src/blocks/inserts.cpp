// Inserts: the binding of an insert to its block and the four vertices that encode its
// transformation; the picture extents of an insert through nested blocks.
#include "blocks/block_records.h"
#include "blocks/affine.h"

#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/block.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/extents.h>
#include <drawbase/vertex.h>

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::blocks {

namespace {

// Removes every vertex of the insert (they leave the drawing's vertex map with it).
void DropVertices(GraphicStruct* insert) {
  DB_UINT_PTR pos = 0;
  while (VertexStruct* v = GraphicVertexFirst(insert, &pos, 0, 0xFFFFFFFFu)) {
    if (!GraphicVertexDelete(insert, v)) break;
    VertexDispose(&v);
    pos = 0;
  }
}

bool Bind(GraphicStruct* insert, HTABLE blocks, uint32_t id) {
  if (!IsInsert(insert) || !graphics::IsLive(insert)) return false;
  insert->data = reinterpret_cast<DB_UINT_PTR>(blocks);
  InsertBlockId(insert) = id;
  Flags(insert) = 0;
  return true;
}

void MarkChanged(GraphicStruct* g) {
  prGraphicSetFlags(g, prGraphicGetFlags(g) | DB_GRF_DIRTY);
  graphics::SetExtentsDirty(g);
  graphics::MarkExtentsDirtyUpwards(g);
}

// The block's base point (its first vertex), or null.
const VertexStruct* BasePoint(GraphicStruct* block) {
  return IsBlock(block) ? block->first_vertex : nullptr;
}

}  // namespace

bool InsertWorldExtents(GraphicStruct* insert, double box[6]) {
  GraphicStruct* block = InsertGetBlockGraphic(insert);
  if (!block) return false;
  // A block's extents ask for those of the inserts in it: an insert bound to a block that
  // holds it (rebound after it joined the block) would ask forever. Past the nesting limit the
  // insert counts with its own vertices.
  static thread_local int depth = 0;
  if (depth >= DB_XREF_NESTING_LIMIT) {
    DB_TRACE("insert extents: blocks nested deeper than %d (an insert inside its own block?)", DB_XREF_NESTING_LIMIT);
    return false;
  }
  ExtentsStruct own{};
  ++depth;
  ExtentsStruct* got = GraphicGetExtents(block, &own, nullptr, DB_GRF_MASK_ALL, 0, 0, 0);
  --depth;
  if (!got) return false;
  const double* b = own.box;
  if (b[0] == DBL_MAX || b[0] > b[1]) return false;
  Affine placed;
  if (!InsertAffine(insert, &placed)) return false;
  for (int k = 0; k < 3; ++k) {
    box[2 * k] = DBL_MAX;
    box[2 * k + 1] = -DBL_MAX;
  }
  // The block's box placed corner by corner.
  for (int c = 0; c < 8; ++c) {
    double p[3] = {b[c & 1], b[2 + ((c >> 1) & 1)], b[4 + ((c >> 2) & 1)]};
    placed.Apply(p);
    for (int k = 0; k < 3; ++k) {
      box[2 * k] = std::min(box[2 * k], p[k]);
      box[2 * k + 1] = std::max(box[2 * k + 1], p[k]);
    }
  }
  return true;
}

bool InsertAffine(GraphicStruct* insert, Affine* out) {
  MatrixStruct* m = InsertGetMatrix(insert, InsertGetBlockGraphic(insert));
  if (!m) return false;
  *out = Affine(m->m);
  MatrixDispose(&m);
  return true;
}

}  // namespace drawbase::blocks

using namespace drawbase;
using namespace drawbase::blocks;

extern "C" DRAWBASE_API int InsertSetDataEx(GraphicStruct* insert, HTABLE blocks, uint32_t id) {
  if (!Bind(insert, blocks, id)) return 0;
  MarkChanged(insert);
  return 1;
}

extern "C" DRAWBASE_API int InsertSetData(GraphicStruct* insert, HTABLE blocks, uint32_t id,
                                          const MatrixStruct* matrix) {
  if (!IsInsert(insert) || !graphics::IsLive(insert)) return 0;
  Affine m = matrix ? Affine(matrix->m) : Affine();
  if (!m.Finite()) {
    DB_TRACE("InsertSetData: the matrix is not finite");
    return 0;
  }
  return Guarded<int>(0, [&]() -> int {
    Bind(insert, blocks, id);
    // An insert carries exactly four vertices: the ones it had are replaced.
    DropVertices(insert);
    const double* o = &m.m[12];
    double z[3] = {m.m[8], m.m[9], m.m[10]};
    if (z[0] == 0 && z[1] == 0 && z[2] == 0) CompleteZAxis(&m.m[0], &m.m[4], z);
    const double* axes[3] = {&m.m[0], &m.m[4], z};
    VertexStruct v{};
    v.x = o[0];
    v.y = o[1];
    v.z = o[2];
    if (!GraphicVertexAdd(insert, &v)) return 0;
    for (const double* a : axes) {
      v.x = o[0] + a[0];
      v.y = o[1] + a[1];
      v.z = o[2] + a[2];
      if (!GraphicVertexAdd(insert, &v)) {
        DropVertices(insert);
        return 0;
      }
    }
    MarkChanged(insert);
    return 1;
  });
}

extern "C" DRAWBASE_API uint32_t InsertGetBlockID(GraphicStruct* insert) {
  return IsInsert(insert) ? InsertBlockId(insert) : 0;
}

extern "C" DRAWBASE_API GraphicStruct* InsertGetBlockGraphic(GraphicStruct* insert) {
  if (!IsInsert(insert) || !InsertBlockId(insert)) return nullptr;
  HTABLE t = InsertTable(insert);
  // An insert read from a file knows its block by identifier only: its own drawing's table.
  if (!t) t = DrawingBlocks(graphics::DrawingOf(insert));
  return BlockGetGraphic(t, InsertBlockId(insert));
}

extern "C" DRAWBASE_API uint16_t InsertGetFlags(GraphicStruct* insert) {
  return IsInsert(insert) ? Flags(insert) : 0;
}

extern "C" DRAWBASE_API MatrixStruct* InsertGetMatrix(GraphicStruct* insert, GraphicStruct* block) {
  if (!IsInsert(insert) || !insert->first_vertex) return nullptr;
  VertexStruct* p[4] = {};
  VertexStruct* v = insert->first_vertex;
  for (int i = 0; i < 4; ++i) {
    p[i] = v;
    v = v->next;
    if (v == insert->first_vertex && i < 3) {
      DB_TRACE("InsertGetMatrix: the insert has %d vertices, not 4", i + 1);
      return nullptr;
    }
  }
  MatrixStruct* m = MatrixNewEx();
  if (!m) return nullptr;
  MatrixSet(m, p[0], p[1], p[2], p[3]);
  if (const VertexStruct* b = BasePoint(block)) {
    // The base point first moves to the origin, then the insert places the block.
    Affine placed = Affine::Translation(-b->x, -b->y, -b->z).Then(Affine(m->m));
    placed.CopyTo(m->m);
  }
  return m;
}
