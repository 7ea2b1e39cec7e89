// The demo's blocks and print spaces (see demo_blocks.h).
#include "demo_blocks.h"

#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/printspace.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace cli {

namespace {

// 20 × 15 = 300 plate inserts in the model.
constexpr int kColumns = 20, kRows = 15;  // 300 plates
// The id of the integer variable written and read below, both in the defaults table and in a print
// space's table.
constexpr uint32_t kPaperWidth = 20591;    // "$PAPERW"

// The line lies in the z = 0 plane. It returns null only when the graphic cannot be created.
HGRAPHIC Line(HDRAWING d, double x0, double y0, double x1, double y1) {
  HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  if (!g) return nullptr;
  VertexStruct v{};
  v.x = x0;
  v.y = y0;
  GraphicVertexAdd(g, &v);
  v.x = x1;
  v.y = y1;
  GraphicVertexAdd(g, &v);
  return g;
}

// Applies a uniform scale on the diagonal and a translation in m[12] and m[13], the same slots
// Place reads. For example, Placement(25, 15, 2) maps (1, 1) to (27, 17).
MatrixStruct Placement(double x, double y, double scale) {
  MatrixStruct m{};
  m.m[0] = m.m[5] = m.m[10] = scale;
  m.m[12] = x;
  m.m[13] = y;
  m.m[15] = 1;
  return m;
}

// Returns null, having disposed the graphic, when InsertSetData fails.
HGRAPHIC Insert(HDRAWING d, HTABLE blocks, uint32_t id, const MatrixStruct& m) {
  HGRAPHIC g = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  if (g && !InsertSetData(g, blocks, id, &m)) GraphicDispose(&g);
  return g;
}

// Where `insert` puts point (x, y, 0) of its block.
void Place(HGRAPHIC insert, double* x, double* y) {
  // Only the x and y parts of the matrix are applied, because the demo's points lie at z = 0. The
  // matrix is disposed after use; with no matrix, the point is left as it was.
  MatrixStruct* m = InsertGetMatrix(insert, InsertGetBlockGraphic(insert));
  if (!m) return;
  double px = *x * m->m[0] + *y * m->m[4] + m->m[12];
  double py = *x * m->m[1] + *y * m->m[5] + m->m[13];
  *x = px;
  *y = py;
  MatrixDispose(&m);
}

// Returns an empty string on success, or a message naming the first step that failed. nested_out
// is set only on success.
std::string Build(HDRAWING d, int* nested_out) {
  HTABLE blocks = BlocksFromDrawing(d);
  // "Bolt": a small cross. "Plate": an outline and a bolt near each corner.
  HGRAPHIC bolt = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
  if (!bolt) return "no memory for a block";
  uint32_t bolt_id = dbBlocksAddBlock(blocks, "Bolt", bolt);
  if (!bolt_id) {
    GraphicDispose(&bolt);
    return "the block \"Bolt\" could not be added";
  }
  GraphicAdd(bolt, Line(d, -0.5, 0, 0.5, 0));
  GraphicAdd(bolt, Line(d, 0, -0.5, 0, 0.5));
  HGRAPHIC plate = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
  uint32_t plate_id = plate ? dbBlocksAddBlock(blocks, "Plate", plate) : 0;
  if (!plate_id) {
    if (plate) GraphicDispose(&plate);
    return "the block \"Plate\" could not be added";
  }
  const double corners[4][2] = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
  for (int i = 0; i < 4; ++i) {
    const double* a = corners[i];
    const double* b = corners[(i + 1) % 4];
    GraphicAdd(plate, Line(d, a[0], a[1], b[0], b[1]));
    // Each bolt sits 1 unit inside its corner: (0,0)→(1,1), (10,0)→(9,1), (10,6)→(9,5),
    // (0,6)→(1,5).
    double bx = a[0] == 0 ? 1 : 9, by = a[1] == 0 ? 1 : 5;
    if (!GraphicAdd(plate, Insert(d, blocks, bolt_id, Placement(bx, by, 1)))) return "a bolt could not be placed";
  }
  HGRAPHIC model = DrawingGetModelRoot(d);
  int nested = 0;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      HGRAPHIC p = Insert(d, blocks, plate_id, Placement(c * 25.0, r * 15.0, 2));
      if (!p || !GraphicAdd(model, p)) return "a plate could not be placed";
      // The first bolt of the plate lands at the plate's origin + 2 * (1, 1).
      DB_UINT_PTR pos = 0;
      for (HGRAPHIC g = GraphicFirst(plate, &pos, 0, DB_GRF_NORMAL); g; g = GraphicNext(plate, &pos, 0, DB_GRF_NORMAL)) {
        if (GraphicGetType(g) != DB_GRF_TYPE_INSERT) continue;
        // nested runs across all plates, and each plate holds 4 bolt inserts, so it ends at 300 ×
        // 4 = 1200. nested % 4 == 1 selects the first bolt of each plate.
        ++nested;
        if (nested % 4 != 1) continue;
        double x = 0, y = 0;
        Place(g, &x, &y);
        // The block origin goes through the bolt, then the plate. For example, c = 3 and r = 1:
        // (0,0) → (1,1) → 2 × (1,1) + (75, 15) = (77, 17).
        Place(p, &x, &y);
        if (std::fabs(x - (c * 25.0 + 2)) > 1e-9 || std::fabs(y - (r * 15.0 + 2)) > 1e-9)
          return "a nested bolt is not where its plate puts it";
      }
    }
  // An insert cannot place its own block inside that block.
  HGRAPHIC self = Insert(d, blocks, plate_id, Placement(0, 0, 1));
  // The test passes only when GraphicAdd refuses the insert.
  bool refused = self && !GraphicAdd(plate, self);
  if (self) GraphicDispose(&self);
  if (!refused) return "a plate could be placed inside itself";
  *nested_out = nested;
  return {};
}

// Checks that activating a print space copies its paper width into the drawing's defaults table:
// 297 is set in the defaults, 420 in "Paper 2", and switching to "Paper 2" and back to print space
// 1 must read 420 and then 297.
std::string PrintSpaces(HDRAWING d) {
  HTABLE defaults = DrawingGetTableEx(d, DB_DWG_TABLE_DEFAULTS);
  uint32_t second = DrawingNewPrintSpace(d, u"Paper 2", nullptr, nullptr, 0);
  if (!second) return "the print space \"Paper 2\" could not be made";
  TableSetIntVar(defaults, kPaperWidth, 297);
  TableSetIntVar(DrawingGetPrintSpaceTable(d, second), kPaperWidth, 420);
  if (!DrawingSetActivePaperSpace(d, second)) return "\"Paper 2\" could not be made active";
  LONG w = 0;
  TableGetIntVar(defaults, kPaperWidth, &w);
  if (w != 420) return "the paper width of \"Paper 2\" did not come into the drawing's settings";
  DrawingSetActivePaperSpace(d, 1);
  TableGetIntVar(defaults, kPaperWidth, &w);
  if (w != 297) return "the paper width of \"Paper 1\" did not come back";
  return {};
}

}  // namespace

// Returns an empty string on success, or the first error. The drawing is disposed on every path
// after it is created.
std::string DemoBlocks(bool quiet) {
  HDRAWING d = DrawingNewEx(0, 0);
  if (!d || !DrawingCreateRootGraphic(d)) {
    DrawingDispose(&d);
    return "a drawing for the blocks could not be made";
  }
  int nested = 0;
  std::string error = Build(d, &nested);
  if (error.empty()) error = PrintSpaces(d);
  if (error.empty() && !quiet)
    std::printf("blocks: 2 blocks, %d inserts placing %d nested inserts; print spaces: %u, switched and back\n",
                kColumns * kRows, nested, unsigned(TableCount(PrintSpaceGetHandle(d))));
  DrawingDispose(&d);
  return error;
}

}  // namespace cli
