// The point buffer of a pass, checked call by call on a recording device: batch limits and
// seamless joins, end pixels and point markers, deferral, one call per polyline, the guard range
// and rounding.
#include <drawbase/app.h>
#include <drawbase/drawing.h>

#include <array>
#include <climits>
#include <cmath>

#include "redraw/redraw_support.h"

namespace {

constexpr double kGuard = 1073741824.0;  // 2^30

}  // namespace

TEST(PointBuffer, TwelveThousandPointsGoOutInThreeBatchesThatJoin) {
  RecordingView v(96);
  std::vector<POINT> given;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    for (int i = 0; i < 12000; ++i) {
      POINT p{i, (i % 2) * 3};
      given.push_back(p);
      if (i == 0)
        r.StartNewPolyline(p.x, p.y, 0);
      else
        r.PolylineAddPoint(p.x, p.y, 0);
    }
    EXPECT_EQ(r.GetFlushCount(), 2u);
  }
  auto lines = v.Polylines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(v.Calls(DB_CALL_POLYPOLYLINE), 3u);
  EXPECT_EQ(lines[0].size(), 5001u);
  EXPECT_EQ(lines[1].size(), 5001u);
  EXPECT_EQ(lines[2].size(), 2001u);  // the last point, then its end pixel
  // Each batch starts at the real last point of the one before (no end pixel in between).
  EXPECT_EQ(lines[0].back(), lines[1].front());
  EXPECT_EQ(lines[1].back(), lines[2].front());
  std::vector<POINT> joined = lines[0];
  joined.insert(joined.end(), lines[1].begin() + 1, lines[1].end());
  joined.insert(joined.end(), lines[2].begin() + 1, lines[2].end() - 1);
  EXPECT_EQ(joined, given);
  EXPECT_EQ(lines[2].back(), (POINT{given.back().x + 1, given.back().y}));
}

TEST(PointBuffer, EndPixelsPointMarkersAndRounding) {
  struct Case {
    const char* what;
    int32_t dpi;
    std::vector<std::array<double, 2>> points;  // the first starts the polyline
    std::vector<Polyline> expected;
  } cases[] = {
      {"a line shows its last pixel at 96 dpi", 96, {{0, 0}, {10, 0}}, {{{0, 0}, {10, 0}, {11, 0}}}},
      {"but not above 200 dpi", 300, {{0, 0}, {10, 0}}, {{{0, 0}, {10, 0}}}},
      {"a closed outline needs none", 96, {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, {{{0, 0}, {10, 0}, {0, 10}, {0, 0}}}},
      {"one pixel is a point at 96 dpi", 96, {{5, 5}, {5.2, 5.1}, {4.9, 5}}, {{{5, 5}, {6, 5}}}},
      {"and a square outline at 300 dpi", 300, {{5, 5}, {5.2, 5.1}}, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}, {4, 4}}}},
      {"a lone point is dropped", 96, {{5, 5}}, {}},
      {"halves round to even", 300, {{2.5, -2.5}, {3.5, 0.5}, {-1.5, 1.5}}, {{{2, -2}, {4, 0}, {-2, 2}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingView v(k.dpi);
    {
      CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
      for (size_t i = 0; i < k.points.size(); ++i) {
        if (i == 0)
          r.StartNewPolyline(k.points[i][0], k.points[i][1], 0);
        else
          r.PolylineAddPoint(k.points[i][0], k.points[i][1], 0);
      }
    }
    EXPECT_EQ(v.Polylines(), k.expected);
  }
  // Single points: a two-pixel segment at 96 dpi, a 3 x 3 outline above 200 dpi.
  for (int32_t dpi : {96, 300}) {
    RecordingView v(dpi);
    {
      CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
      r.StartNewPolyline(0, 0, 0);
      r.PolylineAddPoint(20, 0, 0);  // an open polyline is finished first
      r.AddPoint(7.0, 7.0, 0.0);
      r.AddPoint(30, 30);
    }
    auto lines = v.Polylines();
    ASSERT_EQ(lines.size(), 3u);
    if (dpi == 96) {
      EXPECT_EQ(lines[0], Line({{0, 0}, {20, 0}, {21, 0}}));
      EXPECT_EQ(lines[1], Line({{7, 7}, {8, 7}}));
      EXPECT_EQ(lines[2], Line({{30, 30}, {31, 30}}));
    } else {
      EXPECT_EQ(lines[1], Line({{6, 6}, {8, 6}, {8, 8}, {6, 8}, {6, 6}}));
    }
  }
}

TEST(PointBuffer, OutputWaitsForFullBatchesWhileDeferred) {
  AppStruct* app = AppNewEx(nullptr, nullptr, u"redraw-defer.xml", 0, u"RedrawTest", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  DrawingStruct* drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
  ASSERT_NE(drawing, nullptr);
  RecordingView v(300);
  {
    CDrawingRedraw r(drawing, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.StartNewPolyline(0, 0, 0);
    r.PolylineAddPoint(10, 0, 0);
    EXPECT_FALSE(r.PurgeAll());  // fewer than 5,000 points: kept for the next graphics
    EXPECT_EQ(DeviceGetOutputCount(v.dc), 0u);
    r.StartNewPolyline(0, 5, 0);
    r.PolylineAddPoint(10, 5, 0);
    EXPECT_TRUE(r.PushPolyPolyline(1, true));
    EXPECT_EQ(DeviceGetOutputCount(v.dc), 1u);
    r.StartNewPolyline(0, 9, 0);
    r.PolylineAddPoint(10, 9, 0);
  }  // the rest goes out at the end of the pass
  EXPECT_EQ(DeviceGetOutputCount(v.dc), 2u);
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, {{0, 9}, {10, 9}}}));
  AppDispose(&app);
}

TEST(PointBuffer, OnePolylineCallPerPolylineWhenPolyPolylinesAreOff) {
  auto draw = [](RecordingView& v) {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.StartNewPolyline(0, 0, 0);
    r.PolylineAddPoint(10, 0, 0);
    r.StartNewPolyline(0, 5, 0);
    r.PolylineAddPoint(10, 5, 0);
    r.PolylineAddPoint(10, 15, 0);
  };
  RecordingView batched(300);
  draw(batched);
  signed char saved = CDrawingRedraw::m_bUsePolyPolyline;
  CDrawingRedraw::m_bUsePolyPolyline = 0;
  RecordingView single(300);
  draw(single);
  CDrawingRedraw::m_bUsePolyPolyline = saved;
  EXPECT_EQ(batched.Calls(DB_CALL_POLYPOLYLINE), 1u);
  EXPECT_EQ(single.Calls(DB_CALL_POLYPOLYLINE), 0u);
  EXPECT_EQ(single.Calls(DB_CALL_POLYLINE), 2u);
  EXPECT_EQ(single.Polylines(), batched.Polylines());
  // A metafile device takes one call per polyline too, and no end pixels.
  RecordingView preview(96, 1, DB_DEVICE_PREVIEW);
  draw(preview);
  EXPECT_EQ(preview.Calls(DB_CALL_POLYLINE), 2u);
  EXPECT_EQ(preview.Polylines(), batched.Polylines());
}

TEST(PointBuffer, GuardRangeCutsSegmentsAndNeverMovesPoints) {
  RecordingView v(300);
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    // Leaves the range: cut where the line meets its edge, on the line.
    r.StartNewPolyline(0, 0, 0);
    r.PolylineAddPoint(4e9, 2e9, 0);
    r.PolylineAddPoint(4e9, -3e9, 0);   // wholly beyond: nothing
    r.PolylineAddPoint(3e9, 3e9, 0);    // still beyond
    r.PolylineAddPoint(-3e9, -3e9, 0);  // through the range: a polyline of its own
    r.PolylineAddPoint(4e9, 0, 0);      // passes beside it
    // A point that is not a number ends the polyline; the next one starts afresh.
    r.StartNewPolyline(1, 1, 0);
    r.PolylineAddPoint(9, 1, 0);
    r.PolylineAddPoint(NAN, 5, 0);
    r.PolylineAddPoint(5, 5, 0);
    r.PolylineAddPoint(6, 6, 0);
    // Points inside the range are kept as they are, and a start beyond it waits for its line.
    r.StartNewPolyline(kGuard - 1, 7, 0);
    r.PolylineAddPoint(-(kGuard - 1), 7, 0);
    r.StartNewPolyline(-3e9, 8, 0);
    r.PolylineAddPoint(0, 8, 0);
    r.AddPoint(5e9, 5e9, 0);  // a single point beyond the range is never seen
  }
  const LONG g = LONG(kGuard);
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{0, 0}, {g, g / 2}},
                                                  {{g, g}, {-g, -g}},
                                                  {{1, 1}, {9, 1}},
                                                  {{5, 5}, {6, 6}},
                                                  {{g - 1, 7}, {1 - g, 7}},
                                                  {{-g, 8}, {0, 8}}}));
}
