// The graphic tree without a drawing: records, the child ring, masks, counts, bad input.
#include <drawbase/graphic.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a graphic without a drawing. The method 0xFFFFFFFF keeps a template's regen method, as
// TemplateAndRegenMethod shows.
HGRAPHIC New(int type = DB_GRF_TYPE_GENERAL, HGRAPHIC templ = nullptr, int withVertices = 0) {
  return GraphicNewEx(nullptr, 0xFFFFFFFFu, type, templ, withVertices);
}

// GraphicFirst fills pos and GraphicNext advances it, collecting the children that pass the mask
// in ring order. After a child is returned, pos names the next one.
std::vector<HGRAPHIC> Forward(HGRAPHIC parent, uint32_t mask) {
  std::vector<HGRAPHIC> out;
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC c = GraphicFirst(parent, &pos, 0, mask); c; c = GraphicNext(parent, &pos, 0, mask))
    out.push_back(c);
  return out;
}

// The same walk from the last child with GraphicPrev, so it yields the forward list reversed.
std::vector<HGRAPHIC> Backward(HGRAPHIC parent, uint32_t mask) {
  std::vector<HGRAPHIC> out;
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC c = GraphicLast(parent, &pos, 0, mask); c; c = GraphicPrev(parent, &pos, 0, mask))
    out.push_back(c);
  return out;
}

TEST(GraphicRecord, NewGraphicDefaults) {
  HGRAPHIC g = New();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mark, DB_MARK_GRAPHIC);
  EXPECT_EQ(g->flags, DB_GRF_FLAGS_NEW | DB_GRF_2D);
  EXPECT_EQ(g->extents_state, DB_EXTENTS_DETACHED);
  EXPECT_EQ(g->extents[0], DB_EXTENTS_EMPTY);
  EXPECT_EQ(g->blueprint_style, -2);
  EXPECT_EQ(g->layer, 1);
  EXPECT_EQ(g->pen, 1u);
  EXPECT_EQ(g->type_state2, 257);
  EXPECT_EQ(GraphicGetID(g), 0u);
  EXPECT_EQ(GraphicGetDrawing(g), nullptr);
  EXPECT_EQ(GraphicGetParent(g), nullptr);
  EXPECT_EQ(GraphicGetSpaceMode(g), 1);
  GraphicDispose(&g);
  // Dispose clears the caller's handle, which makes the second call and the null pointer no-ops.
  EXPECT_EQ(g, nullptr);
  GraphicDispose(&g);  // a cleared handle is a no-op
  GraphicDispose(nullptr);
}

// Each case gives flags the new graphic must have and flags it must lack, plus a vertex count.
// Vertices come only when asked for: an arc gets 4 and a text 6, while an arc made without them
// gets none. No type comes out transient.
TEST(GraphicRecord, TypeSpecificSetUp) {
  struct Case {
    int type;
    int withVertices;
    uint32_t set, clear;
    uint32_t vertices;
  } cases[] = {
      {DB_GRF_TYPE_CONTAINER, 1, DB_GRF_CONTAINER_LIKE, 0, 0},
      {DB_GRF_TYPE_ARC, 1, DB_GRF_BY_VERTICES, 0, 4},
      {DB_GRF_TYPE_ARC, 0, DB_GRF_BY_VERTICES, 0, 0},
      {DB_GRF_TYPE_MESH, 0, 0, DB_GRF_2D, 0},
      {DB_GRF_TYPE_VIEWPORT, 0, DB_GRF_BY_VERTICES | DB_GRF_PAPER_SPACE, 0, 0},
      {DB_GRF_TYPE_BLOCK, 0, DB_GRF_CONTAINER_LIKE, 0, 0},
      {DB_GRF_TYPE_TEXT, 1, DB_GRF_BY_VERTICES, 0, 6},
      {DB_GRF_TYPE_REGEN_DATA, 0, DB_GRF_UNLIMITED, 0, 0},
      {DB_GRF_TYPE_EED, 0, DB_GRF_UNLIMITED, 0, 0},
      {DB_GRF_TYPE_INSERT, 0, DB_GRF_BY_VERTICES, 0, 0},
      {DB_GRF_TYPE_SURFACE, 0, 0, DB_GRF_2D, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    HGRAPHIC g = New(c.type, nullptr, c.withVertices);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->flags & c.set, c.set);
    EXPECT_EQ(g->flags & c.clear, 0u);
    EXPECT_EQ(g->flags & DB_GRF_TRANSIENT, 0u);
    EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_MASK_ALL), c.vertices);
    GraphicDispose(&g);
  }
  HGRAPHIC eed = New(DB_GRF_TYPE_EED);
  uint32_t kind = 0;
  // GraphicGetDataEx writes the graphic's kind through its pointer; an EED graphic is expected to
  // give 4.
  GraphicGetDataEx(eed, &kind);
  EXPECT_EQ(kind, 4u);
  GraphicDispose(&eed);
}

// A template passes on its layer and its cleared 2D flag. Method 0xFFFFFFFF keeps the template's
// method 7, while an explicit 9 or 0 replaces it. Type 300 is refused with null.
TEST(GraphicRecord, TemplateAndRegenMethod) {
  HGRAPHIC templ = GraphicNewEx(nullptr, 7, DB_GRF_TYPE_GENERAL, nullptr, 0);
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(GraphicGetRegenMethod(templ), 7u);
  EXPECT_EQ(templ->text_style, 1u);  // a method brings text style 1
  templ->layer = 5;
  templ->flags &= ~DB_GRF_2D;
  HGRAPHIC keep = New(DB_GRF_TYPE_GENERAL, templ);  // 0xFFFFFFFF keeps the template's method
  EXPECT_EQ(GraphicGetRegenMethod(keep), 7u);
  EXPECT_EQ(keep->layer, 5);
  EXPECT_EQ(keep->flags & DB_GRF_2D, 0u);
  HGRAPHIC other = GraphicNewEx(nullptr, 9, DB_GRF_TYPE_GENERAL, templ, 0);
  EXPECT_EQ(GraphicGetRegenMethod(other), 9u);
  HGRAPHIC none = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, templ, 0);
  EXPECT_EQ(GraphicGetRegenMethod(none), 0u);
  for (HGRAPHIC* g : {&templ, &keep, &other, &none}) GraphicDispose(g);
  EXPECT_EQ(GraphicNewEx(nullptr, 0, 300, nullptr, 0), nullptr);
}

// Add appends at the ring's end and Insert places after a named child, giving a, d, b, c.
// SetFirstChild only moves the start of the ring, so the cyclic order stays the same: c, a, d, b.
TEST(GraphicTree, RingOrderInsertAddSetFirst) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC a = New(), b = New(), c = New(), d = New();
  EXPECT_EQ(GraphicAdd(p, a), a);
  EXPECT_EQ(GraphicAdd(p, b), b);
  EXPECT_EQ(GraphicAdd(p, c), c);
  EXPECT_EQ(GraphicInsert(p, a, d), d);
  EXPECT_EQ(Forward(p, 0), (std::vector<HGRAPHIC>{a, d, b, c}));
  EXPECT_EQ(GraphicSetFirstChild(p, c), c);
  EXPECT_EQ(Forward(p, 0), (std::vector<HGRAPHIC>{c, a, d, b}));
  EXPECT_EQ(Backward(p, 0), (std::vector<HGRAPHIC>{b, d, a, c}));
  EXPECT_EQ(GraphicCount(p, 0, 1), 4u);
  EXPECT_EQ(GraphicGetParent(a), p);
  // Children of a parent without ID are detached.
  EXPECT_NE(a->flags & DB_GRF_DETACHED, 0u);

  // Looking back from d walks a, c.
  DB_UINT_PTR pos = 0;
  // The look-back context sets pos so GraphicPrev starts just before d. It walks a and then c, and
  // gives null at the ring's start instead of wrapping round to b.
  EXPECT_EQ(GraphicSetupContextForLookBack(p, d, &pos), d);
  EXPECT_EQ(GraphicPrev(p, &pos, 0, 0), a);
  EXPECT_EQ(GraphicPrev(p, &pos, 0, 0), c);
  EXPECT_EQ(GraphicPrev(p, &pos, 0, 0), nullptr);

  // Deleting keeps the child alive and detached from the ring.
  EXPECT_EQ(GraphicDelete(p, d), d);
  EXPECT_EQ(d->extents_state, DB_EXTENTS_DETACHED);
  EXPECT_EQ(GraphicGetParent(d), nullptr);
  EXPECT_EQ(Forward(p, 0), (std::vector<HGRAPHIC>{c, a, b}));
  EXPECT_EQ(GraphicCount(p, 0, 1), 3u);
  EXPECT_EQ(GraphicDelete(p, d), nullptr);  // not a child any more
  GraphicDelete(p, c);
  GraphicDelete(p, a);
  GraphicDelete(p, b);
  EXPECT_EQ(p->first_child, nullptr);
  EXPECT_EQ(GraphicCount(p, 0, 1), 0u);
  for (HGRAPHIC* g : {&p, &a, &b, &c, &d}) GraphicDispose(g);
}

// Deleting the child just returned is harmless because pos already names the next child, so all
// five are still visited in order.
TEST(GraphicTree, DeleteDuringIterationWhenPositionIsElsewhere) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP);
  std::vector<HGRAPHIC> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(GraphicAdd(p, New()));
  std::vector<HGRAPHIC> seen;
  DB_UINT_PTR pos = 0;
  for (HGRAPHIC c = GraphicFirst(p, &pos, 0, 0); c; c = GraphicNext(p, &pos, 0, 0)) {
    seen.push_back(c);
    GraphicDelete(p, c);  // pos already points past c
  }
  EXPECT_EQ(seen, kids);
  EXPECT_EQ(p->first_child, nullptr);
  for (HGRAPHIC& k : kids) GraphicDispose(&k);
  GraphicDispose(&p);
}

// Masks 0 and 1 give the switched-on children whatever their selection. DB_GRF_SELECTED gives only
// the selected one and DB_GRF_OFF only the switched-off one. DB_GRF_MASK_ALL or all bits give
// every child, and a mask of only ignored bits falls back to the default. Each case also checks
// the backward walk and the count.
TEST(GraphicTree, MasksSelectChildren) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC normal = GraphicAdd(p, New());
  HGRAPHIC off = GraphicAdd(p, New());
  HGRAPHIC selected = GraphicAdd(p, New());
  GraphicSetNormal(off, 0);
  GraphicSetSelected(selected, 1);
  EXPECT_EQ(off->flags & (DB_GRF_NORMAL | DB_GRF_OFF), DB_GRF_OFF);
  struct Case {
    uint32_t mask;
    std::vector<HGRAPHIC> want;
  } cases[] = {
      {0, {normal, selected}},
      {1, {normal, selected}},
      {DB_GRF_SELECTED, {selected}},
      {DB_GRF_OFF, {off}},
      {DB_GRF_MASK_ALL, {normal, off, selected}},
      {0xFFFFFFFFu, {normal, off, selected}},
      {DB_GRF_MASK_IGNORED, {normal, selected}},  // ignored bits only: the normal default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(Forward(p, c.mask), c.want);
    std::vector<HGRAPHIC> back(c.want.rbegin(), c.want.rend());
    EXPECT_EQ(Backward(p, c.mask), back);
    EXPECT_EQ(GraphicCount(p, 0, c.mask), c.want.size());
  }
  EXPECT_EQ(GraphicCount(p, 0, 1), 2u);
  EXPECT_EQ(GraphicGetSelected(selected), 1);
  EXPECT_EQ(GraphicGetSelected(normal), 0);
  // Selecting the parent makes GraphicGetSelected report 1 for a child whose own selection was
  // never set.
  GraphicSetSelected(p, 1);
  EXPECT_EQ(GraphicGetSelected(normal), 1);  // an ancestor is selected
  // Switching back on restores the count.
  GraphicSetNormal(off, 1);
  EXPECT_EQ(off->flags & (DB_GRF_NORMAL | DB_GRF_OFF), DB_GRF_NORMAL);
  EXPECT_EQ(GraphicCount(p, 0, 1), 3u);
  GraphicDispose(&p);
}

// A container attached to an owner that is not a drawing becomes a root. Its parent is the owner
// pointer and it has no drawing. The counts under masks 5 and 513 follow selection and the
// unlimited flag: selecting before or after insertion, switching off, deleting and deselecting
// each move them, as traced below.
TEST(GraphicTree, RootContainerCounts) {
  HGRAPHIC root = New(DB_GRF_TYPE_CONTAINER, nullptr, 1);
  int owner = 0;
  ASSERT_EQ(GraphicAttach(root, &owner), 1);
  EXPECT_NE(root->flags & DB_GRF_ROOT, 0u);
  EXPECT_EQ(GraphicGetParent(root), &owner);
  EXPECT_EQ(GraphicGetDrawing(root), nullptr);  // an owner that is not a drawing
  HGRAPHIC a = New(), b = New(), c = New();
  GraphicSetSelected(a, 1);  // selected before insertion: counted on insert
  GraphicAdd(root, a);
  GraphicAdd(root, b);
  GraphicAdd(root, c);
  DB_UINT_PTR pos = 0;
  EXPECT_EQ(GraphicCount(root, 0, 5), 1u);
  GraphicSetSelected(b, 1);
  EXPECT_EQ(GraphicCount(root, 0, 5), 2u);
  GraphicSetUnlimited(c, 1);
  EXPECT_EQ(GraphicCount(root, 0, 513), 1u);
  GraphicSetNormal(b, 0);  // a switched-off child leaves the counts
  EXPECT_EQ(GraphicCount(root, 0, 5), 1u);
  EXPECT_EQ(GraphicCount(root, 0, 1), 2u);
  GraphicSetNormal(b, 1);
  EXPECT_EQ(GraphicCount(root, 0, 5), 2u);
  GraphicDelete(root, a);
  EXPECT_EQ(GraphicCount(root, 0, 5), 1u);
  GraphicSetSelected(b, 0);
  EXPECT_EQ(GraphicCount(root, 0, 5), 0u);
  // With the mask-5 count at zero, GraphicFirst returns null straight away.
  EXPECT_EQ(GraphicFirst(root, &pos, 0, 5), nullptr);  // no selected child: null at once
  // The raw flag word keeps the parent's counts in step.
  prGraphicSetFlags(c, prGraphicGetFlags(c) & ~DB_GRF_NORMAL);
  EXPECT_EQ(GraphicCount(root, 0, 1), 1u);
  EXPECT_EQ(GraphicCount(root, 0, 513), 0u);
  EXPECT_EQ(c->flags & DB_GRF_OFF, DB_GRF_OFF);
  GraphicCopyFlags(c, b);
  EXPECT_EQ(GraphicCount(root, 0, 1), 2u);
  // Attaching to null clears both the root and detached flags.
  EXPECT_EQ(GraphicAttach(root, nullptr), 1);
  EXPECT_EQ(root->flags & (DB_GRF_ROOT | DB_GRF_DETACHED), 0u);
  // a left the root earlier, so it is disposed on its own; disposing the root takes b and c with
  // it.
  GraphicDispose(&a);
  GraphicDispose(&root);
}

// Cycles are refused: a cannot go under itself, its child or its grandchild, and GraphicSetParent
// returns 0 for the same cases. c is linked in b's ring, so it cannot be moved to another parent,
// and a root bit set on it through the raw flags is dropped.
TEST(GraphicTree, BadInputIsRefused) {
  HGRAPHIC a = New(DB_GRF_TYPE_GROUP), b = New(DB_GRF_TYPE_GROUP), c = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC other = New(DB_GRF_TYPE_GROUP);
  GraphicAdd(a, b);
  GraphicAdd(b, c);
  // Cycles: itself, its child, its grandchild.
  EXPECT_EQ(GraphicAdd(a, a), nullptr);
  EXPECT_EQ(GraphicAdd(b, a), nullptr);
  EXPECT_EQ(GraphicAdd(c, a), nullptr);
  EXPECT_EQ(GraphicSetParent(a, c), 0);
  EXPECT_EQ(GraphicSetParent(a, a), 0);
  EXPECT_EQ(GraphicSetParent(c, other), 0);  // c is linked in b's ring
  prGraphicSetFlags(c, prGraphicGetFlags(c) | DB_GRF_ROOT);
  EXPECT_EQ(prGraphicGetFlags(c) & DB_GRF_ROOT, 0u);  // a linked child stays a child
  EXPECT_EQ(GraphicGetParent(c), b);
  // A child that already has an owner.
  EXPECT_EQ(GraphicAdd(other, c), nullptr);
  int owner = 0;
  HGRAPHIC attached = New();
  GraphicAttach(attached, &owner);
  EXPECT_EQ(GraphicAdd(other, attached), nullptr);
  EXPECT_EQ(GraphicAttach(c, &owner), 0);  // a linked child cannot be attached
  // `after` that is not a child of the parent.
  HGRAPHIC free1 = New();
  // Inserting after c is refused because c is in b's ring, not other's.
  EXPECT_EQ(GraphicInsert(other, c, free1), nullptr);
  // Null handles.
  EXPECT_EQ(GraphicAdd(nullptr, free1), nullptr);
  EXPECT_EQ(GraphicAdd(other, nullptr), nullptr);
  EXPECT_EQ(GraphicDelete(nullptr, c), nullptr);
  EXPECT_EQ(GraphicCount(nullptr, 0, 1), 0u);
  DB_UINT_PTR pos = 0;
  EXPECT_EQ(GraphicFirst(nullptr, &pos, 0, 0), nullptr);
  EXPECT_EQ(GraphicFirst(a, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GraphicSetNormal(nullptr, 1), 0);
  // The tree is intact.
  EXPECT_EQ(Forward(a, 0), std::vector<HGRAPHIC>{b});
  EXPECT_EQ(Forward(b, 0), std::vector<HGRAPHIC>{c});
  EXPECT_EQ(Forward(other, 0), std::vector<HGRAPHIC>{});
  // attached is released from the local owner before disposal, and disposing a takes b and c.
  GraphicAttach(attached, nullptr);
  for (HGRAPHIC* g : {&a, &other, &attached, &free1}) GraphicDispose(g);
}

// After GraphicFirst returns a, pos names b. When b leaves the ring, Next returns null and clears
// pos. A pos naming a child of another parent ends p's walk in both directions, while q accepts it
// and returns b itself.
TEST(GraphicTree, StalePositionEndsIteration) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP), q = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC a = GraphicAdd(p, New()), b = GraphicAdd(p, New());
  GraphicAdd(p, New());
  DB_UINT_PTR pos = 0;
  EXPECT_EQ(GraphicFirst(p, &pos, 0, 0), a);
  ASSERT_EQ(pos, reinterpret_cast<DB_UINT_PTR>(b));
  GraphicDelete(p, b);  // the position's child leaves the ring
  EXPECT_EQ(GraphicNext(p, &pos, 0, 0), nullptr);
  EXPECT_EQ(pos, 0u);
  GraphicAdd(q, b);  // now a child of another parent
  pos = reinterpret_cast<DB_UINT_PTR>(b);
  EXPECT_EQ(GraphicNext(p, &pos, 0, 0), nullptr);
  EXPECT_EQ(GraphicPrev(p, &pos, 0, 0), nullptr);
  pos = reinterpret_cast<DB_UINT_PTR>(b);
  EXPECT_EQ(GraphicNext(q, &pos, 0, 0), b);
  GraphicDispose(&q);
  GraphicDispose(&p);
}

// The tree has a switched-off group with a child, plus a chain of eleven groups whose deepest
// holds a vertex. The preview count of 11 covers only the chain, because the switched-off group
// and its child are left out. Disposal must still take every record, including the switched-off
// ones.
TEST(GraphicTree, DisposeTakesWholeSubtreeIncludingSwitchedOff) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC off = GraphicAdd(p, New(DB_GRF_TYPE_GROUP));
  GraphicAdd(off, New());
  GraphicSetNormal(off, 0);
  HGRAPHIC deep = GraphicAdd(p, New(DB_GRF_TYPE_GROUP));
  for (int i = 0; i < 10; ++i) deep = GraphicAdd(deep, New(DB_GRF_TYPE_GROUP));
  VertexStruct v{};
  GraphicVertexAdd(deep, &v);
  EXPECT_EQ(GraphicPreviewCount(p, 0), 11u);  // normal graphics below p
  EXPECT_EQ(GraphicPreviewCount(p, 3), 3u);
  GraphicDispose(&p);  // the sanitizer run checks that nothing leaks or is touched after
  EXPECT_EQ(p, nullptr);
}

// Disposing a child removes it from its parent's ring and from the parent's count.
TEST(GraphicTree, DisposingAChildUnlinksIt) {
  HGRAPHIC p = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC a = GraphicAdd(p, New()), b = GraphicAdd(p, New());
  GraphicDispose(&a);
  EXPECT_EQ(Forward(p, 0), std::vector<HGRAPHIC>{b});
  EXPECT_EQ(GraphicCount(p, 0, 1), 1u);
  GraphicDispose(&p);
}

// Counts each visit and returns 1 to go on; StopAtThree returns 0 on its third call.
int CountCb(HGRAPHIC, void* data) {
  ++*static_cast<int*>(data);
  return 1;
}
int StopAtThree(HGRAPHIC, void* data) { return ++*static_cast<int*>(data) < 3; }

// GraphicGetIsGroup turns 1 once a graphic has children, even for a general graphic. ForEach with
// depth 0 visits the two direct children, and with 1 it also reaches a's two children, for 4. It
// returns 1 when finished and 0 when the callback stops it after three calls. GraphicWalk reaches
// 5 graphics, one more than ForEach, and returns that number, or 0 when stopped.
TEST(GraphicTree, ForEachWalkAndGroups) {
  HGRAPHIC p = New(DB_GRF_TYPE_GENERAL);
  EXPECT_EQ(GraphicGetIsGroup(p), 0);  // no children
  HGRAPHIC a = GraphicAdd(p, New(DB_GRF_TYPE_GROUP));
  GraphicAdd(a, New());
  GraphicAdd(a, New());
  GraphicAdd(p, New(DB_GRF_TYPE_REGEN_DATA));
  EXPECT_EQ(GraphicGetIsGroup(a), 1);
  EXPECT_EQ(GraphicGetIsGroup(p), 1);
  EXPECT_EQ(GraphicCountByTypeAndFlags(p, 0, DB_GRF_TYPE_REGEN_DATA, 1), 1u);
  EXPECT_EQ(GraphicCountByTypeAndFlags(a, 1, 0, 1), 2u);
  int n = 0;
  EXPECT_EQ(GraphicForEach(p, 0, 0, CountCb, &n), 1);
  EXPECT_EQ(n, 2);
  n = 0;
  EXPECT_EQ(GraphicForEach(p, 1, 0, CountCb, &n), 1);
  EXPECT_EQ(n, 4);
  n = 0;
  EXPECT_EQ(GraphicForEach(p, 1, 0, StopAtThree, &n), 0);
  EXPECT_EQ(n, 3);
  n = 0;
  EXPECT_EQ(GraphicWalk(p, CountCb, 1, DB_GRF_MASK_ALL, &n), 5);
  EXPECT_EQ(n, 5);
  n = 0;
  EXPECT_EQ(GraphicWalk(p, StopAtThree, 1, DB_GRF_MASK_ALL, &n), 0);
  HGRAPHIC typed = New(DB_GRF_TYPE_GENERAL);
  // Setting a regen method later brings text style 1, as creating with a method does.
  GraphicSetRegenMethod(typed, 3);
  EXPECT_EQ(typed->text_style, 1u);
  GraphicDispose(&typed);
  GraphicDispose(&p);
}

// A group added under a viewport takes space mode 0, while new graphics start at 1. Adding under
// mid marks the extents of both mid and top dirty again after both were cleared.
TEST(GraphicTree, InsertTakesParentSpaceAndMarksExtents) {
  HGRAPHIC paper = New(DB_GRF_TYPE_VIEWPORT);
  HGRAPHIC group = New(DB_GRF_TYPE_GROUP);
  GraphicAdd(paper, group);
  EXPECT_EQ(GraphicGetSpaceMode(group), 0);
  HGRAPHIC top = New(DB_GRF_TYPE_GROUP);
  HGRAPHIC mid = GraphicAdd(top, New(DB_GRF_TYPE_GROUP));
  GraphicSetExtentsDirty(top, 0);
  GraphicSetExtentsDirty(mid, 0);
  GraphicAdd(mid, New());
  EXPECT_NE(mid->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  EXPECT_NE(top->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  GraphicDispose(&paper);
  GraphicDispose(&top);
}

}  // namespace
