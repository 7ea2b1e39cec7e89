// An application with one rooted drawing, and helpers to build blocks and inserts and to read
// where an insert puts a point.
#pragma once

#include <drawbase/app.h>
#include <drawbase/block.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace blockstest {

using Point = std::array<double, 3>;

// Places the x, y and z axes and the origin in m[0..2], m[4..6], m[8..10] and m[12..14], with
// m[15] = 1 and every other entry zero; for example x = (2,0,0), y = (0,1,0), z = (0,0,1) and
// origin = (5,0,0) map the point (1,0,0) to (7,0,0).
inline MatrixStruct Matrix(Point x, Point y, Point z, Point origin) {
  MatrixStruct m{};
  for (int k = 0; k < 3; ++k) {
    m.m[k] = x[k];
    m.m[4 + k] = y[k];
    m.m[8 + k] = z[k];
    m.m[12 + k] = origin[k];
  }
  m.m[15] = 1;
  return m;
}

inline std::vector<Point> Points(GraphicStruct* g) {
  std::vector<Point> out;
  DB_UINT_PTR pos = 0;
  // Walks the vertices from a zeroed cursor in stored order; a graphic without vertices gives an
  // empty vector.
  for (VertexStruct* v = GraphicVertexFirst(g, &pos, 0, 0xFFFFFFFFu); v; v = GraphicVertexNext(g, &pos, 0, 0xFFFFFFFFu))
    out.push_back({v->x, v->y, v->z});
  return out;
}

inline GraphicStruct* FirstChild(GraphicStruct* g) {
  DB_UINT_PTR pos = 0;
  return GraphicFirst(g, &pos, 0, DB_GRF_NORMAL);
}

// Where the insert puts the block point `p`.
inline Point World(GraphicStruct* insert, Point p) {
  // Applies the insert's matrix to p as x·X + y·Y + z·Z + origin, using the same layout as Matrix,
  // then releases the returned matrix; a missing matrix gives NaNs, so any later comparison fails
  // instead of crashing.
  MatrixStruct* m = InsertGetMatrix(insert, InsertGetBlockGraphic(insert));
  EXPECT_NE(m, nullptr);
  if (!m) return {NAN, NAN, NAN};
  Point r;
  for (int k = 0; k < 3; ++k) r[k] = p[0] * m->m[k] + p[1] * m->m[4 + k] + p[2] * m->m[8 + k] + m->m[12 + k];
  MatrixDispose(&m);
  return r;
}

inline void ExpectNear(const Point& a, const Point& b) {
  // Each component is compared to within 1e-9, and the failing component's index is reported.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-9) << "component " << k;
}

class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = AppNewEx(nullptr, nullptr, u"blocks.xml", 0, u"Blocks", 0, 0, nullptr);
    ASSERT_NE(app, nullptr);
    d = AppDrawingNewEx(app, 0, 0, 0, 1);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(DrawingCreateRootGraphic(d), 1);
  }
  // Only the application is disposed; the drawing was made through it.
  void TearDown() override { AppDispose(&app); }

  GraphicStruct* NewBlock(std::initializer_list<Point> points) {
    GraphicStruct* b = GraphicNewEx(d, 0, DB_GRF_TYPE_BLOCK, nullptr, 1);
    for (const Point& p : points) {
      VertexStruct v{};
      v.x = p[0];
      v.y = p[1];
      v.z = p[2];
      GraphicVertexAdd(b, &v);
    }
    return b;
  }
  GraphicStruct* NewInsert(HTABLE t, uint32_t id, const MatrixStruct* m) {
    GraphicStruct* g = GraphicNewEx(d, 0, DB_GRF_TYPE_INSERT, nullptr, 1);
    // Expects InsertSetData to answer 1, but returns the graphic even when it does not.
    EXPECT_EQ(InsertSetData(g, t, id, m), 1);
    return g;
  }
  GraphicStruct* AddLine(GraphicStruct* parent, Point a, Point b) {
    GraphicStruct* g = GraphicNewEx(d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
    for (const Point& p : {a, b}) {
      VertexStruct v{};
      v.x = p[0];
      v.y = p[1];
      v.z = p[2];
      GraphicVertexAdd(g, &v);
    }
    // Expects GraphicAdd to give a non-null result; the line is returned either way.
    EXPECT_NE(GraphicAdd(parent, g), nullptr);
    return g;
  }

  AppStruct* app = nullptr;
  DrawingStruct* d = nullptr;
};

}  // namespace blockstest
