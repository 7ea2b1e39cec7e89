// Graphics in a drawing: identifiers, the graphic and vertex maps kept in step with the tree,
// copies and their normal holder, notifications, and disposal that leaves no map entry behind.
#include <drawbase/app.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/drawing.h>
#include <drawbase/extents.h>
#include <drawbase/graphic.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <vector>

namespace {

HGRAPHIC New(int type = DB_GRF_TYPE_GENERAL) { return GraphicNewEx(nullptr, 0, type, nullptr, 0); }

struct Seen {
  DWORD code;
  const void* p0;
  HGRAPHIC parent;
  HGRAPHIC child;
  WORD flags;
};

LONG Record(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(user);
  Seen s{code, nullptr, nullptr, nullptr, flags};
  if (count >= 3) {
    s.p0 = params[0].var.byref;
    s.parent = static_cast<HGRAPHIC>(params[1].var.byref);
    s.child = static_cast<HGRAPHIC>(params[2].var.byref);
  }
  seen->push_back(s);
  return 0;
}

// A drawing with its roots, the model root numbered and in the drawing's maps.
class DrawingGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingNewEx(0, 0);
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    root = DrawingGetModelRoot(drawing);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(GraphicGetDrawing(root), drawing);
    DrawingSetModified(drawing, 0);
  }
  void TearDown() override {
    root = nullptr;  // the drawing disposes its roots
    DrawingDispose(&drawing);
  }
  DrawingStruct* drawing = nullptr;
  HGRAPHIC root = nullptr;
};

TEST_F(DrawingGraphics, AddingGivesIdentifiersAndMapEntries) {
  HGRAPHIC group = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC a = GraphicAdd(group, New()), b = GraphicAdd(group, New());
  // Built outside the drawing: detached, no identifiers.
  EXPECT_NE(a->flags & DB_GRF_DETACHED, 0u);
  EXPECT_EQ(GraphicGetID(a), 0u);
  ASSERT_EQ(GraphicAdd(root, group), group);
  EXPECT_EQ(GraphicGetDrawing(a), drawing);
  EXPECT_NE(GraphicGetID(group), 0u);
  EXPECT_NE(GraphicGetID(a), 0u);
  EXPECT_NE(GraphicGetID(b), GraphicGetID(a));
  // The subtree joined the drawing's database: no longer detached.
  for (HGRAPHIC g : {group, a, b}) {
    EXPECT_EQ(g->flags & DB_GRF_DETACHED, 0u);
    EXPECT_EQ(DrawingMapGetGraphic(drawing, GraphicGetID(g)), g);
    EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, GraphicGetID(g)), 1u);
  }
  EXPECT_EQ(group->extents_state, DB_EXTENTS_RECOMPUTE);  // a child of a container
  EXPECT_NE(DrawingGetStateFlags(drawing) & DB_DWG_MODIFIED, 0u);
  EXPECT_EQ(DrawingGetNextID(drawing, 0), GraphicGetID(b) + 1);

  // Deleting from the parent keeps the entries; disposing the unlinked graphic removes them and
  // frees its identifier for reuse.
  uint32_t id = GraphicGetID(b);
  GraphicDelete(group, b);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), b);
  GraphicDispose(&b);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), nullptr);
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 0u);
  EXPECT_EQ(DrawingGetNextID(drawing, 1), id);
}

TEST_F(DrawingGraphics, CosmeticChangesKeepTheModifiedBit) {
  HGRAPHIC cosmetic = New();
  prGraphicSetFlags(cosmetic, prGraphicGetFlags(cosmetic) | DB_GRF_COSMETIC);
  GraphicSetID(cosmetic, 1000);  // taking a new identifier would mark the drawing by itself
  GraphicAdd(root, cosmetic);
  EXPECT_EQ(DrawingGetStateFlags(drawing) & DB_DWG_MODIFIED, 0u);
  GraphicDelete(root, cosmetic);
  EXPECT_EQ(DrawingGetStateFlags(drawing) & DB_DWG_MODIFIED, 0u);
  GraphicDispose(&cosmetic);
}

TEST_F(DrawingGraphics, NormalStateAndCopiesShareAnIdentifier) {
  HGRAPHIC g = GraphicAdd(root, New());
  uint32_t id = GraphicGetID(g);
  HGRAPHIC copy = GraphicCopyEx(g, nullptr, nullptr, 0x2 | 0x4);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GraphicGetID(copy), id);
  EXPECT_EQ(GraphicGetParent(copy), nullptr);
  GraphicAdd(root, copy);
  EXPECT_EQ(GraphicGetID(copy), id);  // keeps its identity
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 2u);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), g);  // the first normal holder
  GraphicSetNormal(g, 0);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), copy);
  DB_UINT_PTR pos = DrawingMapGetFirstGraphicPosition(drawing, id, DB_GRF_OFF);
  EXPECT_EQ(DrawingMapGetNextGraphic(&pos, DB_GRF_OFF), g);
  EXPECT_EQ(DrawingMapGetNextGraphic(&pos, DB_GRF_OFF), nullptr);
  GraphicSetNormal(g, 1);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), g);
  // Disposing one holder leaves the other as the only one.
  GraphicDispose(&g);
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 1u);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, id), copy);
  // A copy without identity has no ID until inserted, then a fresh one.
  HGRAPHIC fresh = GraphicCopyEx(copy, nullptr, nullptr, 0x4);
  EXPECT_EQ(GraphicGetID(fresh), 0u);
  GraphicAdd(root, fresh);
  EXPECT_NE(GraphicGetID(fresh), 0u);
  EXPECT_NE(GraphicGetID(fresh), id);
}

TEST_F(DrawingGraphics, SetIdMovesTheEntry) {
  HGRAPHIC g = GraphicAdd(root, New());
  uint32_t old_id = GraphicGetID(g);
  EXPECT_EQ(GraphicSetID(g, 500), 1);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, old_id), nullptr);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, 500), g);
  EXPECT_EQ(DrawingGetNextID(drawing, 0), 501u);  // entering 500 raised the counter
}

TEST_F(DrawingGraphics, VertexIdentifiersAndTheVertexMap) {
  HGRAPHIC g = GraphicAdd(root, New());
  HVERTEX src = VertexNewEx(1, 2, 3);
  src->id = 42;
  HVERTEX first = GraphicVertexAddEx(g, src, 1, 1);
  EXPECT_EQ(VertexGetID(first), 42u);
  EXPECT_NE(g->flags & DB_GRF_VERTEX_IDS, 0u);
  HVERTEX second = GraphicVertexAdd(g, src);  // the graphic's vertices carry IDs: a fresh one
  EXPECT_NE(VertexGetID(second), 0u);
  EXPECT_NE(VertexGetID(second), 42u);
  // Adding a vertex does not enter it in the vertex map; the graphic's entry does.
  EXPECT_EQ(DrawingMapGetVertex(drawing, 42), nullptr);
  DrawingMapAddGraphic(drawing, g);
  EXPECT_EQ(DrawingMapGetVertex(drawing, 42), first);
  EXPECT_EQ(DrawingMapGetVertex(drawing, VertexGetID(second)), second);
  EXPECT_EQ(DrawingGetNextVertexID(drawing, 0), 43u);
  // A vertex of a switched-off graphic is not live.
  GraphicSetNormal(g, 0);
  EXPECT_EQ(DrawingMapGetVertex(drawing, 42), nullptr);
  GraphicSetNormal(g, 1);
  // Identifier change moves the entry.
  VertexSetID(first, 77);
  EXPECT_EQ(DrawingMapGetVertex(drawing, 42), nullptr);
  EXPECT_EQ(DrawingMapGetVertex(drawing, 77), first);
  DB_UINT_PTR pos = DrawingMapGetFirstVertexPosition(drawing, 77, DB_GRF_NORMAL, DB_VRT_SNAP);
  EXPECT_EQ(DrawingMapGetNextVertex(&pos, DB_GRF_NORMAL, DB_VRT_SNAP), first);
  EXPECT_EQ(pos, 0u);
  // Disposing an owned vertex takes it out of the map; a deleted (free) one too.
  uint32_t second_id = VertexGetID(second);
  VertexDispose(&second);
  EXPECT_EQ(DrawingMapGetVertexCopiesCount(drawing, second_id), 0u);
  GraphicVertexDelete(g, first);
  EXPECT_EQ(DrawingMapGetVertexCopiesCount(drawing, 77), 1u);  // deleting keeps the entry
  VertexDispose(&first);
  EXPECT_EQ(DrawingMapGetVertexCopiesCount(drawing, 77), 0u);
  VertexDispose(&src);
}

TEST_F(DrawingGraphics, DisposingATreeLeavesNoMapEntry) {
  HGRAPHIC group = GraphicAdd(root, New(DB_GRF_TYPE_GROUP));
  std::vector<uint32_t> ids{GraphicGetID(group)};
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  v.id = 900;
  for (int i = 0; i < 5; ++i) {
    HGRAPHIC g = GraphicAdd(group, New());
    GraphicVertexAddEx(g, &v, 1, 1);
    ids.push_back(GraphicGetID(g));
    ++v.id;
  }
  DrawingMapAddGraphic(drawing, group);
  EXPECT_NE(DrawingMapGetVertex(drawing, 900), nullptr);
  GraphicDumpAll(&group);  // still in the drawing when disposed
  for (uint32_t id : ids) EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 0u) << id;
  for (uint32_t id = 900; id < 905; ++id) EXPECT_EQ(DrawingMapGetVertexCopiesCount(drawing, id), 0u);
  EXPECT_EQ(GraphicCount(root, 0, 1), 0u);
}

TEST_F(DrawingGraphics, DisposingTheDrawingReleasesEntriesOfUnlinkedGraphics) {
  HGRAPHIC g = GraphicAdd(root, New());
  GraphicDelete(root, g);  // unlinked, still in the maps
  GraphicDumpAll(&root);   // the drawing's own tree goes with it
  DrawingDispose(&drawing);
  GraphicDispose(&g);  // must not reach into the disposed drawing's maps
  EXPECT_EQ(g, nullptr);
}

TEST_F(DrawingGraphics, MovingToAnotherDrawingLeavesTheFirstOnesMaps) {
  HGRAPHIC g = GraphicAdd(root, New());
  uint32_t id = GraphicGetID(g);
  GraphicDelete(root, g);  // unlinked, its entry stays in this drawing's map
  DrawingStruct* other = DrawingNewEx(0, 0);
  HGRAPHIC other_root = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  prGraphicSetFlags(other_root, prGraphicGetFlags(other_root) | DB_GRF_ROOT);
  GraphicSetParent(other_root, other);
  GraphicSetTreeIDs(other_root, other);
  GraphicAdd(other_root, g);
  EXPECT_EQ(GraphicGetID(g), id);  // keeps its identifier
  EXPECT_EQ(DrawingMapGetGraphic(other, id), g);
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 0u);
  GraphicDumpAll(&other_root);
  DrawingDispose(&other);
}

TEST_F(DrawingGraphics, ChangesAreNotified) {
  std::vector<Seen> seen;
  void** cookies = NotifyEngineAdviseDbNotify(drawing, Record, reinterpret_cast<DB_UINT_PTR>(&seen),
                                              2, DWORD(NFE_DWG_GRF_ADD), DWORD(NFE_DWG_GRF_REMOVE));
  ASSERT_NE(cookies, nullptr);
  HGRAPHIC g = GraphicAdd(root, New());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].code, DWORD(NFE_DWG_GRF_ADD));
  EXPECT_EQ(seen[0].p0, drawing);
  EXPECT_EQ(seen[0].parent, root);
  EXPECT_EQ(seen[0].child, g);
  EXPECT_EQ(g->notify_refs, 0);  // the engine's copies are gone after delivery
  GraphicDelete(root, g);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].code, DWORD(NFE_DWG_GRF_REMOVE));
  EXPECT_EQ(seen[1].child, g);
  // Outside a drawing nothing is sent.
  HGRAPHIC free_parent = New(DB_GRF_TYPE_GROUP);
  GraphicAdd(free_parent, g);
  EXPECT_EQ(seen.size(), 2u);
  GraphicDispose(&free_parent);
  NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 2, DWORD(NFE_DWG_GRF_ADD), DWORD(NFE_DWG_GRF_REMOVE));
}

TEST_F(DrawingGraphics, QueuedAddHoldsTheGraphicAndReverseModeRemovesIt) {
  std::vector<Seen> seen;
  void** cookies = NotifyEngineAdviseDbNotify(drawing, Record, reinterpret_cast<DB_UINT_PTR>(&seen),
                                              1, DWORD(NFE_DWG_GRF_ADD));
  NotifyEngineOpenNotifyRecord(drawing, 1);
  HGRAPHIC g = GraphicAdd(root, New());
  uint32_t id = GraphicGetID(g);
  EXPECT_EQ(g->notify_refs, 1);  // the queued copy counts
  // Disposing now is deferred: the queued notification still names the graphic.
  HGRAPHIC keep = g;
  GraphicDispose(&g);
  EXPECT_EQ(GraphicCount(root, 0, 1), 0u);
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, id), 0u);
  EXPECT_EQ(GraphicGetID(keep), id);
  NotifyEngineCloseNotifyRecord(drawing, 0);  // delivered, then the last reference goes
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].child, keep);

  // Reverse mode: the engine undoes an add by disposing the only holder.
  NotifyEngineOpenNotifyRecord(drawing, 1);
  HGRAPHIC h = GraphicAdd(root, New());
  uint32_t hid = GraphicGetID(h);
  NotifyEngineCloseNotifyRecord(drawing, 1);
  EXPECT_EQ(GraphicCount(root, 0, 1), 0u);
  EXPECT_EQ(DrawingMapGetGraphicCopiesCount(drawing, hid), 0u);
  NotifyEngineUnadviseDbNotify(drawing, cookies, nullptr, 1, DWORD(NFE_DWG_GRF_ADD));
}

TEST(GraphicOwners, ApplicationOfAGraphic) {
  AppStruct* app = AppNewEx(nullptr, nullptr, u"graphics_test.xml", 0, u"Graphics", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  DrawingStruct* drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
  ASSERT_NE(drawing, nullptr);
  HGRAPHIC root = GraphicNewEx(drawing, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  prGraphicSetFlags(root, prGraphicGetFlags(root) | DB_GRF_ROOT);
  GraphicSetParent(root, drawing);
  HGRAPHIC g = GraphicAdd(root, New());
  EXPECT_EQ(GraphicGetDrawing(g), drawing);
  EXPECT_EQ(GraphicGetApp(g), app);
  HGRAPHIC loose = New();
  EXPECT_EQ(GraphicGetApp(loose), nullptr);
  GraphicDispose(&loose);
  GraphicDumpAll(&root);
  AppDispose(&app);
}

TEST_F(DrawingGraphics, MapFunctionsRefuseBadInput) {
  EXPECT_EQ(DrawingMapAddGraphic(nullptr, root), 0);
  EXPECT_EQ(DrawingMapAddGraphic(drawing, nullptr), 0);
  EXPECT_EQ(DrawingMapGetGraphic(nullptr, 1), nullptr);
  EXPECT_EQ(DrawingMapGetGraphic(drawing, 0), nullptr);
  EXPECT_EQ(DrawingMapGetVertex(drawing, 12345), nullptr);
  EXPECT_EQ(DrawingMapGetNextGraphic(nullptr, 1), nullptr);
  DB_UINT_PTR pos = 0;
  EXPECT_EQ(DrawingMapGetNextVertex(&pos, 1, 1), nullptr);
  EXPECT_EQ(GraphicSetTreeIDs(root, nullptr), 0);
  EXPECT_EQ(DrawingGraphicWalk(nullptr, nullptr, 1, 0, 2, nullptr), 0);
}


// Runs `body` on a thread with a small stack: a walk that recursed once per level of nesting
// would overflow it long before the bottom of the chain below.
template <typename Body>
void OnSmallStack(Body body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<Body*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

int CountVisits(HGRAPHIC, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}

TEST_F(DrawingGraphics, DeeplyNestedGroupsAreWalkedCopiedEnteredAndDisposedWithoutRecursion) {
  constexpr int kDepth = 50000;
  // Built from the bottom up, so that no insert walks the chain above it.
  HGRAPHIC bottom = New();
  VertexStruct v{};
  v.x = 1;
  v.y = 2;
  v.z = 3;
  ASSERT_NE(GraphicVertexAdd(bottom, &v), nullptr);
  HGRAPHIC top = bottom;
  for (int i = 0; i < kDepth; ++i) {
    HGRAPHIC group = New(DB_GRF_TYPE_GROUP);
    ASSERT_EQ(GraphicAdd(group, top), top);
    top = group;
  }
  struct {
    int walked = 0, each = 0, added = 0;
    uint32_t preview = 0, copied = 0;
    double box[6] = {};
    HGRAPHIC found = nullptr;
    int deleted = 0;
  } r;
  DrawingStruct* d = drawing;
  HGRAPHIC model = root;
  OnSmallStack([&] {
    GraphicWalk(top, CountVisits, 1, DB_GRF_MASK_ALL, &r.walked);
    GraphicForEach(top, 1, DB_GRF_MASK_ALL, CountVisits, &r.each);
    r.preview = GraphicPreviewCount(top, 0);
    // Extents come up from the bottom; a copy takes the whole chain.
    ExtentsStruct extents{};
    if (GraphicGetExtents(top, &extents, nullptr, DB_GRF_MASK_ALL, 0, 0, 0))
      std::copy(extents.box, extents.box + 6, r.box);
    HGRAPHIC copy = GraphicCopyEx(top, nullptr, nullptr, 0);
    r.copied = GraphicPreviewCount(copy, 0);
    GraphicDispose(&copy);
    // Joining the drawing numbers and enters the whole chain; disposing it takes it out.
    r.added = GraphicAdd(model, top) == top;
    r.found = DrawingMapGetGraphic(d, GraphicGetID(bottom));
    uint32_t id = GraphicGetID(bottom);
    GraphicDelete(model, top);
    GraphicDispose(&top);
    r.deleted = DrawingMapGetGraphic(d, id) == nullptr;
  });
  EXPECT_EQ(r.walked, kDepth + 1);
  EXPECT_EQ(r.each, kDepth);
  EXPECT_EQ(r.preview, uint32_t(kDepth));
  EXPECT_EQ(std::vector<double>(r.box, r.box + 6), (std::vector<double>{1, 1, 2, 2, 3, 3}));
  EXPECT_EQ(r.copied, uint32_t(kDepth));
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.found, bottom);
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(top, nullptr);
}

}  // namespace
