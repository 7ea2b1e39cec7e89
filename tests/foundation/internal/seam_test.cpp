// Seams: a slot is filled once, an empty slot gives the neutral answer, and a test can stand a
// whole table in for a scope. Checked on a table of its own and through the graphic module's
// layer and block queries, whose fillers are not part of the library yet.
#include <drawbase/graphic.h>
#include <drawbase/linestyle.h>

#include <gtest/gtest.h>

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "foundation/steps.h"

namespace {

using namespace drawbase;

struct ProbePeers {
  int (*twice)(int);
  void (*note)(int);
};

int g_noted = 0;
int Twice(int x) { return 2 * x; }
int Thrice(int x) { return 3 * x; }
void Note(int x) { g_noted = x; }

TEST(Seam, EmptySlotsGiveTheNeutralAnswerAndAreFilledOnce) {
  EXPECT_FALSE(seam::Filled<&ProbePeers::twice>());
  EXPECT_EQ(seam::Ask<&ProbePeers::twice>(-7, 5), -7);
  g_noted = 0;
  seam::Tell<&ProbePeers::note>(4);
  EXPECT_EQ(g_noted, 0);

  {
    seam::Swap<ProbePeers> scope(ProbePeers{});  // the table comes back empty after the test
    EXPECT_TRUE(seam::Fill<&ProbePeers::twice>(&Twice));
    EXPECT_FALSE(seam::Fill<&ProbePeers::twice>(&Thrice)) << "a second filler of one slot";
    EXPECT_TRUE(seam::Fill<&ProbePeers::note>(&Note));
    EXPECT_EQ(seam::Ask<&ProbePeers::twice>(-7, 5), 10);
    seam::Tell<&ProbePeers::note>(4);
    EXPECT_EQ(g_noted, 4);

    {
      seam::Swap<ProbePeers> inner(ProbePeers{&Thrice, nullptr});
      EXPECT_EQ(seam::Ask<&ProbePeers::twice>(-7, 5), 15);
      EXPECT_FALSE(seam::Filled<&ProbePeers::note>());
    }
    EXPECT_EQ(seam::Ask<&ProbePeers::twice>(-7, 5), 10) << "the outer table is back";
  }
  EXPECT_FALSE(seam::Filled<&ProbePeers::twice>());
}

int HiddenLayer(GraphicStruct*) { return 1; }
int LayerNotInViewport(uint32_t, ViewportStruct*) { return 0; }
GraphicStruct* g_block = nullptr;
GraphicStruct* BlockOfInsert(GraphicStruct*) { return g_block; }

TEST(Seam, TheGraphicModuleAsksTheLayerQueries) {
  HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GraphicIsShowable(g, nullptr), 1) << "no layer subsystem: every layer is shown";
  {
    seam::Swap<seam::LayerQueries> layers({&HiddenLayer, &HiddenLayer, nullptr, nullptr, nullptr});
    EXPECT_EQ(GraphicIsShowable(g, nullptr), 0);
    EXPECT_EQ(GraphicIsChangableOrUnlimited(g), 0);
  }
  EXPECT_EQ(GraphicIsShowable(g, nullptr), 1);

  // The viewport query is asked only for a graphic on a layer.
  int viewport_word = 0;
  auto* viewport = reinterpret_cast<ViewportStruct*>(&viewport_word);
  seam::Swap<seam::LayerQueries> layers({nullptr, nullptr, &LayerNotInViewport, nullptr, nullptr});
  g->layer = 0;
  EXPECT_EQ(GraphicIsShowable(g, viewport), 1);
  g->layer = 5;
  EXPECT_EQ(GraphicIsShowable(g, viewport), 0);
  GraphicDispose(&g);
}

LONG LayerLineStyle(DrawingStruct*, DWORD layer) { return LONG(layer) + 100; }

TEST(Seam, BylayerReadsTheLayersLineStyle) {
  int drawing_word = 0;
  LineStyleContext context{reinterpret_cast<HDRAWING>(&drawing_word), 7, 3};
  EXPECT_EQ(LineStyleGetRealID(DB_LS_BYLAYER, &context), 1) << "no layer table: style 1";
  seam::Swap<seam::LayerQueries> layers({nullptr, nullptr, nullptr, &LayerLineStyle, nullptr});
  EXPECT_EQ(LineStyleGetRealID(DB_LS_BYLAYER, &context), 107);
  EXPECT_EQ(LineStyleGetRealID(DB_LS_BYBLOCK, &context), 3);
}

TEST(Seam, TheGraphicTreeAsksTheBlockOfAnInsert) {
  HGRAPHIC block = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
  HGRAPHIC insert = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  HGRAPHIC again = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
  ASSERT_TRUE(block && insert && again);
  // Without blocks an insert may go anywhere; with them, not into the block it inserts.
  EXPECT_NE(GraphicAdd(block, insert), nullptr);
  g_block = block;
  {
    seam::Swap<seam::BlockQueries> blocks({&BlockOfInsert, nullptr, nullptr});
    EXPECT_EQ(GraphicAdd(block, again), nullptr);
  }
  g_block = nullptr;
  GraphicDispose(&again);
  GraphicDispose(&block);
}

TEST(Seam, AStartUpStepIsFilledOnceFromTheLayerThatOwnsIt) {
  // The graphic module filled the scratch graphic's step at load.
  EXPECT_NE(seam::AppStepAt(seam::AppStep::ScratchGraphic).init, nullptr);
  EXPECT_FALSE(seam::RegisterAppStep(seam::AppStep::ScratchGraphic, {nullptr, nullptr}));
}

}  // namespace
