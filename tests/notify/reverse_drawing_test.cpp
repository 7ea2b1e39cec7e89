// Reverse mode with real drawings and graphics: replaying an addition backwards disposes the
// added graphic once every parameter copy that names it is gone, or only marks it not normal
// when the drawing holds it more than once.
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

LONG Count(DWORD, DB_UINT_PTR user, DWORD, DbnfParam*, WORD flags) {
  if (flags & NFF_REVERSE) ++*reinterpret_cast<int*>(user);
  return 0;
}

class ReverseDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingNewEx(0, 0);
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    root = DrawingGetModelRoot(drawing);
    ASSERT_NE(root, nullptr);
    cookies = NotifyEngineAdviseDbNotify(drawing, &Count, reinterpret_cast<DB_UINT_PTR>(&seen), 1,
                                         DWORD(NFE_DWG_GRF_ADD));
  }
  void TearDown() override {
    NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 1, DWORD(NFE_DWG_GRF_ADD));
    root = nullptr;  // the drawing disposes its roots
    DrawingDispose(&drawing);
  }
  // Sends the addition of `g` into a record on the drawing closed in reverse mode.
  void ReplayAdd(HGRAPHIC g) {
    NotifyEngineOpenNotifyRecord(drawing, 1);
    {
      DbnfParam d(static_cast<const void*>(drawing)), parent(static_cast<const void*>(root)), added(g);
      NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3, &d, &parent, &added);
      NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3, &d, &parent, &added);
    }
    EXPECT_EQ(g->notify_refs, 2u);  // the record's two copies
    NotifyEngineCloseNotifyRecord(drawing, 1);
  }
  DrawingStruct* drawing = nullptr;
  HGRAPHIC root = nullptr;
  void** cookies = nullptr;
  int seen = 0;
};

TEST_F(ReverseDrawing, SingleHolderIsDisposedAfterTheRecord) {
  HGRAPHIC g = GraphicAdd(root, GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0));
  ASSERT_NE(g, nullptr);
  uint32_t id = g->id;
  ASSERT_NE(id, 0u);
  ASSERT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 1u);
  ReplayAdd(g);  // the sanitizers catch any use of the graphic after its disposal
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), nullptr);
  EXPECT_EQ(GraphicCount(root, 0, 0xFE7E27FF), 0u);
}
}  // namespace
