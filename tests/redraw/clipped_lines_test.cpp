// Clipped line output: segments cut at the window's edges by their outcodes, clipping switched
// off, and unlimited lines.
#include <array>
#include <cmath>
#include <vector>

#include "redraw/redraw_support.h"

namespace {

constexpr uint16_t kUnlimitedPoint = 0x400;
constexpr uint32_t kMoveUnlimited = 0x200;

}  // namespace

TEST(ClippedLines, SegmentsAreCutAtTheWindowEdges) {
  RecordingView v;  // window (0, 0)-(100, 100), device = world
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    Path(r, v.vp, at,
         {{10, 10},
          {50, 50},     // inside
          {150, 50},    // leaves on the right
          {150, 80},    // both ends on the right: nothing
          {50, 80},     // comes back: a new polyline at its entry
          {-50, 180},   // leaves through the top before the left edge
          {-20, -20},   // both ends on the left: nothing
          {120, 50}});  // enters at the bottom, leaves on the right
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{
                               {{10, 10}, {50, 50}, {100, 50}}, {{100, 80}, {50, 80}, {30, 100}}, {{20, 0}, {100, 40}}}));
}

TEST(ClippedLines, WithClippingOffPointsFarOutsideAreAddedUnchanged) {
  RecordingView v;
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.NewPolyPolyline(v.vp, 0);
    Path(r, v.vp, at, {{-500, -500}, {5000, 20}, {6000, -7000}});
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{-500, -500}, {5000, 20}, {6000, -7000}}}));
}

TEST(ClippedLines, UnlimitedLinesRunToTheWindowEdges) {
  struct Case {
    const char* what;
    std::array<double, 2> first, second;
    bool first_unlimited;
    Polyline expected;
  } cases[] = {
      {"unlimited both ways", {10, 50}, {20, 50}, true, {{0, 50}, {100, 50}}},
      {"on through the second point", {10, 20}, {20, 20}, false, {{10, 20}, {100, 20}}},
      {"diagonal", {10, 10}, {20, 20}, true, {{0, 0}, {100, 100}}},
      {"vertical beside the window", {-10, 0}, {-10, 10}, true, {}},
      {"no direction", {10, 10}, {10, 10}, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RecordingView v;
    Vertices at;
    {
      CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
      r.ViewportMoveTo(v.vp, at(k.first[0], k.first[1], k.first_unlimited ? kUnlimitedPoint : 0), kMoveUnlimited);
      r.ViewportLineTo(v.vp, at(k.second[0], k.second[1], kUnlimitedPoint), 0);
    }
    auto lines = v.Polylines();
    if (k.expected.empty())
      EXPECT_TRUE(lines.empty());
    else
      EXPECT_EQ(lines, std::vector<Polyline>{k.expected});
  }
}

TEST(ClippedLines, BadInputDrawsNothing) {
  RecordingView v;
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.ViewportMoveTo(nullptr, at(1, 1), 0);
    r.ViewportLineTo(v.vp, nullptr, 0);
    // Points that are not numbers never count as inside.
    Path(r, v.vp, at, {{NAN, 5}, {50, 50}, {60, NAN}, {70, 70}, {80, 80}});
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{70, 70}, {80, 80}}}));
  // A pass without a viewport does nothing at all.
  CDrawingRedraw idle(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  idle.StartNewPolyline(1, 1, 1);
  idle.PolylineAddPoint(2, 2, 2);
  EXPECT_EQ(idle.GetPointCount(), 0);
}
