// Brush styles through the exported functions: records, pattern lines and their
// normalisation, bitmaps, hatches, comparison and gradients.
#include "tables/styles_fixture.h"

#include <cmath>

using namespace styles_test;

namespace {

// Copies exactly count values from the dash array, so a whole normalised pattern can be compared
// with one EXPECT_EQ.
std::vector<double> Dashes(const BrushPatternStruct* p) { return std::vector<double>(p->dashes, p->dashes + p->count); }

// Each case is made with angle 0 and origin (1, 2). A leading gap moves to the end, merging with a
// trailing gap if there is one, and the origin moves forward by its length: {-0.5, 1.0, -0.25}
// becomes {1.0, -0.75} with originX 1.5. A zero-length dot gets 0.002 taken from a neighbouring
// item.
TEST(BrushPatterns, NormalisedWhenMade) {
  struct Case {
    const char* what;
    std::vector<double> in;
    std::vector<double> out;
    double moved;  // how far the origin moved along the line
  } cases[] = {
      {"leading gap merged with the trailing gap", {-0.5, 1.0, -0.25}, {1.0, -0.75}, 0.5},
      {"leading gap appended", {-0.5, 1.0}, {1.0, -0.5}, 0.5},
      {"a lone gap", {-2.0}, {-2.0}, 2.0},
      {"a dot takes from the gap after it", {1.0, 0.0, -1.0}, {1.0, 0.002, -0.998}, 0},
      {"dot before a dash", {0.0, 1.0, -1.0}, {0.002, 0.998, -1.0}, 0},
      {"last dot wraps to the first", {1.0, -1.0, 0.0}, {0.998, -1.0, 0.002}, 0},
      {"a dash never turns into a gap", {0.0, 0.001, -999.0}, {0.999001, 0.0, -999.0}, 0},
      {"only dots stay dots", {0.0, 0.0}, {0.0, 0.0}, 0},
      {"empty", {}, {}, 0},
  };
  for (const Case& c : cases) {
    BrushPatternStruct* p = BrushPatternNew(0.0, 1.0, 2.0, 0.0, 1.0, LONG(c.in.size()), c.in.data());
    ASSERT_NE(p, nullptr) << c.what;
    std::vector<double> got = Dashes(p);
    ASSERT_EQ(got.size(), c.out.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 1e-12) << c.what << " " << i;
    // With angle 0 the whole shift is along x, so originX is 1.0 plus the moved length and originY
    // stays 2.0.
    EXPECT_NEAR(p->originX, 1.0 + c.moved, 1e-12) << c.what;
    EXPECT_EQ(p->originY, 2.0) << c.what;
    EXPECT_EQ(p->next, nullptr);
    DBAPIDisposeEx(p);
  }
  // The origin moves along the line's direction; the count is clamped to 0..32.
  const double d[] = {-1.0, 2.0};
  // At angle π/2 the 1.0 shift from the leading gap lands on y. originX is only near 0 because
  // cos(π/2) is not exactly 0 in doubles.
  BrushPatternStruct* p = BrushPatternNew(M_PI / 2, 0, 0, 0, 0, 2, d);
  EXPECT_NEAR(p->originY, 1.0, 1e-12);
  EXPECT_NEAR(p->originX, 0.0, 1e-12);
  DBAPIDisposeEx(p);
  std::vector<double> forty(40, 1.0);
  p = BrushPatternNew(0, 0, 0, 0, 0, 40, forty.data());
  EXPECT_EQ(p->count, 32);
  DBAPIDisposeEx(p);
  // A negative count with no dash array still makes a pattern, with count 0; that pattern is
  // reused below.
  p = BrushPatternNew(0, 0, 0, 0, 0, -4, nullptr);
  EXPECT_EQ(p->count, 0);
  const double bad[] = {1.0, INFINITY};
  // A non-finite dash or a NaN angle makes no pattern at all.
  EXPECT_EQ(BrushPatternNew(0, 0, 0, 0, 0, 2, bad), nullptr);
  EXPECT_EQ(BrushPatternNew(NAN, 0, 0, 0, 0, 0, nullptr), nullptr);
  // SetData makes the fields the same way and keeps the link.
  BrushPatternStruct* next = BrushPatternNew(0, 0, 0, 0, 0, 0, nullptr);
  p->next = next;
  const double e[] = {-0.5, 1.0, -0.25};
  // These are the first case's arguments, so the dashes come out {1.0, -0.75} and the origin x is
  // 1 + 0.5 = 1.5.
  ASSERT_EQ(BrushPatternSetData(p, 0, 1, 2, 0, 1, 3, e), 1);
  EXPECT_EQ(Dashes(p), (std::vector<double>{1.0, -0.75}));
  EXPECT_EQ(p->next, next);
  double angle = -1, ox = -1;
  LONG count = -1;
  double got[32];
  ASSERT_EQ(BrushPatternGetData(p, &angle, &ox, nullptr, nullptr, nullptr, &count, got), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ox, 1.5);
  // A NaN origin x is refused with 0, and the dashes set before stay as they were.
  EXPECT_EQ(BrushPatternSetData(p, 0, NAN, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(Dashes(p), (std::vector<double>{1.0, -0.75}));
  DBAPIDisposeEx(next);
  DBAPIDisposeEx(p);
}

TEST(BrushStyles, RecordsNamesAndKinds) {
  StyleApp s("brush_records");
  HTABLE t = s.Brushes();
  // Names match ignoring case. GetName returns the stored spelling "None" and its length 4.
  EXPECT_EQ(BrushStyleGetID(t, u"none"), 0u);
  EXPECT_EQ(BrushStyleGetID(t, u"SOLID"), 1u);
  WCHAR name[32];
  EXPECT_EQ(BrushStyleGetName(t, 0, name, 32), 4);
  EXPECT_EQ(std::u16string(name), u"None");
  // Neither an existing name such as "NONE" nor an empty name makes a new style; both return 0.
  EXPECT_EQ(BrushStyleNew(t, u"NONE", 2), 0u);
  EXPECT_EQ(BrushStyleNew(t, u"", 2), 0u);

  DWORD hatch = BrushStyleNew(t, u"Cross", DB_BRUSH_HATCH);
  // For a hatch, SetBitmap takes no bytes; the last argument, 5, is what GetBitmap returns
  // afterwards.
  ASSERT_EQ(BrushStyleSetBitmap(t, hatch, DB_BRUSH_HATCH, nullptr, 0, 5), 1);
  void* block = reinterpret_cast<void*>(1);
  EXPECT_EQ(BrushStyleGetBitmap(t, hatch, &block), 5);
  EXPECT_EQ(BrushStyleGetFlags(t, hatch), DB_BRUSH_HATCH);

  DWORD bits = BrushStyleNew(t, u"Bits", DB_BRUSH_BITMAP);
  const unsigned char bytes[] = {1, 2, 3};
  // DB_BRUSH_BITMAP_T replaces the flags given at creation; GetBitmap returns size 3 and a block
  // with the same bytes.
  ASSERT_EQ(BrushStyleSetBitmap(t, bits, DB_BRUSH_BITMAP_T, bytes, 3, 0), 1);
  EXPECT_EQ(BrushStyleGetFlags(t, bits), DB_BRUSH_BITMAP_T);
  EXPECT_EQ(BrushStyleGetBitmap(t, bits, &block), 3);
  EXPECT_EQ(std::memcmp(block, bytes, 3), 0);
  void* own = DBAPINewEx(8);
  // SetBitmapData keeps the caller's DBAPINewEx block: GetBitmap returns that very pointer, with a
  // size checked only as at least the 8 requested.
  ASSERT_EQ(BrushStyleSetBitmapData(t, bits, own), 1);
  EXPECT_GE(BrushStyleGetBitmap(t, bits, &block), 8);
  EXPECT_EQ(block, own);
  EXPECT_EQ(BrushStyleSetBitmap(t, bits, 7, bytes, 3, 0), 0);
  // An unknown ID returns 0 and writes null over the non-null value block held.
  EXPECT_EQ(BrushStyleGetBitmap(t, 999, &block), 0);
  EXPECT_EQ(block, nullptr);

  // Pattern lines: only a kind-3 style takes them; added at the head, walked in list order.
  EXPECT_EQ(BrushStyleAddPattern(t, hatch, nullptr), 0);
  BrushPatternStruct* a = BrushPatternNew(0, 0, 0, 0, 1, 0, nullptr);
  EXPECT_EQ(BrushStyleAddPattern(t, hatch, a), 0);
  DWORD lines = BrushStyleNew(t, u"Lines", DB_BRUSH_LINES);
  BrushPatternStruct* b = BrushPatternNew(1, 0, 0, 0, 1, 0, nullptr);
  // Each add puts the line at the head, so after a then b the walk gives b, a, null. GetBitmap
  // with no output returns the head pointer.
  ASSERT_EQ(BrushStyleAddPattern(t, lines, a), 1);
  ASSERT_EQ(BrushStyleAddPattern(t, lines, b), 1);
  DB_UINT_PTR cursor = 0;
  EXPECT_EQ(BrushStyleGetFirstPattern(t, lines, &cursor), b);
  EXPECT_EQ(BrushStyleGetNextPattern(t, lines, &cursor), a);
  EXPECT_EQ(BrushStyleGetNextPattern(t, lines, &cursor), nullptr);
  EXPECT_EQ(BrushStyleGetBitmap(t, lines, nullptr), DB_INT_PTR(b));
  // A stale cursor ends the walk instead of reading a released line.
  cursor = 0;
  // The cursor now follows b; deleting a, the line after it, ends the walk, and a second delete of
  // a finds nothing.
  BrushStyleGetFirstPattern(t, lines, &cursor);
  ASSERT_EQ(BrushStyleDeletePattern(t, lines, a), 1);
  EXPECT_EQ(BrushStyleGetNextPattern(t, lines, &cursor), nullptr);
  EXPECT_EQ(BrushStyleDeletePattern(t, lines, a), 0);

  // Overwriting by name releases the data and keeps the ID.
  EXPECT_EQ(BrushStyleNew(t, u"lines", DB_BRUSH_HATCH), lines);
  EXPECT_EQ(BrushStyleGetFlags(t, lines), DB_BRUSH_HATCH);
  EXPECT_EQ(BrushStyleGetBitmap(t, lines, nullptr), 0);
  EXPECT_EQ(BrushStyleDispose(t, lines), 1);
  EXPECT_EQ(BrushStyleDispose(t, lines), 0);
  EXPECT_EQ(BrushStyleTableClear(t, 1), 3);  // Solid, Cross, Bits
  EXPECT_EQ(TableCount(t), 0u);
}

TEST(BrushStyles, DeepCopiesSwitchAndCheck) {
  StyleApp s("brush_copies");
  HTABLE t = s.Brushes();
  const double d[] = {1.0, -0.5};
  DWORD a = BrushStyleNew(t, u"A", DB_BRUSH_LINES);
  BrushStyleAddPattern(t, a, BrushPatternNew(0.25, 0, 0, 0, 1, 2, d));
  BrushStyleAddPattern(t, a, BrushPatternNew(0.75, 0, 0, 1, 0, 2, d));
  // The copy takes A's record with its lines. SwitchData exchanges the records of B and the copy.
  BrushStyleStruct* copy = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(t, a, nullptr)));
  ASSERT_NE(copy, nullptr);
  DWORD b = BrushStyleNew(t, u"B", 0);
  ASSERT_EQ(BrushStyleSwitchData(t, b, copy), 1);
  EXPECT_EQ(BrushStyleGetFlags(t, b), DB_BRUSH_LINES);
  // Check returns another entry with the same definition, so A and B each find the other.
  EXPECT_EQ(BrushStyleCheck(t, a, nullptr), b);
  EXPECT_EQ(BrushStyleCheck(t, b, nullptr), a);
  // The copy is deep: changing B's line leaves A's alone.
  DB_UINT_PTR cursor = 0;
  BrushPatternStruct* line = BrushStyleGetFirstPattern(t, b, &cursor);
  EXPECT_NE(line, BrushStyleGetFirstPattern(t, a, nullptr));
  // Changing one dash in B's first line leaves A without a match, which shows B's lines are
  // separate objects.
  line->dashes[0] = 2.0;
  EXPECT_EQ(BrushStyleCheck(t, a, nullptr), 0u);
  BrushStyleDataDisposeEx(copy, 1);  // holds B's former (empty) data

  DWORD h1 = BrushStyleNew(t, u"H1", DB_BRUSH_HATCH), h2 = BrushStyleNew(t, u"H2", DB_BRUSH_HATCH);
  BrushStyleSetBitmap(t, h1, DB_BRUSH_HATCH, nullptr, 0, 3);
  BrushStyleSetBitmap(t, h2, DB_BRUSH_HATCH, nullptr, 0, 4);
  // Hatches compare by their stored value: 3 against 4 gives no match; once H2 also holds 3, H1
  // finds H2.
  EXPECT_EQ(BrushStyleCheck(t, h1, nullptr), 0u);
  BrushStyleSetBitmap(t, h2, DB_BRUSH_HATCH, nullptr, 0, 3);
  EXPECT_EQ(BrushStyleCheck(t, h1, nullptr), h2);
  BrushStyleDataDispose(t, h2);
  EXPECT_EQ(BrushStyleGetBitmap(t, h2, nullptr), 0);
}

// The box runs from (0, 0) to (4, 2). At π/4 the axis passes through the centre (2, 1), and the
// box reaches 2·cos45° + 1·sin45° = 3/√2 along it, which is 1.5 on each of x and y: start (0.5,
// -0.5), end (3.5, 2.5). With centre mode 1 and centre (1, 1) the axis matches the first case.
// Each update sets focusScale from 3 back to 1.
TEST(BrushStyles, GradientAxis) {
  const double box[] = {0, 0, 4, 2};
  struct Case {
    WORD fit, centre;
    double angle, cx, cy;
    double start[2], end[2];
  } cases[] = {
      {0, 0, 0.0, 0, 0, {0, 1}, {4, 1}},
      {0, 0, M_PI / 2, 0, 0, {2, 0}, {2, 2}},
      {0, 1, 0.0, 1, 1, {0, 1}, {4, 1}},
      {0, 0, M_PI / 4, 0, 0, {0.5, -0.5}, {3.5, 2.5}},
  };
  for (const Case& c : cases) {
    BrushGradientData g{};
    g.fitMode = c.fit;
    g.centerPointMode = c.centre;
    g.angle = c.angle;
    g.center[0] = c.cx;
    g.center[1] = c.cy;
    g.focusScale = 3.0f;
    ASSERT_EQ(BrushStyleGradientBrushDataUpdate(&g, box), 1);
    EXPECT_NEAR(g.start[0], c.start[0], 1e-12);
    EXPECT_NEAR(g.start[1], c.start[1], 1e-12);
    EXPECT_NEAR(g.end[0], c.end[0], 1e-12);
    EXPECT_NEAR(g.end[1], c.end[1], 1e-12);
    EXPECT_EQ(g.focusScale, 1.0f);
  }
  // With fitMode 1 the update returns 1 but leaves the start point as it was set.
  BrushGradientData kept{};
  kept.fitMode = 1;
  kept.start[0] = 7;
  EXPECT_EQ(BrushStyleGradientBrushDataUpdate(&kept, box), 1);
  EXPECT_EQ(kept.start[0], 7);
  // The zero-height box {1, 0, 0, 0} is refused with 0, as is a null gradient.
  const double empty[] = {1, 0, 0, 0};
  EXPECT_EQ(BrushStyleGradientBrushDataUpdate(&kept, empty), 0);
  EXPECT_EQ(BrushStyleGradientBrushDataUpdate(nullptr, box), 0);
}

}  // namespace
