// Line styles through the exported functions: records, special IDs, names, the style sets and
// copies.
#include "tables/styles_fixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace styles_test;

namespace {

std::u16string Name(HTABLE t, LONG id) {
  WCHAR buf[512];
  LineStyleGetName(t, id, buf, 512);
  return buf;
}

// Copies only as many items as GetPattern reports, at most DB_LS_MAX_ITEMS.
std::vector<double> Pattern(HTABLE t, LONG id) {
  double items[DB_LS_MAX_ITEMS];
  LONG n = LineStyleGetPattern(t, id, items);
  return std::vector<double>(items, items + n);
}

TEST(LineStyles, NewDrawingStartsWithTheFirstStyles) {
  StyleApp s("ls_first");
  ASSERT_NE(s.drawing, nullptr);
  // A new drawing has style 1 CONTINUOUS with no items, shape 1 "SHAPE:-- None --" and brush 1
  // "Solid", and its line style table is drawing table 3.
  EXPECT_EQ(Name(s.Lines(), 1), u"CONTINUOUS");
  EXPECT_EQ(LineStyleGetDLItems(s.Lines(), 1), 0);
  EXPECT_EQ(ShapeGetID(s.Shapes(), "SHAPE:-- None --"), 1u);
  WCHAR brush[64];
  BrushStyleGetName(s.Brushes(), 1, brush, 64);
  EXPECT_EQ(std::u16string(brush), u"Solid");
  EXPECT_EQ(LineStyleGetHandle(s.drawing), DrawingGetTableEx(s.drawing, 3));
}

TEST(LineStyles, CreateClampAndOverwrite) {
  StyleApp s("ls_create");
  HTABLE t = s.Lines();
  std::vector<double> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(i % 2 ? -0.5 : double(i));
  // 40 items are cut to 32, and the length is the sum of the absolute values kept. The even items
  // 0, 2, …, 30 add to 240 and the 16 gaps of -0.5 add 8, so the length is 248.
  LONG id = LineStyleNew(t, u"Long", 0, 1, 40, forty.data());
  ASSERT_GT(id, 1);
  EXPECT_EQ(LineStyleGetDLItems(t, id), 32);
  double sum = 0;
  for (int i = 0; i < 32; ++i) sum += std::fabs(forty[size_t(i)]);
  EXPECT_EQ(LineStyleGetPatternLength(t, id), sum);
  EXPECT_EQ(Pattern(t, id), std::vector<double>(forty.begin(), forty.begin() + 32));

  // A negative count reads no item (the items pointer is never touched).
  LONG empty = LineStyleNew(t, u"Empty", 7, 0, -5, nullptr);
  EXPECT_EQ(LineStyleGetDLItems(t, empty), 0);
  EXPECT_EQ(LineStyleGetFlags(t, empty), 7);

  // The same name, in another case, overwrites the style in place.
  const double two[] = {0.5, -0.25};
  // A name differing only in case returns the same ID and replaces the pattern, but the stored
  // spelling "Long" stays.
  EXPECT_EQ(LineStyleNew(t, u"LONG", 0, 1, 2, two), id);
  EXPECT_EQ(Pattern(t, id), std::vector<double>(two, two + 2));
  EXPECT_EQ(Name(t, id), u"Long");

  // Non-finite items are refused and nothing changes.
  const double bad[] = {1.0, NAN};
  // Both items are finite, yet their sum, 2e308, is past the largest double, and this call is
  // refused too.
  const double huge[] = {1e308, 1e308};
  EXPECT_EQ(LineStyleNew(t, u"Long", 0, 1, 2, bad), 0);
  EXPECT_EQ(LineStyleNew(t, u"Long", 0, 1, 2, huge), 0);
  EXPECT_EQ(Pattern(t, id), std::vector<double>(two, two + 2));
  // An empty or null name, or a null table, makes nothing and returns 0.
  EXPECT_EQ(LineStyleNew(t, u"", 0, 1, 2, two), 0);
  EXPECT_EQ(LineStyleNew(t, nullptr, 0, 1, 2, two), 0);
  EXPECT_EQ(LineStyleNew(nullptr, u"X", 0, 1, 2, two), 0);
  EXPECT_EQ(LineStyleDataSize(), 1824u);
}

TEST(LineStyles, SpecialIdsAndTheStyleOneFallback) {
  StyleApp s("ls_special");
  HTABLE t = s.Lines();
  const double items[] = {1.0, -0.5, 0.0, -0.5};
  // Style 1 gets flags 3 and items {1.0, -0.5, 0.0, -0.5}, length 2.0, so the fallbacks below can
  // be seen.
  LineStyleNew(t, u"CONTINUOUS", 3, 1, 4, items);  // style 1 gets a pattern
  struct Case {
    LONG id;
    const char16_t* name;
  } cases[] = {{0, u"UNDEFINED"}, {-1, u"INDETERMINATE"}, {-2, u"BYLAYER"}, {-3, u"BYBLOCK"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Name(t, c.id), c.name);
    // Each special name maps back to its ID, also ignoring case ("bylayer" gives -2); an unknown
    // name gives 0.
    EXPECT_EQ(LineStyleGetID(t, c.name), c.id);
    // Getters read style 1 for every ID <= 0.
    EXPECT_EQ(LineStyleGetPatternLength(t, c.id), 2.0) << c.id;
    EXPECT_EQ(LineStyleGetFlags(t, c.id), 3) << c.id;
  }
  EXPECT_EQ(LineStyleGetID(t, u"bylayer"), -2);
  EXPECT_EQ(LineStyleGetID(t, u"no such style"), 0);
  EXPECT_EQ(LineStyleGetDLItems(t, 999), 4);  // a free ID reads style 1 too
  EXPECT_EQ(Name(t, 999), u"CONTINUOUS");
  EXPECT_EQ(LineStyleNew(t, u"ByBlock", 0, 1, 0, nullptr), 0);  // a special name is no style name
  // -7 is no special ID but still reads style 1, which has no shapes.
  EXPECT_EQ(LineStyleGetNShapes(t, -7), 0);

  // A table without style 1 answers neutral values.
  HTABLE bare = TableNew("ls_bare", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
  double out[DB_LS_MAX_ITEMS] = {42};
  ShapeStruct shapes[DB_LS_MAX_ITEMS];
  EXPECT_EQ(LineStyleGetDLItems(bare, 5), 0);
  EXPECT_EQ(LineStyleGetPatternLength(bare, -2), 0.0);
  EXPECT_EQ(LineStyleGetFlags(bare, 1), 0);
  EXPECT_EQ(LineStyleGetAlignment(bare, 1), 0u);
  EXPECT_EQ(LineStyleGetPattern(bare, 1, out), 0);
  EXPECT_EQ(LineStyleGetShapePattern(bare, 1, shapes), 0);
  EXPECT_EQ(LineStyleGetWidth(bare, 1), 0.0);
  EXPECT_EQ(out[0], 42);
  TableDispose(&bare, TRUE);
}

TEST(LineStyles, RealIdsResolveAgainstTheContext) {
  // Positive IDs pass through. 0 and -3 take the context's last value, 7, and -1 gives 1. A
  // context holding -3 there gives 1, not another BYBLOCK. Without a context, 0 and -2 give 1.
  LineStyleContext block{nullptr, 3, 7};
  LineStyleContext none_block{nullptr, 3, -3};
  struct Case {
    LONG id;
    const LineStyleContext* context;
    LONG want;
  } cases[] = {{5, nullptr, 5},     {0, &block, 7},       {-3, &block, 7},     {-1, &block, 1},
               {-3, &none_block, 1}, {0, nullptr, 1},    {-2, nullptr, 1},    {12, &block, 12}};
  for (const Case& c : cases) EXPECT_EQ(LineStyleGetRealID(c.id, c.context), c.want) << c.id;
}

TEST(LineStyles, UniqueNames) {
  StyleApp s("ls_unique");
  HTABLE t = s.Lines();
  LineStyleNew(t, u"Dash1", 0, 1, 0, nullptr);
  WCHAR out[DB_LS_NAME_SIZE] = u"untouched";
  // Dash1 exists, so the suffix becomes 2; the caller's case of the base is kept in the output.
  ASSERT_EQ(LineStyleGetUniqueName(t, u"Dash", out), 1);
  EXPECT_EQ(std::u16string(out), u"Dash2");
  ASSERT_EQ(LineStyleGetUniqueName(t, u"dash", out), 1);  // names compare ignoring case
  EXPECT_EQ(std::u16string(out), u"dash2");

  // 258 characters and a digit fit the 260-character buffer with its terminator; 259 do not.
  std::u16string fits(258, u'x'), too_long(259, u'x');
  ASSERT_EQ(LineStyleGetUniqueName(t, fits.c_str(), out), 1);
  EXPECT_EQ(std::u16string(out), fits + u"1");
  std::u16string before(out);
  // On failure out keeps what the previous call wrote.
  EXPECT_EQ(LineStyleGetUniqueName(t, too_long.c_str(), out), 0);
  EXPECT_EQ(std::u16string(out), before);
}

TEST(LineStyles, CheckFindsAnotherStyleWithTheSameDefinition) {
  StyleApp s("ls_check");
  HTABLE t = s.Lines();
  const double a[] = {0.5, -0.25};
  // b differs from a by 1e-7, and four differs only in alignment. Neither matches, so both items
  // and alignment are compared exactly.
  const double b[] = {0.5, -0.2500001};
  LONG one = LineStyleNew(t, u"One", 0, 1, 2, a);
  LONG two = LineStyleNew(t, u"Two", 0, 1, 2, a);
  LONG three = LineStyleNew(t, u"Three", 0, 1, 2, b);
  LONG four = LineStyleNew(t, u"Four", 0, 0, 2, a);  // another alignment
  EXPECT_EQ(LineStyleCheck(t, one, nullptr), two);
  EXPECT_EQ(LineStyleCheck(t, two, nullptr), one);
  EXPECT_EQ(LineStyleCheck(t, three, nullptr), 0);
  EXPECT_EQ(LineStyleCheck(t, four, nullptr), 0);
  LineStyleStruct* copy = LineStyleDataCopy(static_cast<const LineStyleStruct*>(TableEntryGetData(t, DWORD(three), nullptr)));
  ASSERT_NE(copy, nullptr);
  // With ID 0 and a record, Check looks for a style equal to the record. Given ID three, that
  // style itself is skipped and nothing else matches.
  EXPECT_EQ(LineStyleCheck(t, 0, copy), three);
  EXPECT_EQ(LineStyleCheck(t, three, copy), 0);
  DBAPIDisposeEx(copy);
}

TEST(LineStyles, DisposeKeepsStyleOneWhileOthersRemain) {
  StyleApp s("ls_dispose");
  HTABLE t = s.Lines();
  LONG dash = LineStyleNew(t, u"Dash", 0, 1, 0, nullptr);
  // Style 1 cannot go while other styles remain; special and unknown IDs also return 0.
  EXPECT_EQ(LineStyleDispose(t, 1), 0);
  EXPECT_EQ(LineStyleDispose(t, -2), 0);
  EXPECT_EQ(LineStyleDispose(t, 77), 0);
  EXPECT_EQ(LineStyleDispose(t, dash), 1);
  EXPECT_EQ(LineStyleGetID(t, u"Dash"), 0);
  // A new drawing also has the construction layer's style.
  EXPECT_EQ(LineStyleDispose(t, LineStyleGetID(t, u"$CONSTRUCTION")), 1);
  EXPECT_EQ(LineStyleDispose(t, 1), 1);  // the last style may go
  EXPECT_EQ(TableCount(t), 0u);
}

TEST(LineStyles, StandardAuxiliaryAndInvisibleSets) {
  StyleApp s("ls_sets");
  HTABLE t = s.Lines();
  // CONTINUOUS and the construction layer's "$CONSTRUCTION", then the standard set.
  EXPECT_EQ(LineStyleAppendACADStyles(t), 31);
  EXPECT_EQ(TableCount(t), 33u);
  LONG sparse = LineStyleGetID(t, u"$Sparce Dot");
  EXPECT_EQ(Pattern(t, sparse), (std::vector<double>{0.0, 2.0}));
  LONG triple = LineStyleGetID(t, u"$ISO Double Dash Triple Dot");
  EXPECT_EQ(LineStyleGetDLItems(t, triple), 10);
  EXPECT_EQ(LineStyleGetPatternLength(t, triple), 39.0);
  EXPECT_EQ(LineStyleGetAlignment(t, triple), 1u);
  EXPECT_NE(LineStyleGetID(t, u"$Meduim Dash Short Dash Short Dash"), 0);
  // Appending again overwrites the 31 by name, so the count stays 33; deleting them leaves the
  // first 2.
  EXPECT_EQ(LineStyleAppendACADStyles(t), 31);  // again: overwritten in place
  EXPECT_EQ(TableCount(t), 33u);
  EXPECT_EQ(LineStyleDeleteACADStyles(t), 31);
  EXPECT_EQ(TableCount(t), 2u);

  // The auxiliary set brings the table from 2 styles to 4. A second call still returns 1 and adds
  // nothing.
  ASSERT_EQ(dblsCreateAuxiliaryStyles(s.drawing), 1);
  LONG construction = LineStyleGetID(t, u"$CONSTRUCTION");
  EXPECT_EQ(Pattern(t, construction), (std::vector<double>{0.2, -0.05, 0.0, -0.05}));
  // "$CONSTRUCTION" came with the drawing's construction layer and is kept as it is.
  EXPECT_EQ(LineStyleGetAlignment(t, LineStyleGetID(t, u"$AUXILIARY")), 0u);
  EXPECT_EQ(Pattern(t, LineStyleGetID(t, u"$SNAPEXT")), (std::vector<double>{0.02, -0.02}));
  EXPECT_EQ(dblsCreateAuxiliaryStyles(s.drawing), 1);
  EXPECT_EQ(TableCount(t), 4u);

  int created = -1;
  // created is 1 when the call made the style and 0 when the remembered ID still holds it. The
  // pattern is two gaps of -100.
  LONG invisible = LineStyleInvisible(t, &created);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Pattern(t, invisible), (std::vector<double>{-100.0, -100.0}));
  EXPECT_EQ(LineStyleInvisible(t, &created), invisible);
  EXPECT_EQ(created, 0);
  // The remembered ID is checked: a disposed invisible style is made again.
  LineStyleDispose(t, invisible);
  LineStyleNew(t, u"Other", 0, 1, 0, nullptr);  // takes the freed slot
  // The freed slot now holds "Other", so the remembered ID no longer names the invisible style,
  // and a new one is made.
  LONG again = LineStyleInvisible(t, &created);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(Name(t, again), u"$INVISIBLE");
}

TEST(LineStyles, CopiesWithinATable) {
  StyleApp s("ls_copy");
  HTABLE t = s.Lines();
  const double a[] = {0.75, -0.25};
  LONG src = LineStyleNew(t, u"Src", 0, 1, 2, a);
  LONG other = LineStyleNew(t, u"Other", 0, 0, 0, nullptr);

  // A named copy has its source's definition, so Check finds src.
  LONG copy = LineStyleCopy(t, src, 0, u"Copy");
  ASSERT_GT(copy, 0);
  EXPECT_EQ(Name(t, copy), u"Copy");
  EXPECT_EQ(LineStyleCheck(t, copy, nullptr), src);

  // Without a name the copy gets a unique name built from the source's name, "Src1".
  LONG unnamed = LineStyleCopy(t, src, 0, nullptr);
  EXPECT_EQ(Name(t, unnamed), u"Src1");

  // Onto an existing target, renamed.
  EXPECT_EQ(LineStyleCopy(t, src, other, u"Renamed"), other);
  EXPECT_EQ(Name(t, other), u"Renamed");
  EXPECT_EQ(Pattern(t, other), (std::vector<double>{0.75, -0.25}));

  // A name that another style holds, or a missing source or target: nothing changes.
  DWORD count = TableCount(t);
  // "copy" is already held by Copy, matched ignoring case, and 99 names no style as source or
  // target. Each call returns 0, and the count and names stay the same.
  EXPECT_EQ(LineStyleCopy(t, src, 0, u"copy"), 0);
  EXPECT_EQ(LineStyleCopy(t, 99, 0, u"New"), 0);
  EXPECT_EQ(LineStyleCopy(t, src, 99, u"New"), 0);
  EXPECT_EQ(TableCount(t), count);
  EXPECT_EQ(LineStyleGetID(t, u"New"), 0);
}

}  // namespace
