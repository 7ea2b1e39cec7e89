// Unit conversion of a drawing's blocks: every block that is not internal to the system is
// transformed, and the inserts of those blocks are compensated so that the picture stays.
#include "blocks/affine.h"
#include "blocks/block_records.h"

#include "app/app_state.h"
#include "graphics/peers.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <cmath>
#include <unordered_set>
#include <vector>

using drawbase::platform::Guarded;

namespace drawbase::blocks {

namespace {

// The request a graphic of a regeneration method receives when the blocks changed scale.
constexpr uint32_t kRequestBlocksTransformed = 272;

void TransformPoint(VertexStruct* v, const Affine& m) {
  double p[3] = {v->x, v->y, v->z};
  m.Apply(p);
  v->x = p[0];
  v->y = p[1];
  v->z = p[2];
}

// Transforms a block graphic and everything below it: the vertices and reference points of
// every graphic; a graphic with a matrix of its own takes the transformation into its matrix
// (its subtree is placed by it).
void TransformBlock(GraphicStruct* block, const Affine& m) {
  std::vector<GraphicStruct*> stack{block};
  while (!stack.empty()) {
    GraphicStruct* g = stack.back();
    stack.pop_back();
    if (g != block && g->matrix) {
      Affine placed = Affine(g->matrix->m).Then(m);
      placed.CopyTo(g->matrix->m);
    } else {
      graphics::ForVertices(g, [&](VertexStruct* v) { TransformPoint(v, m); });
      if (g->reference_point) TransformPoint(g->reference_point, m);
      if (GraphicStruct* first = g->first_child) {
        GraphicStruct* c = first;
        do {
          stack.push_back(c);
          c = c->next;
        } while (c != first);
      }
    }
    prGraphicSetFlags(g, prGraphicGetFlags(g) | DB_GRF_DIRTY);
    graphics::SetExtentsDirty(g);
  }
}

// Sets the insert's four vertices to the transformation `m` (origin, then origin + axes).
void SetInsertVertices(GraphicStruct* insert, const Affine& m) {
  VertexStruct* v = insert->first_vertex;
  const double* rows[4] = {&m.m[12], &m.m[0], &m.m[4], &m.m[8]};
  for (int i = 0; i < 4 && v; ++i, v = v->next) {
    v->x = rows[i][0] + (i ? m.m[12] : 0);
    v->y = rows[i][1] + (i ? m.m[13] : 0);
    v->z = rows[i][2] + (i ? m.m[14] : 0);
    if (v->next == insert->first_vertex) break;
  }
}

struct Compensation {
  std::unordered_set<GraphicStruct*> scaled;  // the blocks transformed
  Affine inverse;         // of the whole transformation
  Affine linear_inverse;  // of its linear part
  void* matrix;           // the transformation, for the regeneration request
  bool failed = false;
};

// An insert of a transformed block: its contents are now `m` times larger, so the insert
// places them with the inverse first. With a base point the base point moved with the
// contents and only the linear part is undone; the insert's origin stays where it is.
int Compensate(GraphicStruct* g, void* data) {
  auto* c = static_cast<Compensation*>(data);
  if (g->type == DB_GRF_TYPE_INSERT) {
    GraphicStruct* block = InsertGetBlockGraphic(g);
    if (!block || !c->scaled.count(block)) return 1;
    MatrixStruct* own = InsertGetMatrix(g, nullptr);
    if (!own) return 1;
    const Affine& undo = block->first_vertex ? c->linear_inverse : c->inverse;
    SetInsertVertices(g, undo.Then(Affine(own->m)));
    MatrixDispose(&own);
    prGraphicSetFlags(g, prGraphicGetFlags(g) | DB_GRF_DIRTY);
    graphics::SetExtentsDirty(g);
    graphics::MarkExtentsDirtyUpwards(g);
    return 1;
  }
  if (g->regen_method) graphics::RegenRequest(g, kRequestBlocksTransformed, c->matrix);
  return 1;
}

int ConvertEx(HTABLE blocks, const MatrixStruct* matrix) {
  if (!matrix) return 0;
  Affine m(matrix->m);
  if (m.IsIdentity()) return 0;
  if (!m.Finite()) {
    DB_TRACE("BlocksConvertUnitsEx: the matrix is not finite");
    return 0;
  }
  // Both inverses first: a singular matrix changes nothing.
  DBAPIResult(1);
  MatrixStruct* inv = MatrixInvert(matrix);
  MatrixStruct lin{};
  Affine(m.Linear()).CopyTo(lin.m);
  MatrixStruct* lin_inv = inv ? MatrixInvert(&lin) : nullptr;
  if (!inv || !lin_inv) {
    MatrixDispose(&inv);
    MatrixDispose(&lin_inv);
    DB_TRACE("BlocksConvertUnitsEx: the matrix is singular");
    return 0;
  }
  Compensation c;
  c.inverse = Affine(inv->m);
  c.linear_inverse = Affine(lin_inv->m);
  c.matrix = const_cast<MatrixStruct*>(matrix);
  MatrixDispose(&inv);
  MatrixDispose(&lin_inv);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(blocks, &cursor); id; id = TableEntryNext(blocks, &cursor)) {
    GraphicStruct* block = BlockGetGraphic(blocks, id);
    if (!block || IsInternalName(EntryName(blocks, id))) continue;
    TransformBlock(block, m);
    c.scaled.insert(block);
  }
  if (c.scaled.empty()) return 0;
  if (DrawingStruct* d = TableDrawing(blocks))
    DrawingGraphicWalk(d, &Compensate, 1, DB_GRF_MASK_ALL,
                       DB_WALK_MODEL_ROOT | DB_WALK_PAPER_ROOT | DB_WALK_PRINT_SPACES | DB_WALK_BLOCKS, &c);
  return 1;
}

// The millimetres of the linear unit `name` of the application's unit table; 0 when the unit
// is not there or its value is not a finite number > 0.
double UnitValue(AppStruct* app, const char* name) {
  if (!name || !*name) return 0;
  double mm = 0;
  uint16_t system = 0;
  if (!AppGetLUnitValue(app, name, nullptr, &mm, &system)) return 0;
  return std::isfinite(mm) && mm > 0 ? mm : 0;
}

}  // namespace

}  // namespace drawbase::blocks

using namespace drawbase;
using namespace drawbase::blocks;

extern "C" DRAWBASE_API int BlocksConvertUnitsEx(HTABLE blocks, const MatrixStruct* matrix, int32_t) {
  if (!blocks) return 0;
  return Guarded<int>(0, [&] { return ConvertEx(blocks, matrix); });
}

extern "C" DRAWBASE_API int BlocksConvertUnits(HTABLE blocks, const char* fromUnit, const char* toUnit) {
  if (!blocks) return 0;
  return Guarded<int>(0, [&]() -> int {
    DrawingStruct* d = TableDrawing(blocks);
    AppStruct* app = d ? DrawingGetApp(d) : nullptr;
    if (!app) app = AppGetCurrentApp();
    double from = UnitValue(app, fromUnit);
    double to = UnitValue(app, toUnit);
    if (from == 0 || to == 0) {
      DB_TRACE("BlocksConvertUnits: unknown unit or unit without a positive value");
      return 0;
    }
    double factor = to / from;
    if (!std::isfinite(factor) || factor <= 0) return 0;
    if (factor == 1.0) return 0;
    MatrixStruct scale{};
    Affine::Scale(factor).CopyTo(scale.m);
    return ConvertEx(blocks, &scale);
  });
}
