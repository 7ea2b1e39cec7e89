// Styled line output: dashes, gaps and the phase carried from segment to segment, the same
// dashes whatever the window cuts away, aligned patterns, limits on absurd patterns, and the
// shapes of pattern items.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "redraw/redraw_support.h"

namespace {

LineStyleStruct Style(std::vector<double> items, uint32_t aligned = 0) {
  LineStyleStruct s{};
  s.alignment = aligned;
  s.count = uint16_t(items.size());
  for (size_t i = 0; i < items.size() && i < DB_LS_MAX_ITEMS; ++i) {
    s.items[i] = items[i];
    s.length += std::fabs(items[i]);
  }
  return s;
}

// Horizontal pieces of the drawing by row: each row's x intervals, merged where they touch,
// optionally cut to [lo, hi].
using Rows = std::map<LONG, std::vector<std::pair<LONG, LONG>>>;
Rows HorizontalPieces(const std::vector<Polyline>& lines, LONG lo = INT32_MIN, LONG hi = INT32_MAX) {
  Rows rows;
  for (const Polyline& l : lines)
    for (size_t i = 0; i + 1 < l.size(); ++i) {
      if (l[i].y != l[i + 1].y) continue;
      LONG a = std::max(std::min(l[i].x, l[i + 1].x), lo), b = std::min(std::max(l[i].x, l[i + 1].x), hi);
      if (a < b) rows[l[i].y].push_back({a, b});
    }
  for (auto& [y, pieces] : rows) {
    std::sort(pieces.begin(), pieces.end());
    std::vector<std::pair<LONG, LONG>> merged;
    for (auto p : pieces)
      if (!merged.empty() && p.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, p.second);
      else
        merged.push_back(p);
    pieces = merged;
  }
  return rows;
}

}  // namespace

TEST(StyledLines, PhaseCarriesFromSegmentToSegment) {
  // Pattern: a dash of 0.5 and a gap of 0.25, 100 device units per world unit.
  LineStyleStruct dashed = Style({0.5, -0.25});
  RecordingView v(300, 100);
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(r.SetupLinePattern(v.vp, &dashed, 1.0, -1), 2);
    // 0.3 is all dash (phase 0.3 on the dash); 0.9 more finishes it, leaves a gap to 0.45
    // and ends in the next dash.
    Path(r, v.vp, at, {{0, 0}, {0.3, 0}, {1.2, 0}});
    // 0.6 ends 0.1 into the gap; 1.0 more finishes the gap and draws 0.15-0.65 and 0.9-1.0.
    Path(r, v.vp, at, {{0, 1}, {0.6, 1}, {1.6, 1}});
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{0, 0}, {30, 0}},
                                                  {{30, 0}, {50, 0}},
                                                  {{75, 0}, {120, 0}},
                                                  {{0, 100}, {50, 100}},
                                                  {{75, 100}, {125, 100}},
                                                  {{150, 100}, {160, 100}}}));
}

TEST(StyledLines, DashesDoNotDependOnWhatTheWindowCutsAway) {
  // A square drawn whole, and through a window that cuts away its left and right sides and the
  // ends of its top and bottom: what remains must be the same dashes, cut at the window.
  LineStyleStruct dashed = Style({0.5, -0.25});
  std::vector<std::array<double, 2>> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}, {4, 0}};
  auto draw = [&](RecordingView& v) {
    Vertices at;
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.SetupLinePattern(v.vp, &dashed, 1.0, -1);
    Path(r, v.vp, at, square);
  };
  RecordingView whole(300, 100);
  whole.Window(-1, -1, 5, 5);
  draw(whole);
  RecordingView cut(300, 100);
  cut.Window(1.1, -1, 2.9, 5);
  draw(cut);
  Rows expected = HorizontalPieces(whole.Polylines(), 110, 290);
  ASSERT_EQ(expected.size(), 2u);  // the top and the bottom
  EXPECT_EQ(HorizontalPieces(cut.Polylines()), expected);
}

TEST(StyledLines, UnlimitedLineDashesStayPutWhenTheViewPans) {
  LineStyleStruct dashed = Style({0.5, -0.25});
  auto draw = [&](RecordingView& v) {
    Vertices at;
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.SetupLinePattern(v.vp, &dashed, 1.0, -1);
    Path(r, v.vp, at, {{0, 0}, {1, 0}}, 0x400, 0x200);
  };
  RecordingView left(300, 100);
  left.Window(-10, -1, 10, 1);
  draw(left);
  RecordingView panned(300, 100);
  panned.Window(-7.3, -1, 12.7, 1);
  draw(panned);
  Rows a = HorizontalPieces(left.Polylines(), -730, 1000), b = HorizontalPieces(panned.Polylines(), -730, 1000);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a, b);
  // Dashes are anchored at the line's points: one starts at x = 0.
  EXPECT_NE(std::find_if(a[0].begin(), a[0].end(), [](auto p) { return p.first == 0 && p.second == 50; }),
            a[0].end());
}

TEST(StyledLines, AlignedPatternsBeginAndEndWithADash) {
  LineStyleStruct aligned = Style({0.5, -0.25}, 1);
  RecordingView v(300, 1600);
  v.Window(0, -1, 5, 5);
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.SetupLinePattern(v.vp, &aligned, 1.0, -1);
    Path(r, v.vp, at, {{0, 0}, {1.875, 0}});
    Path(r, v.vp, at, {{0, 1}, {0.3, 1}});  // shorter than the pattern: solid
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{0, 0}, {700, 0}},
                                                  {{1100, 0}, {1900, 0}},
                                                  {{2300, 0}, {3000, 0}},
                                                  {{0, 1600}, {480, 1600}}}));
  // The override switches alignment off.
  RecordingView plain(300, 1600);
  plain.Window(0, -1, 5, 5);
  {
    CDrawingRedraw r(nullptr, plain.vp, nullptr, nullptr, nullptr, nullptr);
    r.SetupLinePattern(plain.vp, &aligned, 1.0, 0);
    Path(r, plain.vp, at, {{0, 0}, {1.875, 0}});
  }
  EXPECT_EQ(plain.Polylines().front(), Line({{0, 0}, {800, 0}}));
}

TEST(StyledLines, AbsurdPatternsAndSegmentsStayBounded) {
  // Patterns that cannot be seen are not loaded: no length, or items finer than 0.015 inch.
  RecordingView v(300, 1e9);
  v.Window(0, 0, 1e-6, 1e-6);
  LineStyleStruct dots = Style({0, 0}), fine = Style({1e-12, -1e-12}), many = Style({2e-7, -2e-7});
  many.count = 40;  // more than a pattern holds: the first 32 are taken
  LineStyleStruct tiny = Style({2e-7, -2e-7});
  Vertices at;
  {
    CDrawingRedraw r(nullptr, v.vp, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r.SetupLinePattern(v.vp, &dots, 1.0, -1), 0);
    EXPECT_EQ(r.SetupLinePattern(v.vp, &fine, 1.0, -1), 0);
    EXPECT_EQ(r.SetupLinePattern(v.vp, &many, 1.0, -1), 32);
    EXPECT_EQ(r.SetupLinePattern(v.vp, &tiny, 0.0, -1), 0);  // no scale: solid
    ASSERT_EQ(r.SetupLinePattern(v.vp, &tiny, 1.0, -1), 2);
    r.NewPolyPolyline(v.vp, 0);  // clipping off: the whole segment is the visible part
    auto start = std::chrono::steady_clock::now();
    // 2.5e10 periods: nothing at all.
    Path(r, v.vp, at, {{0, 0}, {1e4, 0}});
    // 2.5e6 periods, each far below a pixel: one solid line.
    Path(r, v.vp, at, {{0, 1e-7}, {1, 1e-7}});
    // Zero length: nothing, and the phase stays.
    Path(r, v.vp, at, {{0, 2e-7}, {0, 2e-7}, {5e-7, 2e-7}});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(v.Polylines(), (std::vector<Polyline>{{{0, 100}, {1000000000, 100}},
                                                  {{0, 200}, {200, 200}},
                                                  {{400, 200}, {500, 200}}}));
  // Items of 0.01 at one device unit per world unit are finer than 0.015 inch at 300 dpi.
  RecordingView coarse(300, 1);
  CDrawingRedraw r(nullptr, coarse.vp, nullptr, nullptr, nullptr, nullptr);
  LineStyleStruct fine_items = Style({0.01, -0.01});
  EXPECT_EQ(r.SetupLinePattern(coarse.vp, &fine_items, 1.0, -1), 0);
  LineStyleStruct visible = Style({10, -10});
  EXPECT_EQ(r.SetupLinePattern(coarse.vp, &visible, 1.0, -1), 2);
}

TEST(StyledLines, ShapesSitOnThePatternAlsoWhereDashesAreSkipped) {
  AppStruct* app = AppNewEx(nullptr, nullptr, u"redraw-shapes.xml", 0, u"RedrawTest", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  DrawingStruct* drawing = AppDrawingNewEx(app, 0, 0, 0, 1);
  ASSERT_NE(drawing, nullptr);
  DWORD square = ShapeNewSimple(ShapeGetHandle(drawing), 'S', 4, 0.2);
  ASSERT_NE(square, 0u);
  LineStyleStruct marked = Style({0.5, -0.5});
  ShapeStructNew(&marked.shapes[0], DB_SHAPE_FONT, square, 0.0, 1.0, 0.0, 0.0, 0);
  RecordingView v(300, 100);
  v.Window(-1, -1, 10, 10);
  Vertices at;
  {
    CDrawingRedraw r(drawing, v.vp, nullptr, nullptr, nullptr, nullptr);
    r.SetupLinePattern(v.vp, &marked, 1.0, -1);
    Path(r, v.vp, at, {{0, 0}, {2, 0}});
    // Only the shapes, none of the dashes, along another segment.
    r.ViewportMoveTo(v.vp, at(0, 5), 0);
    r.SkipToStyled(v.vp, at(2, 5), 0);
  }
  // Centres of the closed outlines drawn: the squares at the ends of the dashes.
  std::vector<std::pair<LONG, LONG>> centres;
  for (const Polyline& l : v.Polylines()) {
    if (l.size() < 4 || !(l.front() == l.back())) continue;
    LONG x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (POINT p : l) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    centres.push_back({(x0 + x1) / 2, (y0 + y1) / 2});
  }
  EXPECT_EQ(centres, (std::vector<std::pair<LONG, LONG>>{{50, 0}, {150, 0}, {50, 500}, {150, 500}}));
  // The dashes themselves are drawn on the first segment only.
  Rows rows = HorizontalPieces(v.Polylines());
  EXPECT_EQ(rows[0].front(), (std::pair<LONG, LONG>{0, 50}));
  AppDispose(&app);
}
