// Spatial sectors: the grid laid over a root's extents, child and view masks, the border mask
// of the pass, and culling that never drops a graphic in view (checked against every graphic's
// extents on random drawings and views).
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include <cmath>
#include <random>
#include <set>

#include "redraw/redraw_support.h"

namespace {

ExtentsStruct Box(double x0, double y0, double x1, double y1) {
  ExtentsStruct e{};
  e.box[0] = x0, e.box[1] = x1, e.box[2] = y0, e.box[3] = y1, e.box[4] = e.box[5] = 0;
  return e;
}

class Sectors : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingNewEx(0, 0);
    ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    root = DrawingGetGraphic(drawing);
    ASSERT_NE(GraphicGetSectorIndex(root), nullptr);
  }
  void TearDown() override { DrawingDispose(&drawing); }
  HGRAPHIC Add(double x0, double y0, double x1, double y1) { return GraphicAdd(root, NewShape(drawing, DB_GRF_TYPE_GENERAL, {{{x0, y0}}, {{x1, y1}}})); }

  HDRAWING drawing = nullptr;
  HGRAPHIC root = nullptr;
};

// Which of the root's graphics a full pass over the view asks the filter about (the filter
// sees only what culling lets through).
std::set<HGRAPHIC> Drawn(HDRAWING drawing, RecordingView& view) {
  std::set<HGRAPHIC> seen;
  auto filter = [](GraphicStruct* g, void* data) {
    static_cast<std::set<HGRAPHIC>*>(data)->insert(g);
    return 0;
  };
  DrawingRedraw(drawing, view.vp, nullptr, 1, filter, &seen, 1);
  return seen;
}

}  // namespace

TEST_F(Sectors, GridMasksAndViews) {
  DbSectorIndex* index = GraphicGetSectorIndex(root);
  EXPECT_EQ(index->state, DB_SECTORS_RESET_NEEDED);
  ExtentsStruct grid = Box(0, 0, 80, 80);
  ASSERT_EQ(SectorsReset(index, &grid), 1);
  EXPECT_EQ(index->state, DB_SECTORS_RESET_NEEDED);  // a reset leaves the state to the caller
  for (int i = 1; i < 8; ++i) EXPECT_EQ(index->x[i], 10.0f * i);
  EXPECT_EQ(index->x[0], 0.0f);
  EXPECT_GT(index->x[8], 80.0f);

  struct Case {
    ExtentsStruct view;
    uint16_t mask;
  } views[] = {
      {Box(0, 0, 12, 12), 0x0303},       // columns and rows 0 and 1
      {Box(20, 0, 20, 80), 0xFF04},      // a coordinate on a boundary belongs to the cell after it
      {Box(100, 0, 200, 80), 0xFF00},    // beside the grid: no column
      {Box(-50, -50, -1, -1), 0x0000},   // below and left of it
      {Box(-1e300, -1e300, 1e300, 1e300), 0xFFFF},
  };
  for (const Case& c : views) EXPECT_EQ(SectorsCheck(index, &c.view), c.mask) << c.view.box[0];

  index->state = DB_SECTORS_READY;
  HGRAPHIC inner = Add(15, 15, 25, 25), far = Add(55, 55, 60, 60), edge = Add(20, 30, 21, 31);
  EXPECT_EQ(ListRecordInExtents(inner, 0x0303), 1);
  EXPECT_EQ(GraphicGetExtents(inner, nullptr, nullptr, 0, 0, 0, 0)->box[0], 15);
  EXPECT_EQ(inner->extents_state, 0x0606);
  EXPECT_EQ(ListRecordInExtents(far, 0x0303), 0);
  EXPECT_EQ(far->extents_state, 0x6060);
  EXPECT_EQ(ListRecordInExtents(edge, 0xFFFF), 1);
  EXPECT_EQ(edge->extents_state, 0x0804);  // column 2, row 3

  // Marked dirty, every mask is recomputed on its next test; a moved graphic gets a new one.
  GraphicRootSetSectorsDirty(root);
  EXPECT_EQ(inner->extents_state, DB_SECTOR_MASK_DIRTY);
  GraphicVertexAt(inner, 0)->x = 72;
  GraphicVertexAt(inner, 1)->x = 75;
  GraphicSetExtentsDirty(inner, 1);
  EXPECT_EQ(ListRecordInExtents(inner, 0xFFFF), 1);
  EXPECT_EQ(inner->extents_state, 0x0680);

  ExtentsStruct view = Box(12, 12, 68, 68);
  EXPECT_EQ(SectorsCheck(index, &view), 0x7E7E);

  // Bad input changes nothing.
  ExtentsStruct empty{};
  ExtentsSetEmpty(&empty);
  ExtentsStruct nan = Box(0, 0, std::nan(""), 1);
  EXPECT_EQ(SectorsReset(index, &empty), 0);
  EXPECT_EQ(SectorsReset(index, &nan), 0);
  EXPECT_EQ(SectorsReset(nullptr, &grid), 0);
  EXPECT_EQ(index->x[1], 10.0f);
  EXPECT_EQ(SectorsCheck(nullptr, &view), 0);
  EXPECT_EQ(GraphicGetSectorIndex(inner), nullptr);
  EXPECT_EQ(ListRecordInExtents(nullptr, 0xFFFF), 0);
}

TEST_F(Sectors, CullingNeverDropsAGraphicInView) {
  std::mt19937 random(20);
  std::uniform_real_distribution<double> at(-1000, 1000), size(0, 50);
  std::vector<HGRAPHIC> all;
  auto add = [&](double spread) {
    double x = at(random) * spread, y = at(random) * spread;
    all.push_back(Add(x, y, x + size(random), y + size(random)));
  };
  for (int i = 0; i < 2000; ++i) add(1);
  RecordingView view;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 40; ++k) {
      double x = at(random), y = at(random), w = size(random) * (k % 5 == 0 ? 40 : 2);
      view.Window(x, y, x + w, y + w);
      std::set<HGRAPHIC> drawn = Drawn(drawing, view);
      size_t in_view = 0;
      for (HGRAPHIC g : all) {
        const double* b = GraphicGetExtents(g, nullptr, nullptr, 0, 0, 0, 0)->box;
        bool meets = b[0] <= x + w && x <= b[1] && b[2] <= y + w && y <= b[3];
        in_view += meets;
        if (meets) {
          EXPECT_TRUE(drawn.count(g)) << "round " << round << " view " << k;
        }
      }
      // Culling does cut: most of what is far away is never asked about.
      if (round == 0 && w < 100) {
        EXPECT_LT(drawn.size(), in_view + all.size() / 4);
      }
    }
    // Graphics added beyond the grid and graphics moved away: the next pass must still see them.
    for (int i = 0; i < 200; ++i) add(round + 2);
    for (int i = 0; i < 50; ++i) {
      HGRAPHIC g = all[size_t(i * 7)];
      GraphicVertexAt(g, 0)->x += 3000;
      GraphicVertexAt(g, 1)->x += 3000;
      GraphicSetExtentsDirty(g, 1);
    }
  }
}
