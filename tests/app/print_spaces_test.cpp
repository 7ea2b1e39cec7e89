// Print spaces: the first one of a new drawing, the swap of the paper settings through table 0,
// print order, copies, ownership of replaced roots and tables, and refused input.
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/maps.h>
#include <drawbase/printspace.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kPaperWidth = 20591;
constexpr uint32_t kMarginLeft = 20586;

struct Drawing {
  DrawingStruct* d = DrawingNewEx(0, 0);
  ~Drawing() { DrawingDispose(&d); }
  HTABLE defaults() const { return DrawingGetTableEx(d, DB_DWG_TABLE_DEFAULTS); }
};

std::u16string Name(DrawingStruct* d, uint32_t id) {
  WCHAR buffer[DB_PRINTSPACE_NAME_LIMIT + 1];
  if (!DrawingGetPrintSpaceName(d, id, buffer, DB_PRINTSPACE_NAME_LIMIT + 1)) return u"<none>";
  return buffer;
}

std::string Var(HTABLE t, uint32_t id) {
  char buffer[256];
  LONG n = TableGetStringVar(t, id, buffer, sizeof buffer, 1);
  return n < 0 ? "<missing>" : buffer;
}

// The print spaces in print order, as the walk gives them.
std::vector<uint32_t> PrintOrder(DrawingStruct* d) {
  std::vector<uint32_t> ids;
  uint32_t order = 0;
  for (uint32_t id = DrawingGetFirstPrintSpaceInPrintOrder(d, &order); id && ids.size() < 100;
       id = DrawingGetNextPrintSpaceInPrintOrder(d, &order))
    ids.push_back(id);
  return ids;
}

TEST(PrintSpaces, ANewDrawingHasPaper1ActiveWithOrder1) {
  Drawing w;
  EXPECT_EQ(TableCount(PrintSpaceGetHandle(w.d)), 1u);
  uint32_t id = DrawingGetPrintSpaceID(w.d, u"paper 1");
  ASSERT_EQ(id, 1u);
  EXPECT_EQ(Name(w.d, id), u"Paper 1");
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, id), 1u);
  EXPECT_EQ(DrawingGetActivePaperSpace(w.d), id);
  GraphicStruct* root = DrawingGetPrintSpaceGraphic(w.d, id);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(GraphicGetSpaceMode(root), 0);
  EXPECT_EQ(GraphicGetParent(root), static_cast<void*>(w.d));
  EXPECT_EQ(DrawingGetPrintSpaceFreeNumber(w.d), 2u);
  // The drawing is made without roots and gives out identifier 1 first; rooting it makes the
  // first print space's root the paper root.
  EXPECT_EQ(DrawingGetPaperRoot(w.d), nullptr);
  EXPECT_EQ(DrawingGetNextID(w.d, 0), 1u);
  EXPECT_EQ(DrawingCreateRootGraphic(w.d), 1);
  EXPECT_EQ(DrawingGetPaperRoot(w.d), root);
  EXPECT_NE(GraphicGetID(root), 0u);
}

TEST(PrintSpaces, EveryPaperSettingSurvivesASwapRoundTrip) {
  Drawing w;
  uint32_t* vars = nullptr;
  int n = DrawingMapPrintSpaceVariables(&vars);
  ASSERT_GT(n, 60);
  ASSERT_EQ(vars[n], 0u);
  uint32_t second = DrawingNewPrintSpace(w.d, u"Second", nullptr, nullptr, 0);
  ASSERT_NE(second, 0u);
  HTABLE own = DrawingGetPrintSpaceTable(w.d, second);
  // Distinct values for every variable, in the live table (print space 1) and in the second's.
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(TableSetStringVar(w.defaults(), vars[i], std::to_string(100 + i).c_str())) << vars[i];
    ASSERT_TRUE(TableSetStringVar(own, vars[i], std::to_string(500 + i).c_str())) << vars[i];
  }
  ASSERT_EQ(DrawingSetActivePaperSpace(w.d, second), 1);
  EXPECT_EQ(DrawingGetPaperRoot(w.d), DrawingGetPrintSpaceGraphic(w.d, second));
  for (int i = 0; i < n; ++i) EXPECT_EQ(Var(w.defaults(), vars[i]), std::to_string(500 + i)) << vars[i];
  ASSERT_EQ(DrawingSetActivePaperSpace(w.d, 1), 1);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(Var(w.defaults(), vars[i]), std::to_string(100 + i)) << vars[i];
    EXPECT_EQ(Var(own, vars[i]), std::to_string(500 + i)) << vars[i];
  }
  DBAPIDisposeEx(vars);
}

TEST(PrintSpaces, CopyingWritesMissingAndNegativeMarginsAsZeroAndClearsWhatTheSourceLacks) {
  Drawing w;
  HTABLE from = DrawingDefaultsNew(w.d, 0);
  HTABLE to = DrawingDefaultsNew(w.d, 0);
  TableSetStringVar(from, kMarginLeft, "-3");
  TableSetStringVar(to, kMarginLeft + 1, "7");
  TableSetStringVar(to, kPaperWidth, "420");
  void* old = TableEntryGetData(from, kPaperWidth, nullptr);
  TableEntrySetData(from, kPaperWidth, nullptr, 0);
  DBAPIDisposeEx(old);
  old = TableEntryGetData(from, kMarginLeft + 1, nullptr);
  TableEntrySetData(from, kMarginLeft + 1, nullptr, 0);
  DBAPIDisposeEx(old);
  EXPECT_EQ(DrawingCopyPrintSpaceVariables(w.d, from, to, 0), 1);
  EXPECT_EQ(Var(to, kMarginLeft), "0");
  EXPECT_EQ(Var(to, kMarginLeft + 1), "0");
  EXPECT_EQ(TableEntryGetData(to, kPaperWidth, nullptr), nullptr);
  TableDispose(&from, 1);
  TableDispose(&to, 1);
}

TEST(PrintSpaces, PrintOrderAfterInsertShiftAndDeleteVisitsEachOnce) {
  Drawing w;
  uint32_t b = DrawingNewPrintSpace(w.d, u"B", nullptr, nullptr, 0);
  uint32_t c = DrawingNewPrintSpace(w.d, u"C", nullptr, nullptr, 0);
  ASSERT_EQ(DrawingGetPrintSpaceOrder(w.d, c), 3u);
  // A new one at order 2 moves the old 2 and 3 up.
  uint32_t x = DrawingNewPrintSpace(w.d, u"X", nullptr, nullptr, 2);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, x), 2u);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, b), 3u);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, c), 4u);
  EXPECT_EQ(PrintOrder(w.d), (std::vector<uint32_t>{1, x, b, c}));
  // Print space 1 placed right after order 3: what was above moves up.
  EXPECT_EQ(DrawingInsertPrintSpaceInPrintOrder(w.d, 1, 3), 1);
  EXPECT_EQ(PrintOrder(w.d), (std::vector<uint32_t>{x, b, 1, c}));
  EXPECT_EQ(DrawingPrintSpaceShiftPrintOrder(w.d, 3), 1);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, b), 4u);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, x), 2u);
  // Ties follow one another by identifier; none is skipped.
  EXPECT_EQ(DrawingSetPrintSpaceOrder(w.d, c, 2), 1);
  EXPECT_EQ(DrawingSetPrintSpaceOrder(w.d, b, 2), 1);
  EXPECT_EQ(PrintOrder(w.d), (std::vector<uint32_t>{b, c, x, 1}));
  EXPECT_EQ(DrawingSetPrintSpaceOrder(w.d, b, 0), 0);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, b), 2u);
  EXPECT_EQ(DrawingDeletePrintSpace(w.d, c), 1);
  EXPECT_EQ(PrintOrder(w.d), (std::vector<uint32_t>{b, x, 1}));
  EXPECT_EQ(DrawingGetPrintSpaceFreeNumber(w.d), 6u);
  // The highest order cannot move up.
  EXPECT_EQ(DrawingSetPrintSpaceOrder(w.d, b, UINT32_MAX), 1);
  EXPECT_EQ(DrawingPrintSpaceShiftPrintOrder(w.d, 1), 0);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, x), 2u);
  EXPECT_EQ(DrawingGetPrintSpaceFreeNumber(w.d), 0u);
}

TEST(PrintSpaces, DuplicateTakesTheLiveSettingsAndCopiesThePaperGraphics) {
  Drawing w;
  ASSERT_EQ(DrawingCreateRootGraphic(w.d), 1);
  GraphicStruct* root = DrawingGetPrintSpaceGraphic(w.d, 1);
  GraphicStruct* line = GraphicNewEx(w.d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  VertexStruct p{};
  GraphicVertexAdd(line, &p);
  p.x = 10;
  GraphicVertexAdd(line, &p);
  ASSERT_NE(GraphicAdd(root, line), nullptr);
  // Model space is current; the active print space's settings live in table 0.
  DrawingSetSpaceMode(w.d, 1, 0, nullptr);
  TableSetStringVar(w.defaults(), kPaperWidth, "841");
  uint32_t copy = DrawingDuplicatePrintSpace(w.d, u"Copy");
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(Var(DrawingGetPrintSpaceTable(w.d, copy), kPaperWidth), "841");
  GraphicStruct* copied_root = DrawingGetPrintSpaceGraphic(w.d, copy);
  DB_UINT_PTR pos = 0;
  GraphicStruct* copied = GraphicFirst(copied_root, &pos, 0, DB_GRF_NORMAL);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, line);
  EXPECT_EQ(GraphicVertexCount(copied, 0, 0xFFFFFFFFu), 2u);
  EXPECT_NE(GraphicGetID(copied), GraphicGetID(line));
  void* paired = nullptr;
  ASSERT_TRUE(DrawingGetRegulatingMap(w.d, nullptr, 0)->Lookup(GraphicGetID(line), paired));
  EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(paired)), GraphicGetID(copied));
  // A taken name is refused, not merged.
  EXPECT_EQ(DrawingDuplicatePrintSpace(w.d, u"copy"), 0u);
  EXPECT_EQ(TableCount(PrintSpaceGetHandle(w.d)), 2u);
}

TEST(PrintSpaces, CopiesIntoAnotherDrawingTakeTheFirstFreeNumber) {
  struct Case {
    std::u16string name;
    std::vector<std::u16string> taken;
    std::u16string expected;
  };
  const std::vector<Case> cases = {
      {u"Layout", {u"Layout", u"Layout 1"}, u"Layout 2"},
      {u"Layout 1", {u"Layout 1"}, u"Layout 2"},
      {u"2024", {u"2024"}, u"2024 1"},
      {u"Sheet", {}, u"Sheet"},
  };
  for (const Case& c : cases) {
    Drawing source, target;
    ASSERT_NE(DrawingNewPrintSpace(source.d, c.name.c_str(), nullptr, nullptr, 0), 0u);
    for (const auto& t : c.taken) DrawingNewPrintSpace(target.d, t.c_str(), nullptr, nullptr, 0);
    uint32_t id = DrawingDuplicatePrintSpaceEx(source.d, target.d, c.name.c_str());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Name(target.d, id), c.expected);
    EXPECT_EQ(DrawingDuplicatePrintSpaceEx(source.d, target.d, u"Nowhere"), 0u);
  }
}

TEST(PrintSpaces, ReplacedRootsAndTablesGoWithThePrintSpace) {
  Drawing w;
  ASSERT_EQ(DrawingCreateRootGraphic(w.d), 1);
  uint32_t second = DrawingNewPrintSpace(w.d, u"Second", nullptr, nullptr, 0);
  // The active one: the new root becomes the paper root; the old root and table are released.
  GraphicStruct* root = GraphicNewEx(w.d, 0, DB_GRF_TYPE_CONTAINER, nullptr, 1);
  HTABLE table = DrawingDefaultsNew(w.d, 0);
  ASSERT_EQ(DrawingSetPrintSpace(w.d, 1, root, table), 1);
  EXPECT_EQ(DrawingGetPaperRoot(w.d), root);
  EXPECT_EQ(DrawingGetPrintSpaceTable(w.d, 1), table);
  // Giving the same again changes nothing; another print space's root is refused.
  EXPECT_EQ(DrawingSetPrintSpace(w.d, 1, root, table), 1);
  EXPECT_EQ(DrawingSetPrintSpace(w.d, second, root, nullptr), 0);
  EXPECT_EQ(DrawingSetPrintSpace(w.d, second, nullptr, nullptr), 0);
  GraphicStruct* margins = GraphicNewEx(w.d, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  EXPECT_EQ(DrawingPrintSpaceSetMargins(w.d, second, margins), 1);
  EXPECT_EQ(DrawingPrintSpaceGetMargins(w.d, second), margins);
  EXPECT_EQ(DrawingPrintSpaceSetMargins(w.d, second, nullptr), 1);
  EXPECT_EQ(DrawingPrintSpaceGetMargins(w.d, second), nullptr);
  // The drawing takes every print space with it (the sanitizer tree checks that nothing leaks
  // and nothing is released twice).
}

TEST(PrintSpaces, BadInputIsRefusedAndChangesNothing) {
  Drawing w;
  std::u16string long_name(DB_PRINTSPACE_NAME_LIMIT + 1, u'x');
  EXPECT_EQ(DrawingNewPrintSpace(w.d, u"", nullptr, nullptr, 0), 0u);
  EXPECT_EQ(DrawingNewPrintSpace(w.d, nullptr, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(DrawingNewPrintSpace(w.d, long_name.c_str(), nullptr, nullptr, 0), 0u);
  EXPECT_EQ(DrawingNewPrintSpace(nullptr, u"A", nullptr, nullptr, 0), 0u);
  // A name already taken answers the existing print space.
  EXPECT_EQ(DrawingNewPrintSpace(w.d, u"PAPER 1", nullptr, nullptr, 0), 1u);
  // The active and the last print space stay.
  EXPECT_EQ(DrawingDeletePrintSpace(w.d, 1), 0);
  uint32_t b = DrawingNewPrintSpace(w.d, u"B", nullptr, nullptr, 0);
  EXPECT_EQ(DrawingDeletePrintSpace(w.d, 1), 0);
  EXPECT_EQ(DrawingDeletePrintSpace(w.d, 99), 0);
  EXPECT_EQ(DrawingSetActivePaperSpace(w.d, 99), 0);
  EXPECT_EQ(DrawingGetActivePaperSpace(w.d), 1u);
  // Renames: to a taken or empty name refused; case-only change of its own name allowed.
  EXPECT_EQ(DrawingSetPrintSpaceName(w.d, b, u"paper 1"), 0);
  EXPECT_EQ(DrawingSetPrintSpaceName(w.d, b, u""), 0);
  EXPECT_EQ(DrawingRenamePrintSpace(w.d, u"b", u"Plan"), 1);
  EXPECT_EQ(Name(w.d, b), u"Plan");
  EXPECT_EQ(DrawingSetPrintSpaceName(w.d, b, long_name.c_str()), 0);
  // A buffer too small for the whole name gets nothing.
  WCHAR small[4] = {u'?', u'?', u'?', u'?'};
  EXPECT_EQ(DrawingGetPrintSpaceName(w.d, b, small, 4), 0);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(DrawingGetPrintSpaceGraphic(w.d, 99), nullptr);
  EXPECT_EQ(DrawingGetPrintSpaceTable(w.d, 0), nullptr);
  EXPECT_EQ(DrawingGetPrintSpaceOrder(w.d, 99), 0u);
  EXPECT_EQ(TableCount(PrintSpaceGetHandle(w.d)), 2u);
}

TEST(PrintSpaces, BackgroundsFollowTheSpaceAndThePrintSpace) {
  Drawing w;
  uint32_t b = DrawingNewPrintSpace(w.d, u"B", nullptr, nullptr, 0);
  EXPECT_EQ(DrawingGetModelBackground(w.d), DB_BACKGROUND_DEFAULT);
  EXPECT_EQ(DrawingSetModelBackground(w.d, 0x202020), 1);
  EXPECT_EQ(DrawingSetPaperBackground(w.d, 1, 0x111111), 1);
  EXPECT_EQ(DrawingSetPaperBackground(w.d, b, 0x222222), 1);
  EXPECT_EQ(DrawingGetPaperBackground(w.d, 1), 0x111111u);
  EXPECT_EQ(DrawingGetPaperBackground(w.d, b), 0x222222u);
  DrawingSetSpaceMode(w.d, 0, 0, nullptr);
  EXPECT_EQ(DrawingGetCurrentBackground(w.d), 0x111111u);
  DrawingSetActivePaperSpace(w.d, b);
  EXPECT_EQ(DrawingGetCurrentBackground(w.d), 0x222222u);
  EXPECT_EQ(DrawingGetPaperBackground(w.d, 1), 0x111111u);
  DrawingSetSpaceMode(w.d, 1, 0, nullptr);
  EXPECT_EQ(DrawingGetCurrentBackground(w.d), 0x202020u);
  EXPECT_EQ(DrawingGetPaperBackground(w.d, 99), DB_BACKGROUND_DEFAULT);
}

}  // namespace
