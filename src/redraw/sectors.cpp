// Spatial sectors: the 8 x 8 grid of a root container and the masks of its children.
//
// Every test compares a coordinate (a double) with the grid's bounds, stored as floats and
// promoted back to double: the column of x is the number of bounds b with b <= x. One
// comparison serves child masks and view masks alike, so both are monotone in x over the same
// numbers: a child whose box meets a view box always shares a column and a row with it.
#include <drawbase/graphic.h>
#include <drawbase/redraw.h>

#include "graphics/graphic_internal.h"
#include "redraw/sectors.h"

#include <array>
#include <cmath>
#include <limits>

namespace drawbase::redraw {
namespace {

using graphics::Has;
using graphics::IsGraphic;
using graphics::IsRootContainer;

constexpr uint16_t kAllColumns = 0x00FF;
constexpr uint16_t kAllRows = 0xFF00;

// Columns lo ... hi of the low byte (empty when lo > hi).
constexpr uint16_t ColumnRun(int lo, int hi) {
  uint16_t m = 0;
  for (int c = lo; c <= hi; ++c) m |= uint16_t(1u << c);
  return m;
}

struct Tables {
  // Child masks, by column (row) 0 ... 7: A keeps columns c..7, B columns 0..c, C rows c..7,
  // D rows 0..c, each with the whole other byte.
  std::array<uint16_t, 8> a, b, c, d;
  // View masks, by extended column 0 ... 9 (0 beside the grid's lower end, 9 beyond its upper).
  std::array<uint16_t, 10> ea, eb, ec, ed;
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 8; ++i) {
    t.a[i] = ColumnRun(i, 7) | kAllRows;
    t.b[i] = ColumnRun(0, i) | kAllRows;
    t.c[i] = uint16_t(ColumnRun(i, 7) << 8) | kAllColumns;
    t.d[i] = uint16_t(ColumnRun(0, i) << 8) | kAllColumns;
  }
  t.ea[0] = t.ec[0] = 0xFFFF;
  t.ea[9] = kAllRows;     // left edge beyond the grid: no column
  t.ec[9] = kAllColumns;  // bottom edge beyond the grid: no row
  t.eb[0] = kAllRows;     // right edge before the grid: no column
  t.ed[0] = kAllColumns;
  t.eb[9] = t.ed[9] = 0xFFFF;
  for (int e = 1; e <= 8; ++e) {
    t.ea[e] = t.a[e - 1];
    t.eb[e] = t.b[e - 1];
    t.ec[e] = t.c[e - 1];
    t.ed[e] = t.d[e - 1];
  }
  return t;
}

constexpr Tables kTables = MakeTables();

// Number of the inner bounds b[1] ... b[7] at or below v (0 ... 7), by a search of depth 3.
// NaN is below every bound.
inline int Inner(const float* b, double v) {
  int i = v >= double(b[4]) ? 4 : 0;
  if (v >= double(b[i + 2])) i += 2;
  if (v >= double(b[i + 1])) i += 1;
  return i;
}

// The same over all nine bounds (0 ... 9).
inline int Extended(const float* b, double v) {
  return (v >= double(b[0])) + Inner(b, v) + (v >= double(b[8]));
}

// A float at or below v (at or above it with `up`): the grid's outer limits never move inward
// when they are stored.
float Outward(double v, bool up) {
  float f = float(v);
  if (!up && double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  if (up && double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

void LayAxis(float* b, double lo, double hi) {
  constexpr double kEps = 1.1920928955078125e-7;
  double step = (hi - lo) / 8;
  b[0] = Outward(lo - std::fabs(lo) * kEps, false);
  b[8] = Outward(hi + std::fabs(hi) * kEps, true);
  for (int i = 1; i < 8; ++i) b[i] = float(lo + i * step);
}

// The index of a root container, or null.
DbSectorIndex* IndexOf(GraphicStruct* g) {
  if (!IsGraphic(g) || !IsRootContainer(g)) return nullptr;
  return static_cast<DbSectorIndex*>(g->type_data[0]);
}

bool ValidBox(const double* box) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(box[i]) || box[i] == DB_EXTENTS_EMPTY) return false;
  return box[0] <= box[1] && box[2] <= box[3];
}

// The mask of a child's box. A box with a coordinate that is not a number cannot be placed:
// it covers the whole grid, so it is never culled.
uint16_t ChildMask(const DbSectorIndex* index, const double* box) {
  for (int i = 0; i < 4; ++i)
    if (std::isnan(box[i])) return 0xFFFF;
  return kTables.a[Inner(index->x, box[0])] & kTables.b[Inner(index->x, box[1])] &
         kTables.c[Inner(index->y, box[2])] & kTables.d[Inner(index->y, box[3])];
}

// A stored mask is a run of columns and a run of rows; the two alternating patterns (the
// "recompute" and "detached" words of the extents state) never are.
bool MaskIsStale(uint16_t mask) { return mask == DB_SECTOR_MASK_DIRTY || mask == DB_EXTENTS_DETACHED; }

}  // namespace

uint16_t SectorsCheckBorder(const DbSectorIndex* index, const ExtentsStruct* extents) {
  if (!index || !extents || !ExtentsIsValid(extents)) return 0;
  const double* box = extents->box;
  auto bit = [](int e) { return e >= 1 && e <= 8 ? uint16_t(1u << (e - 1)) : uint16_t(0); };
  uint16_t columns = bit(Extended(index->x, box[0])) | bit(Extended(index->x, box[1]));
  uint16_t rows = bit(Extended(index->y, box[2])) | bit(Extended(index->y, box[3]));
  return uint16_t(columns | (rows << 8));
}

bool SectorsCover(const DbSectorIndex* index, const double* box) {
  return index && double(index->x[0]) <= box[0] && box[1] <= double(index->x[8]) &&
         double(index->y[0]) <= box[2] && box[3] <= double(index->y[8]);
}

bool SectorsPrepare(GraphicStruct* root, const double* box) {
  DbSectorIndex* index = IndexOf(root);
  if (!index || !ValidBox(box)) return false;
  if (index->state != DB_SECTORS_READY || !SectorsCover(index, box)) {
    ExtentsStruct e{};
    for (int i = 0; i < 6; ++i) e.box[i] = box[i];
    index->state = DB_SECTORS_RESET_NEEDED;
    if (!SectorsReset(index, &e)) return false;
    GraphicRootSetSectorsDirty(root);
    index->state = DB_SECTORS_READY;
  }
  return true;
}

}  // namespace drawbase::redraw

using namespace drawbase::redraw;

DbSectorIndex* GraphicGetSectorIndex(GraphicStruct* root) { return IndexOf(root); }

int SectorsReset(DbSectorIndex* index, const ExtentsStruct* extents) {
  if (!index || !extents || !ExtentsIsValid(extents) || !ValidBox(extents->box)) return 0;
  const double* box = extents->box;
  LayAxis(index->x, box[0], box[1]);
  LayAxis(index->y, box[2], box[3]);
  return 1;
}

void GraphicRootSetSectorsDirty(GraphicStruct* root) {
  if (!IndexOf(root)) return;
  ForEachChild(root, [](GraphicStruct* c) {
    if (drawbase::graphics::IsNormal(c)) c->extents_state = DB_SECTOR_MASK_DIRTY;
  });
}

int ListRecordInExtents(GraphicStruct* graphic, uint16_t viewMask) {
  if (!IsGraphic(graphic)) return 0;
  // Only a direct child of a root with an index keeps a mask in its extents state word; the
  // word of any other graphic means something else and is left alone.
  const DbSectorIndex* index = IndexOf(drawbase::graphics::ParentGraphic(graphic));
  if (!index) return 0;
  uint16_t mask = graphic->extents_state;
  if (Has(graphic, DB_GRF_EXTENTS_DIRTY | DB_GRF_DIRTY) || MaskIsStale(mask)) {
    GraphicGetExtents(graphic, nullptr, nullptr, 0, 0, 0, 0);
    mask = Has(graphic, DB_GRF_EXTENTS_DIRTY) ? 0 : ChildMask(index, graphic->extents);
    graphic->extents_state = mask;
  }
  uint16_t meet = uint16_t(mask & viewMask);
  return (meet & kAllColumns) && (meet & kAllRows) ? 1 : 0;
}

uint16_t SectorsCheck(const DbSectorIndex* index, const ExtentsStruct* extents) {
  if (!index || !extents || !ExtentsIsValid(extents)) return 0;
  const double* box = extents->box;
  return kTables.ea[Extended(index->x, box[0])] & kTables.eb[Extended(index->x, box[1])] &
         kTables.ec[Extended(index->y, box[2])] & kTables.ed[Extended(index->y, box[3])];
}
