// Vertices: records, the ring of a graphic, identifiers without a drawing, point operations.
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

HGRAPHIC NewLine() { return GraphicNewEx(nullptr, 0xFFFFFFFFu, DB_GRF_TYPE_GENERAL, nullptr, 0); }

// Walks the vertex ring through one position cursor and collects each x. Forward starts at
// GraphicVertexFirst and follows GraphicVertexNext; backward starts at GraphicVertexLast and
// follows GraphicVertexPrev. The mask is passed to every step, so the result shows which vertices
// that mask lets through.
std::vector<double> Xs(HGRAPHIC g, uint32_t mask, bool backward = false) {
  std::vector<double> out;
  DB_UINT_PTR pos = 0;
  if (backward) {
    for (HVERTEX v = GraphicVertexLast(g, &pos, 0, mask); v; v = GraphicVertexPrev(g, &pos, 0, mask))
      out.push_back(v->x);
  } else {
    for (HVERTEX v = GraphicVertexFirst(g, &pos, 0, mask); v; v = GraphicVertexNext(g, &pos, 0, mask))
      out.push_back(v->x);
  }
  return out;
}

// A wrapper that records the change codes it is told and counts its releases.
struct Recorder {
  // Must stay the first member: Release and OnChange receive a DbWrapper* and reinterpret_cast it
  // back to the enclosing Recorder, which only works while base sits at offset zero.
  DbWrapper base;
  std::vector<int> codes;
  int releases = 0;
};
// Refuses every interface query, so no code path can obtain another interface from a Recorder.
HRESULT Qi(DbWrapper*, const DbGuid*, void**) { return DB_E_NOINTERFACE; }
// Returns a fixed count and records nothing; only releases are counted.
uint32_t AddRef(DbWrapper*) { return 2; }
// The comma operator bumps the release counter and then returns 0.
uint32_t Release(DbWrapper* w) { return ++reinterpret_cast<Recorder*>(w)->releases, 0u; }
HRESULT OnChange(DbWrapper* w, int32_t code, DB_INT_PTR) {
  reinterpret_cast<Recorder*>(w)->codes.push_back(code);
  return DB_S_OK;
}
// Positional aggregate initialisation, so the order Qi, AddRef, Release, OnChange has to match the
// field order of DbWrapperVtbl.
const DbWrapperVtbl kRecorderVtbl = {Qi, AddRef, Release, OnChange};

TEST(Vertex, NewFreeVertices) {
  HVERTEX v = VertexNewEx(1, 2, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->flags, DB_VRT_FLAGS_NEW);
  EXPECT_EQ(VertexGetID(v), 0u);
  EXPECT_EQ(v->graphic, nullptr);
  HVERTEX w = VertexNewFromEx(v);
  EXPECT_EQ(w->x, 1);
  EXPECT_EQ(w->z, 3);
  HVERTEX o = VertexNewFromEx(nullptr);
  EXPECT_EQ(o->x, 0);
  double x = 0, y = 0, z = 0;
  EXPECT_EQ(VertexGetXYZ(w, &x, &y, &z), 1);
  EXPECT_EQ(y, 2);
  // A free vertex keeps its identifier.
  EXPECT_EQ(VertexSetID(v, 42), 0);
  EXPECT_EQ(VertexGetID(v), 0u);
  // VertexDispose takes the address of the handle and is expected to null it, which the next line
  // checks.
  for (HVERTEX* p : {&v, &w, &o}) VertexDispose(p);
  EXPECT_EQ(v, nullptr);
  // A second disposal of the nulled handle and a null pointer to a handle are both expected to
  // pass without harm.
  VertexDispose(&v);
  VertexDispose(nullptr);
}

TEST(Vertex, SetFromAndFlags) {
  HVERTEX v = VertexNewEx(0, 0, 0);
  HVERTEX s = VertexNewEx(1, 1, 1);
  // The source plus the offsets: (1,1,1) + (1,2,3) gives (2,3,4).
  EXPECT_EQ(VertexSetFrom(v, s, 1, 2, 3), 1);
  EXPECT_EQ(v->x, 2);
  EXPECT_EQ(v->z, 4);
  // With a null source the offsets alone become the coordinates, (5,6,7).
  EXPECT_EQ(VertexSetFrom(v, nullptr, 5, 6, 7), 1);
  EXPECT_EQ(v->y, 6);
  prVertexSetFlags(s, DB_VRT_FLAGS_ALL);
  prVertexSetFlags(v, 0);
  // The Ex form also copies the source flags, so v goes from 0 to DB_VRT_FLAGS_ALL.
  EXPECT_EQ(VertexSetFromEx(v, s, 0, 0, 0), 1);
  EXPECT_EQ(v->flags, DB_VRT_FLAGS_ALL);
  prVertexSetFlags(s, 0x1);
  VertexSetFromEx(v, s, 0, 0, 0);
  EXPECT_EQ(v->flags, DB_VRT_FLAGS_NEW);
  // A null source is refused and changes nothing.
  EXPECT_EQ(VertexSetFromEx(v, nullptr, 9, 9, 9), 0);
  // x is still 1 from copying s at (1,1,1) with zero offsets, which shows the refused call left v
  // alone.
  EXPECT_EQ(v->x, 1);
  // The second argument is the set of bits to turn on and the third the set to clear, as the
  // expected value (flags | 0x100) & ~0x3 shows.
  prVertexSetSomeFlags(v, 0x100, 0x3);
  EXPECT_EQ(v->flags, (DB_VRT_FLAGS_NEW | 0x100) & ~0x3);
  // The destination comes first: s receives v's flags.
  VertexCopyFlags(s, v);
  EXPECT_EQ(s->flags, v->flags);
  VertexDispose(&v);
  VertexDispose(&s);
}

TEST(Vertex, EqualWithTolerance) {
  struct Case {
    double a[3], b[3];
    int equal;
  } cases[] = {
      {{1e6, 0, 0}, {1e6 + 1e-5, 0, 0}, 1},
      {{1, 0, 0}, {1 + 1e-9, 0, 0}, 0},
      // Differences accumulate from axis to axis, so the last absolute term (1e-12) bounds
      // them all near the origin.
      {{0, 0, 0}, {5e-13, 0, 0}, 1},
      {{0, 0, 0}, {5e-11, 0, 0}, 0},
      {{0, 0, 0}, {0, 5e-12, 0}, 0},
      {{0, 0, 0}, {0, 0, 5e-13}, 1},
      {{0, 0, 0}, {0, 0, 2e-12}, 0},
      {{3, 4, 5}, {3, 4, 5}, 1},
  };
  for (const Case& c : cases) {
    VertexStruct a{}, b{};
    a.x = c.a[0], a.y = c.a[1], a.z = c.a[2];
    b.x = c.b[0], b.y = c.b[1], b.z = c.b[2];
    // Printing b's coordinates on failure names the case that failed.
    EXPECT_EQ(VertexEqual(&a, &b), c.equal) << c.b[0] << " " << c.b[1] << " " << c.b[2];
  }
  VertexStruct a{};
  EXPECT_EQ(VertexEqual(&a, nullptr), 0);
  EXPECT_EQ(VertexEqual(nullptr, &a), 0);
}

TEST(Vertex, ExtentsNormalizeTransform) {
  ExtentsStruct e{};
  double box[6] = {0, 10, 0, 10, 0, 0};
  for (int i = 0; i < 6; ++i) e.box[i] = box[i];
  struct Case {
    double x, y, tol;
    int code;
  } cases[] = {{5, 5, 0, 0}, {-1, 11, 0, 5}, {11, -1, 0, 10}, {-0.5, 5, 1, 0}, {12, 12, 1, 6}};
  for (const Case& c : cases) {
    VertexStruct v{};
    v.x = c.x, v.y = c.y, v.z = 99;
    // With tolerance 1, (-0.5, 5) counts as inside and gives code 0. VertexInExtentsAtAll is
    // expected to be true exactly when that code is 0.
    EXPECT_EQ(VertexInExtents(&v, &e, c.tol), c.code);
    EXPECT_EQ(VertexInExtentsAtAll(&v, &e, c.tol), c.code == 0);
  }
  HVERTEX v = VertexNewEx(3, 0, 4);
  // (3,0,4) has length 5, so it becomes (0.6, 0, 0.8).
  EXPECT_EQ(VertexNormalize(v), 1);
  EXPECT_DOUBLE_EQ(v->x, 0.6);
  EXPECT_DOUBLE_EQ(v->z, 0.8);
  VertexSet(v, 0, 0, 0);
  // A zero vector cannot be scaled: the call returns 0 and the vertex stays at the origin.
  EXPECT_EQ(VertexNormalize(v), 0);
  EXPECT_EQ(v->x, 0);

  // Translation by (10, 20, 30) and a quarter turn about z.
  double m[17] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1, 0};
  auto* matrix = reinterpret_cast<const MatrixStruct*>(m);
  VertexSet(v, 1, 2, 3);
  // Read as row-major rows with a row vector, (1,2,3) gives x = 2·(-1) + 10 = 8, y = 1·1 + 20 =
  // 21, z = 3 + 30 = 33.
  VertexTransform(v, matrix);
  EXPECT_EQ(v->x, 8);
  EXPECT_EQ(v->y, 21);
  EXPECT_EQ(v->z, 33);
  // Undoes the rotation and translation and brings back (1,2,3).
  VertexBackOrthoTransform(v, matrix);
  EXPECT_DOUBLE_EQ(v->x, 1);
  EXPECT_DOUBLE_EQ(v->y, 2);
  EXPECT_DOUBLE_EQ(v->z, 3);
  // Used as a vector, the translation row is skipped: (1,2,3) turns to (-2,1) in x and y.
  VertexTransformAsVector(v, matrix);
  EXPECT_EQ(v->x, -2);
  EXPECT_EQ(v->y, 1);
  VertexSet(v, 1, 2, 3);
  // Only x and y are transformed; z keeps its 3.
  VertexTransformXY(v, matrix);
  EXPECT_EQ(v->x, 8);
  EXPECT_EQ(v->z, 3);
  VertexSet(v, 1, 2, 3);
  VertexTransformToPlane(v, matrix);
  EXPECT_EQ(v->z, 0);
  HVERTEX c = VertexCopy(v, matrix);
  EXPECT_EQ(c->x, -11);  // (8, 21, 0) turned and moved
  EXPECT_EQ(c->y, 28);
  EXPECT_EQ(v->x, 8);  // the source is untouched
  VertexDispose(&c);
  // A null matrix counts as the identity and the call reports success.
  EXPECT_EQ(VertexTransform(v, nullptr), 1);  // the identity
  VertexDispose(&v);
}

TEST(VertexRing, AddInsertDeleteAt) {
  HGRAPHIC g = NewLine();
  // Both dirty flags are cleared first, so the checks after the adds show that adding vertices
  // sets them.
  GraphicSetDirty(g, 0);
  GraphicSetExtentsDirty(g, 0);
  VertexStruct src{};
  src.flags = DB_VRT_FLAGS_NEW;
  for (int i = 1; i <= 3; ++i) {
    src.x = i;
    HVERTEX v = GraphicVertexAdd(g, &src);
    ASSERT_NE(v, nullptr);
    EXPECT_NE(v, &src);  // a copy is linked
    EXPECT_EQ(v->graphic, g);
  }
  EXPECT_NE(g->flags & DB_GRF_DIRTY, 0u);
  EXPECT_NE(g->flags & DB_GRF_EXTENTS_DIRTY, 0u);
  src.x = 0;
  // With no vertex to insert after, the new vertex goes to the head of the ring, index 0.
  HVERTEX first = GraphicVertexInsert(g, nullptr, &src);
  EXPECT_EQ(GraphicVertexAt(g, 0), first);
  src.x = 1.5;
  // Inserted after index 1 (x = 1), so 1.5 lands between 1 and 2.
  GraphicVertexInsert(g, GraphicVertexAt(g, 1), &src);
  EXPECT_EQ(Xs(g, DB_VRT_MASK_ALL), (std::vector<double>{0, 1, 1.5, 2, 3}));
  EXPECT_EQ(Xs(g, DB_VRT_MASK_ALL, true), (std::vector<double>{3, 2, 1.5, 1, 0}));
  EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_MASK_ALL), 5u);
  EXPECT_EQ(GraphicVertexAt(g, 4)->x, 3);
  // An index one past the last vertex gives null rather than wrapping around the ring.
  EXPECT_EQ(GraphicVertexAt(g, 5), nullptr);

  // Masks: only vertices carrying all mask bits.
  prVertexSetSomeFlags(GraphicVertexAt(g, 2), 0, DB_VRT_SNAP);
  // Clearing SNAP on index 2 (x = 1.5) leaves it out of SNAP walks in both directions and out of
  // the SNAP count.
  EXPECT_EQ(Xs(g, DB_VRT_SNAP), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(Xs(g, DB_VRT_SNAP, true), (std::vector<double>{3, 2, 1, 0}));
  EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_SNAP), 4u);

  // Delete keeps the vertex alive and free.
  HVERTEX second = GraphicVertexAt(g, 1);
  EXPECT_EQ(GraphicVertexDelete(g, second), second);
  EXPECT_EQ(second->graphic, nullptr);
  EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_MASK_ALL), 4u);
  // The vertex is free now, so a second delete finds nothing and returns null.
  EXPECT_EQ(GraphicVertexDelete(g, second), nullptr);  // no longer in the ring
  // A free vertex linked without copying.
  EXPECT_EQ(GraphicVertexAddEx(g, second, 0, 0), second);
  EXPECT_EQ(GraphicVertexAt(g, 4), second);
  // A vertex that already belongs to a graphic is refused.
  EXPECT_EQ(GraphicVertexAddEx(g, second, 0, 0), nullptr);  // already owned
  // Deleting the first vertex moves the head.
  GraphicVertexDelete(g, first);
  // The ring is now {0,1.5,2,3,1}, with the re-added vertex at the tail. Dropping 0 makes 1.5 the
  // head.
  EXPECT_EQ(GraphicVertexAt(g, 0)->x, 1.5);
  // first was unlinked by the delete above, so it is now a free vertex and is disposed of on its
  // own.
  VertexDispose(&first);
  // Disposing an owned vertex unlinks it.
  HVERTEX last = GraphicVertexAt(g, 3);
  VertexDispose(&last);
  EXPECT_EQ(GraphicVertexCount(g, 0, DB_VRT_MASK_ALL), 3u);
  EXPECT_EQ(Xs(g, DB_VRT_MASK_ALL), (std::vector<double>{1.5, 2, 3}));
  GraphicDispose(&g);
}

TEST(VertexRing, StalePositionAndBadInput) {
  HGRAPHIC g = NewLine(), h = NewLine();
  VertexStruct src{};
  GraphicVertexAdd(g, &src);
  HVERTEX b = GraphicVertexAdd(g, &src);
  DB_UINT_PTR pos = 0;
  ASSERT_NE(GraphicVertexFirst(g, &pos, 0, DB_VRT_MASK_ALL), nullptr);
  // The cursor holds the vertex the next step will return, here b, not the one just returned.
  ASSERT_EQ(pos, reinterpret_cast<DB_UINT_PTR>(b));
  GraphicVertexDelete(g, b);
  // The vertex the cursor points to has left the ring, so the walk ends with null and a zeroed
  // cursor.
  EXPECT_EQ(GraphicVertexNext(g, &pos, 0, DB_VRT_MASK_ALL), nullptr);
  EXPECT_EQ(pos, 0u);
  VertexDispose(&b);
  EXPECT_EQ(GraphicVertexAdd(nullptr, &src), nullptr);
  EXPECT_EQ(GraphicVertexAdd(g, nullptr), nullptr);
  HVERTEX added = GraphicVertexInsert(h, GraphicVertexAt(g, 0), &src);  // empty: added
  EXPECT_EQ(added, GraphicVertexAt(h, 0));
  EXPECT_EQ(GraphicVertexInsert(h, GraphicVertexAt(g, 0), &src), nullptr);  // after: another graphic's
  EXPECT_EQ(GraphicVertexAt(nullptr, 0), nullptr);
  EXPECT_EQ(GraphicVertexCount(nullptr, 0, DB_VRT_MASK_ALL), 0u);
  HGRAPHIC surface = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_SURFACE, nullptr, 0);
  GraphicVertexAdd(surface, &src);
  // A surface graphic refuses Insert, and its vertex count stays at the one vertex added before.
  EXPECT_EQ(GraphicVertexInsert(surface, nullptr, &src), nullptr);
  EXPECT_EQ(GraphicVertexCount(surface, 0, DB_VRT_MASK_ALL), 1u);
  for (HGRAPHIC* p : {&g, &h, &surface}) GraphicDispose(p);
}

TEST(VertexRing, IdentifiersWithoutDrawing) {
  HGRAPHIC g = NewLine();
  HVERTEX src = VertexNewEx(1, 2, 3);
  src->id = 42;
  // With a third argument of 1 the source's ID 42 is kept, and the graphic is marked as carrying
  // vertex IDs.
  HVERTEX first = GraphicVertexAddEx(g, src, 1, 1);
  EXPECT_EQ(VertexGetID(first), 42u);
  EXPECT_NE(g->flags & DB_GRF_VERTEX_IDS, 0u);
  // Without a drawing no new ID can be given.
  HVERTEX second = GraphicVertexAdd(g, src);
  EXPECT_EQ(VertexGetID(second), 0u);
  // Without keepID the first vertex of a fresh graphic gets no ID.
  HGRAPHIC h = NewLine();
  EXPECT_EQ(VertexGetID(GraphicVertexAddEx(h, src, 0, 1)), 0u);
  EXPECT_EQ(h->flags & DB_GRF_VERTEX_IDS, 0u);
  // An inserted vertex is a copy without identifier.
  EXPECT_EQ(VertexGetID(GraphicVertexInsert(g, nullptr, src)), 0u);
  // An owned vertex of a graphic outside a drawing only changes its field.
  EXPECT_EQ(VertexSetID(second, 7), 1);
  EXPECT_EQ(VertexGetID(second), 7u);
  VertexDispose(&src);
  GraphicDispose(&g);
  GraphicDispose(&h);
}

TEST(Wrappers, ChangeCodesAndRelease) {
  Recorder gw{{&kRecorderVtbl}, {}, 0}, vw{{&kRecorderVtbl}, {}, 0}, pw{{&kRecorderVtbl}, {}, 0};
  HGRAPHIC p = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GROUP, nullptr, 0);
  HGRAPHIC g = NewLine();
  GraphicSetWrapper(g, &gw.base);
  GraphicSetWrapper(p, &pw.base);
  EXPECT_EQ(GraphicGetWrapper(g), &gw.base);
  HVERTEX v = VertexNewEx(0, 0, 0);
  VertexSetWrapper(v, &vw.base);
  GraphicVertexAddEx(g, v, 0, 0);
  GraphicVertexDelete(g, v);
  // Adding and then deleting the vertex tells its wrapper twice that its owner changed, and tells
  // the graphic's wrapper twice that its vertices changed.
  EXPECT_EQ(vw.codes, (std::vector<int>{DB_WRAPPER_VERTEX_OWNER_CHANGED, DB_WRAPPER_VERTEX_OWNER_CHANGED}));
  EXPECT_EQ(gw.codes, (std::vector<int>{DB_WRAPPER_VERTICES_CHANGED, DB_WRAPPER_VERTICES_CHANGED}));
  // Cleared so that the next check sees only the parent changes.
  gw.codes.clear();
  GraphicAdd(p, g);
  GraphicDelete(p, g);
  EXPECT_EQ(gw.codes, (std::vector<int>{DB_WRAPPER_PARENT_CHANGED, DB_WRAPPER_PARENT_CHANGED}));
  // The group's wrapper sees only one parent change across the add and the delete, while the
  // child's wrapper sees two.
  EXPECT_EQ(pw.codes, (std::vector<int>{DB_WRAPPER_PARENT_CHANGED}));
  VertexDispose(&v);
  EXPECT_EQ(vw.releases, 1);
  GraphicDispose(&g);
  GraphicDispose(&p);
  // Disposal releases each wrapper exactly once.
  EXPECT_EQ(gw.releases, 1);
  EXPECT_EQ(pw.releases, 1);
}

}  // namespace
