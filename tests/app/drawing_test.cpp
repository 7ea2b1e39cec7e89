// Drawings: creation and disposal, identifiers, named maps and the drawing's texts.
#include "app/app_support.h"

#include <drawbase/maps.h>

using namespace apptest;

namespace {
struct ScopedDrawing {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ~ScopedDrawing() { DrawingDispose(&d); }
};
}  // namespace

TEST(DrawingIds, CountersPeekTakeAndReuseFreedIdentifiers) {
  ScopedDrawing s;
  ASSERT_NE(s.d, nullptr);
  EXPECT_EQ(DrawingGetStateFlags(s.d) & DB_DWG_MODIFIED, 0u);
  EXPECT_EQ(DrawingGetNextID(s.d, 0), 1u);
  EXPECT_EQ(DrawingGetNextID(s.d, 0), 1u);
  EXPECT_EQ(DrawingGetStateFlags(s.d) & DB_DWG_MODIFIED, 0u);
  for (uint32_t i = 1; i <= 9; ++i) EXPECT_EQ(DrawingGetNextID(s.d, 1), i);
  EXPECT_EQ(DrawingGetStateFlags(s.d) & DB_DWG_MODIFIED, DB_DWG_MODIFIED);
  EXPECT_EQ(DrawingGetNextVertexID(s.d, 1), 1u);
  EXPECT_EQ(DrawingGetNextVertexID(s.d, 0), 2u);

  // Identifier 7 held by one graphic leaves the graphic map: it is handed out next.
  CZrwMap* gmap = DrawingGetNamedMap(s.d, "Graphic_Map");
  ASSERT_NE(gmap, nullptr);
  gmap->SetAt(7, nullptr);
  gmap->RemoveKey(7);
  EXPECT_EQ(DrawingGetNextID(s.d, 0), 10u);  // a peek never reuses
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 7u);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 10u);

  // After forgetting the free identifiers only the counter answers.
  gmap->SetAt(3, nullptr);
  gmap->RemoveKey(3);
  DrawingMapDeleteFreeIDs(s.d);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 11u);

  // One identifier withdrawn from reuse.
  gmap->SetAt(4, nullptr);
  gmap->RemoveKey(4);
  DrawingDeleteFreeID(s.d, 4);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 12u);

  // Vertex identifiers work the same way on the vertex map.
  CZrwMap* vmap = DrawingGetNamedMap(s.d, "Vertex_Map");
  ASSERT_NE(vmap, nullptr);
  vmap->SetAt(1, nullptr);
  vmap->RemoveKey(1);
  EXPECT_EQ(DrawingGetNextVertexID(s.d, 1), 1u);
  vmap->SetAt(1, nullptr);
  vmap->RemoveKey(1);
  DrawingDeleteFreeVertexID(s.d, 1);
  EXPECT_EQ(DrawingGetNextVertexID(s.d, 1), 2u);
  vmap->SetAt(2, nullptr);
  vmap->RemoveKey(2);
  DrawingMapVertexDeleteFreeIDs(s.d);
  EXPECT_EQ(DrawingGetNextVertexID(s.d, 1), 3u);
}

TEST(DrawingIds, AFreeKeyStillHeldOrAheadOfTheCounterIsNeverHandedOut) {
  ScopedDrawing s;
  CZrwMap* gmap = DrawingGetNamedMap(s.d, "Graphic_Map");
  ASSERT_NE(gmap, nullptr);
  // 1 is free but the counter has not reached it yet... then an identifier still in use.
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 1u);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 2u);
  int holder = 0;
  gmap->SetAt(2, &holder);
  gmap->AddFreeKey(2);   // a stale free entry for a live identifier
  gmap->AddFreeKey(50);  // ahead of the counter
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 3u);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 4u);
  gmap->RemoveKey(2);
}

TEST(DrawingMaps, InitPicksTheRoleByNameAndNeverReplacesALiveMap) {
  ScopedDrawing s;
  CZrwMap* g = DrawingGetNamedMap(s.d, "Graphic_Map");
  CZrwMap* v = DrawingGetNamedMap(s.d, "Vertex_Map");
  ASSERT_TRUE(g && v);
  EXPECT_NE(g, v);
  // Null, empty and the explicit name all reach the live graphic map.
  EXPECT_EQ(GraphicMapInit(s.d, nullptr), g);
  EXPECT_EQ(GraphicMapInit(s.d, ""), g);
  EXPECT_EQ(GraphicMapInit(s.d, "Graphic_Map"), g);
  EXPECT_EQ(GraphicMapInit(s.d, "Vertex_Map"), v);
  EXPECT_EQ(VertexMapInit(s.d, nullptr), v);
  EXPECT_EQ(VertexMapInit(s.d, ""), v);

  // Another name makes a map of its own and leaves the current maps alone.
  CZrwMap* other = GraphicMapInit(s.d, "Other_Map");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Other_Map"), other);
  EXPECT_EQ(GraphicMapInit(s.d, "Graphic_Map"), g);
  EXPECT_EQ(VertexMapInit(s.d, nullptr), v);
  // Disposing it clears no other reference.
  GraphicMapDispose(s.d, "Other_Map");
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Other_Map"), nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Graphic_Map"), g);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Vertex_Map"), v);
}

TEST(DrawingMaps, UpdateSwapsTheCurrentMapAndDisposeRecreates) {
  ScopedDrawing s;
  CZrwMap* g = DrawingGetNamedMap(s.d, "Graphic_Map");
  auto* replacement = new CZrwMap(1117, 1, 0);
  EXPECT_EQ(GraphicMapUpdate(s.d, replacement), g);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Graphic_Map"), replacement);
  // Identifiers now come from the replacement's free keys.
  replacement->SetAt(1, nullptr);
  replacement->RemoveKey(1);
  DrawingGetNextID(s.d, 1);
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 2u);
  // The previous map is the caller's again.
  g->~CZrwMap();
  ::operator delete(g);

  GraphicMapDispose(s.d, nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Graphic_Map"), nullptr);
  // Without a graphic map identifiers still come from the counter.
  EXPECT_EQ(DrawingGetNextID(s.d, 1), 3u);
  CZrwMap* fresh = GraphicMapInit(s.d, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Graphic_Map"), fresh);

  CZrwMap* v = DrawingGetNamedMap(s.d, "Vertex_Map");
  VertexMapDispose(s.d, nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Vertex_Map"), nullptr);
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Graphic_Map"), fresh);
  (void)v;
}

TEST(DrawingMaps, DisposingARegulatingMapReleasesNoValues) {
  ScopedDrawing s;
  CZrwMap* blocks = DrawingGetBlocksRegulatingMap(s.d);
  ASSERT_NE(blocks, nullptr);
  EXPECT_EQ(DrawingGetBlocksRegulatingMap(s.d), blocks);
  EXPECT_EQ(blocks->GetHashTableSize(), 1117u);
  // Sequence numbers, not blocks: releasing them would free garbage.
  for (uintptr_t i = 1; i <= 100; ++i) blocks->SetAt(uint32_t(i), reinterpret_cast<void*>(i));
  CZrwMap* ps = DrawingGetPrintSpacesRegulatingMap(s.d);
  ASSERT_NE(ps, nullptr);
  ps->SetAt(5, reinterpret_cast<void*>(uintptr_t(1)));
  GraphicMapDispose(s.d, "Blocks_Regulating_Map");
  EXPECT_EQ(DrawingGetNamedMap(s.d, "Blocks_Regulating_Map"), nullptr);
  EXPECT_NE(DrawingGetNamedMap(s.d, "Graphic_Map"), nullptr);
  // The print-space map is destroyed with the drawing, values untouched.
}

TEST(DrawingTexts, TitleKeepsItsCaseAndGettersReturnTheCopiedLength) {
  ScopedDrawing s;
  EXPECT_EQ(DrawingSetTitle(s.d, "Plan"), 1);
  EXPECT_EQ(DrawingSetTitle(s.d, "PLAN"), 1);
  char buf[16];
  EXPECT_EQ(DrawingGetTitle(s.d, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Plan");
  // Copied length, not the full one; the full one with a null buffer; 0 below length 1.
  EXPECT_EQ(DrawingGetTitle(s.d, buf, 3), 2);
  EXPECT_STREQ(buf, "Pl");
  EXPECT_EQ(DrawingGetTitle(s.d, nullptr, 0), 4);
  EXPECT_EQ(DrawingGetTitle(s.d, buf, 0), 0);
  EXPECT_EQ(DrawingSetTitle(s.d, ""), 1);
  EXPECT_EQ(DrawingGetTitle(s.d, buf, sizeof buf), 0);

  EXPECT_EQ(DrawingSetPathName(s.d, "/tmp/Über.zrw"), 1);
  EXPECT_EQ(DrawingGetPathName(s.d, nullptr, 0), 14);  // UTF-8 bytes
  WCHAR wbuf[32];
  EXPECT_EQ(DrawingGetPathName_w(s.d, wbuf, 32), 13);
  EXPECT_EQ(std::u16string(wbuf), u"/tmp/Über.zrw");
  // A cut never splits a character.
  EXPECT_EQ(DrawingGetPathName(s.d, buf, 7), 5);

  EXPECT_EQ(DrawingSetVersion(s.d, "1.2"), 1);
  EXPECT_EQ(DrawingGetVersion(s.d, buf, sizeof buf), 3);
  EXPECT_STREQ(buf, "1.2");
}

TEST(DrawingHandles, NullAndDisposedDrawingsAreRefused) {
  DrawingStruct* gone = DrawingNewEx(0, 0);
  ASSERT_NE(gone, nullptr);
  DrawingStruct* copy = gone;
  DrawingDispose(&gone);
  EXPECT_EQ(gone, nullptr);
  for (DrawingStruct* bad : {static_cast<DrawingStruct*>(nullptr), copy}) {
    EXPECT_EQ(DrawingIsValid(bad), 0);
    EXPECT_EQ(DrawingGetNextID(bad, 1), 0u);
    EXPECT_EQ(DrawingGetNextVertexID(bad, 0), 0u);
    EXPECT_EQ(GraphicMapInit(bad, nullptr), nullptr);
    EXPECT_EQ(DrawingGetBlocksRegulatingMap(bad), nullptr);
    EXPECT_EQ(DrawingSetTitle(bad, "x"), 0);
    char buf[4] = "abc";
    EXPECT_EQ(DrawingGetTitle(bad, buf, 4), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(DrawingGetApp(bad), nullptr);
    DrawingMapDeleteFreeIDs(bad);
    GraphicMapDispose(bad, nullptr);
    DrawingStruct* h = bad;
    DrawingDispose(&h);
    EXPECT_EQ(h, nullptr);
  }
  DrawingDispose(nullptr);
}

TEST(DrawingCreation, APendingResultCodeSurvivesASuccessfulCreation) {
  DBAPISetResult(1);
  DrawingStruct* d = DrawingNewEx(0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DrawingDispose(&d);
  d = DrawingNewEx(0, 0);
  EXPECT_EQ(DBAPIResult(1), 0);
  DrawingDispose(&d);
}
