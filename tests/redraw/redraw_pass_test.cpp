// The full pass over a drawing on a recording device: drawing order with the selected pass
// last and highlighted, the filter's three answers, the meter of large drawings and a cancel,
// arcs and graphics under matrices, and bad input that draws nothing.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>
#include <drawbase/matrix.h>

#include <cmath>
#include <string>

#include "redraw/redraw_support.h"

namespace {

class Pass : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing = DrawingNewEx(0, 0);
    ASSERT_EQ(DrawingCreateRootGraphic(drawing), 1);
    root = DrawingGetGraphic(drawing);
  }
  void TearDown() override { DrawingDispose(&drawing); }
  HGRAPHIC Add(std::vector<std::array<double, 2>> points, int type = DB_GRF_TYPE_GENERAL) {
    return GraphicAdd(root, NewShape(drawing, type, std::move(points)));
  }
  HDRAWING drawing = nullptr;
  HGRAPHIC root = nullptr;
  RecordingView view{96};
};

struct Meter {
  static inline int started = 0, incs = 0, killed = 0, stop_after = -1;
  static int Start(int32_t, const char* text, DB_INT_PTR, DB_INT_PTR) {
    EXPECT_STREQ(text, "Redrawing ..");
    return ++started;
  }
  static int Inc(int32_t, const char*) { return stop_after < 0 || ++incs < stop_after ? 1 : 0; }
  static int Kill() { return ++killed; }
  static void Reset(int stop) { started = incs = killed = 0, stop_after = stop; }
};

}  // namespace

TEST_F(Pass, TreeOrderThenTheSelectedHighlighted) {
  Add({{{10, 10}}, {{20, 10}}});
  HGRAPHIC selected = Add({{{10, 30}}, {{20, 30}}});
  Add({{{10, 50}}, {{20, 50}}});
  GraphicSetSelected(selected, 1);
  EXPECT_EQ(DrawingRedraw(drawing, view.vp, nullptr, 3, nullptr, nullptr, 1), 3);
  auto lines = view.Polylines();
  // Unselected in one batch, then the selected graphic with the overlay drawn over it.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], Line({{10, 10}, {20, 10}, {21, 10}}));
  EXPECT_EQ(lines[1], Line({{10, 50}, {20, 50}, {21, 50}}));
  EXPECT_EQ(lines[2], Line({{10, 30}, {20, 30}, {21, 30}}));
  EXPECT_EQ(lines[3], lines[2]);
  DbDeviceCall overlay{};
  DeviceRecordGetCall(view.dc, DeviceRecordGetCallCount(view.dc) - 1, &overlay);
  EXPECT_EQ(overlay.rop2, DB_R2_NOTXORPEN);
  EXPECT_EQ(prGraphicGetFlags(selected) & DB_GRF_SELECTED, DB_GRF_SELECTED);

  // Passes exactly 1: the selected graphic is drawn plain. Passes 0: only the selected one.
  DeviceRecordClear(view.dc);
  DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1);
  EXPECT_EQ(view.Polylines().size(), 3u);
  DeviceRecordClear(view.dc);
  EXPECT_EQ(DrawingRedraw(drawing, view.vp, nullptr, 0, nullptr, nullptr, 1), 1);
}

TEST_F(Pass, PrintersDrawTheSelectedAsTheyAreAndKeepTheirSelection) {
  HGRAPHIC g = Add({{{10, 10}}, {{20, 10}}});
  GraphicSetSelected(g, 1);
  // What the filter sees of the selected flag while the graphic is drawn, per device kind.
  auto seen_selected = [](GraphicStruct* graphic, void* data) {
    static_cast<std::vector<bool>*>(data)->push_back((prGraphicGetFlags(graphic) & DB_GRF_SELECTED) != 0);
    return 1;
  };
  struct Case {
    int32_t kind;
    bool selected_while_drawn;
  } cases[] = {{DB_DEVICE_SCREEN, true}, {DB_DEVICE_PRINTER, false}, {DB_DEVICE_PREVIEW, true}};
  for (const Case& c : cases) {
    RecordingView device(96, 1, c.kind);
    std::vector<bool> seen;
    EXPECT_EQ(DrawingRedraw(drawing, device.vp, nullptr, 3, seen_selected, &seen, 1), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.selected_while_drawn) << c.kind;
    EXPECT_EQ(prGraphicGetFlags(g) & DB_GRF_SELECTED, DB_GRF_SELECTED) << c.kind;
  }
  // In print preview the selection is hidden too.
  RecordingView preview(96);
  ViewportSetPrintPreviewMode(preview.vp, 1);
  std::vector<bool> seen;
  DrawingRedraw(drawing, preview.vp, nullptr, 3, seen_selected, &seen, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0]);
  EXPECT_EQ(prGraphicGetFlags(g) & DB_GRF_SELECTED, DB_GRF_SELECTED);
}

TEST_F(Pass, FilterSkipsDrawsOrAsksAgain) {
  HGRAPHIC group = GraphicAdd(root, GraphicNewEx(drawing, 0, DB_GRF_TYPE_GROUP, nullptr, 0));
  HGRAPHIC a = GraphicAdd(group, NewShape(drawing, DB_GRF_TYPE_GENERAL, {{{1, 1}}, {{5, 1}}}));
  HGRAPHIC b = GraphicAdd(group, NewShape(drawing, DB_GRF_TYPE_GENERAL, {{{1, 3}}, {{5, 3}}}));
  struct Answers {
    int group, child;
    std::vector<HGRAPHIC> asked;
    HGRAPHIC group_g;
  };
  auto filter = [](GraphicStruct* g, void* data) {
    auto* s = static_cast<Answers*>(data);
    s->asked.push_back(g);
    return g == s->group_g ? s->group : s->child;
  };
  struct Case {
    int group, child;
    size_t asked, lines;
  } cases[] = {{0, 1, 1, 0}, {1, 0, 1, 2}, {2, 0, 3, 0}, {2, 1, 3, 2}};
  for (const Case& c : cases) {
    DeviceRecordClear(view.dc);
    Answers answers{c.group, c.child, {}, group};
    DrawingRedraw(drawing, view.vp, nullptr, 1, filter, &answers, 1);
    EXPECT_EQ(answers.asked.size(), c.asked) << c.group << c.child;
    EXPECT_EQ(view.Polylines().size(), c.lines) << c.group << c.child;
  }
  (void)a, (void)b;
}

TEST_F(Pass, MeterForLargeDrawingsAndCancel) {
  AppStruct* app = AppNewEx(nullptr, nullptr, u"redraw_meter.xml", 0, u"M", 0, 0, nullptr);
  ASSERT_NE(app, nullptr);
  AppSetupMeter(app, &Meter::Start, &Meter::Inc, &Meter::Kill);
  HDRAWING big = AppDrawingNewEx(app, 0, 0, 0, 1);
  ASSERT_EQ(DrawingCreateRootGraphic(big), 1);
  HGRAPHIC big_root = DrawingGetGraphic(big);
  for (int i = 0; i < 500; ++i) GraphicAdd(big_root, NewShape(big, DB_GRF_TYPE_GENERAL, {{{double(i % 90), 1}}, {{double(i % 90), 5}}}));

  Meter::Reset(-1);
  EXPECT_EQ(DrawingRedraw(big, view.vp, nullptr, 1, nullptr, nullptr, 0), 500);
  EXPECT_EQ(Meter::started, 0);  // 500 graphics: no meter
  GraphicAdd(big_root, NewShape(big, DB_GRF_TYPE_GENERAL, {{{1, 1}}, {{2, 2}}}));
  EXPECT_EQ(DrawingRedraw(big, view.vp, nullptr, 1, nullptr, nullptr, 1), 501);
  EXPECT_EQ(Meter::started, 0);  // the no-meter flag
  EXPECT_EQ(DrawingRedraw(big, view.vp, nullptr, 1, nullptr, nullptr, 0), 501);
  EXPECT_EQ(Meter::started, 1);
  EXPECT_EQ(Meter::killed, 1);

  // A meter that asks to stop at its third advance: the pass stops after that graphic (every
  // 50th), the selected pass is skipped, and the meter is taken down.
  GraphicSetSelected(GraphicFirst(big_root, nullptr, 0, 1), 1);
  Meter::Reset(3);
  EXPECT_EQ(DrawingRedraw(big, view.vp, nullptr, 3, nullptr, nullptr, 0), 150);
  EXPECT_EQ(Meter::killed, 1);
  AppDispose(&app);
}

TEST_F(Pass, ArcsAndMatrices) {
  // A quarter arc of radius 40 about (50, 50), counter-clockwise from (90, 50) to (50, 90).
  Add({{{50, 50}}, {{90, 50}}, {{50, 90}}}, DB_GRF_TYPE_ARC);
  DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1);
  auto lines = view.Polylines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GT(lines[0].size(), 8u);
  EXPECT_EQ(lines[0].front(), (POINT{90, 50}));
  for (POINT p : lines[0]) EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 40, 1.5) << p;

  // The graphic's matrix moves what it draws.
  DeviceRecordClear(view.dc);
  HGRAPHIC moved = GraphicNewEx(drawing, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
  HMATRIX m = MatrixNewEx();
  std::copy(shift, shift + 16, m->m);
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  GraphicVertexAdd(moved, &v);
  v.x = 5;
  GraphicVertexAdd(moved, &v);
  moved->matrix = m;  // the graphic owns it from here
  EXPECT_EQ(GraphicDrawEx2(moved, nullptr, view.vp, 0), 1);
  lines = view.Polylines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Line({{10, 20}, {15, 20}, {16, 20}}));
  GraphicDispose(&moved);
}

TEST_F(Pass, BadInputDrawsNothing) {
  EXPECT_EQ(DrawingRedraw(nullptr, view.vp, nullptr, 1, nullptr, nullptr, 1), 0);
  EXPECT_EQ(DrawingRedraw(drawing, nullptr, nullptr, 1, nullptr, nullptr, 1), 0);
  EXPECT_EQ(DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1), 0);  // empty drawing
  Add({});                                                                           // no vertices
  Add({{{NAN, 1}}, {{5, 5}}, {{1e308, -1e308}}});
  Add({{{1e300, 1e300}}, {{-1e300, -1e300}}});
  DrawingRedraw(drawing, view.vp, nullptr, 1, nullptr, nullptr, 1);
  for (const Polyline& line : view.Polylines())
    for (POINT p : line) EXPECT_TRUE(std::abs(p.x) <= 1 << 30 && std::abs(p.y) <= 1 << 30) << p;
  // A viewport of no size draws nothing and breaks nothing.
  RecordingView flat;
  flat.Window(5, 5, 5, 5);
  DrawingRedraw(drawing, flat.vp, nullptr, 1, nullptr, nullptr, 1);
  EXPECT_EQ(GraphicDrawEx2(nullptr, nullptr, view.vp, 0), 0);
  EXPECT_EQ(GraphicDrawEx2(root, nullptr, nullptr, 0), 0);
}
