// Brush styles in the profile: record texts, exact round trips, merging of pattern-line
// records, and damaged records.
#include "tables/styles_fixture.h"

#include <cmath>
#include <map>

using namespace styles_test;

namespace {

// Every test saves and reads its brush records under this one section.
constexpr const char* kSection = "BrushStyle_Table";

// A drawing's brush styles by name, each with its deep copy's bytes, for exact comparison.
std::map<std::u16string, DWORD> Names(HTABLE t) {
  // The walk goes from the first entry to the last, and a later style with the same name
  // overwrites an earlier one in the map. Names are read into a buffer of 512 WCHARs.
  std::map<std::u16string, DWORD> out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
    WCHAR name[512];
    BrushStyleGetName(t, id, name, 512);
    out[name] = id;
  }
  return out;
}

// True when style `b` of `tb` has exactly the definition of style `a` of `ta`.
bool SameStyle(HTABLE ta, DWORD a, HTABLE tb, DWORD b) {
  // A scratch table holds deep copies of both definitions as "a" and "b", so the comparison never
  // touches ta or tb. The styles count as the same when the check on "a" answers the ID of "b".
  HTABLE probe = TableNew("brush_probe", 0x104, DB_TABLE_NAMED, 1, 3, FALSE);
  DWORD pa = BrushStyleNew(probe, u"a", 0), pb = BrushStyleNew(probe, u"b", 0);
  BrushStyleStruct* ca = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(ta, a, nullptr)));
  BrushStyleStruct* cb = BrushStyleDataCopy(static_cast<const BrushStyleStruct*>(TableEntryGetData(tb, b, nullptr)));
  BrushStyleSwitchData(probe, pa, ca);
  BrushStyleSwitchData(probe, pb, cb);
  bool same = BrushStyleCheck(probe, pa, nullptr) == pb;
  BrushStyleDataDisposeEx(ca, 1);
  BrushStyleDataDisposeEx(cb, 1);
  BrushStyleTableClear(probe, 1);
  TableDispose(&probe, FALSE);
  return same;
}

// Every line must be accepted. An ASSERT_EQ inside this void helper ends only the helper on
// failure, and the calling test goes on.
void AddLines(HTABLE t, DWORD id, std::vector<BrushPatternStruct*> lines) {
  // Head insertion: add the last line first so that the list reads in the given order.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) ASSERT_EQ(BrushStyleAddPattern(t, id, *it), 1);
}

TEST(BrushProfile, RecordTexts) {
  StyleApp s("bp_texts");
  HTABLE t = s.Brushes();
  const double d1[] = {1.0, -0.5};
  const double d2[] = {0.25, -0.125, 0.5};
  DWORD lines = BrushStyleNew(t, u"Grid", DB_BRUSH_LINES);
  // M_PI / 4 is saved as 45. A line's record lists the angle, the next four numbers, the dash
  // count and then the dashes, in the order of BrushPatternNew's arguments.
  AddLines(t, lines, {BrushPatternNew(M_PI / 4, 0, 0, -0.1, 0.1, 2, d1), BrushPatternNew(0.0, 1, 2, 3, 4, 3, d2)});
  DWORD hatch = BrushStyleNew(t, u"Diagonal", DB_BRUSH_HATCH);
  BrushStyleSetBitmap(t, hatch, DB_BRUSH_HATCH, nullptr, 0, 112);
  DWORD bits = BrushStyleNew(t, u"Bits", DB_BRUSH_BITMAP);
  const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
  BrushStyleSetBitmap(t, bits, DB_BRUSH_BITMAP, bytes, 3, 0);
  DWORD tbits = BrushStyleNew(t, u"TBits", DB_BRUSH_BITMAP_T);
  BrushStyleSetBitmap(t, tbits, DB_BRUSH_BITMAP_T, bytes, 2, 0);
  DWORD odd = BrushStyleNew(t, u"Odd", DB_BRUSH_HATCH);
  BrushStyleSetBitmap(t, odd, DB_BRUSH_HATCH, nullptr, 0, 99);  // no profile index
  BrushStyleNew(t, u"$System", DB_BRUSH_HATCH);
  HPROFILE p = s.OpenProfile();
  // Odd and $System give no record. The 5 saved records are Grid's two lines, Diagonal, Bits and
  // TBits.
  EXPECT_EQ(BrushStyleSaveToINI(t, p, kSection, 0, 0, 0), 5);
  Records r = ReadSection(p, kSection);
  // Bitmap bytes are written as upper-case hex, and TBits writes only the 2 bytes it was given.
  Records want = {{"Grid", "T,H,45,0,0,-0.1,0.1,2,1,-0.5"},
                  {"Grid", "T,H,0,1,2,3,4,3,0.25,-0.125,0.5"},
                  {"Diagonal", "W,H,0"},
                  {"Bits", "W,B,00AB7F"},
                  {"TBits", "T,B,00AB"}};
  EXPECT_EQ(r, want);
  dbDisposePrivateProfile(&p);
}

TEST(BrushProfile, EveryKindRoundTripsIntoAFreshApplication) {
  std::string name = "bp_round";
  StyleApp s(name);
  HTABLE t = s.Brushes();
  const double d1[] = {-0.3, 1.0, 0.0, -0.2};
  const double d2[] = {2.0, -1.0 / 3.0};
  DWORD lines = BrushStyleNew(t, u"Lines", DB_BRUSH_LINES);
  AddLines(t, lines, {BrushPatternNew(1.0, 0.1, 0.2, 0.3, 0.4, 4, d1), BrushPatternNew(-2.5, 1e-9, 7, 0, 0.5, 2, d2),
                      BrushPatternNew(0, 0, 0, 0, 1, 0, nullptr)});
  // Each of the seven hatch values gets its own style, Hatch0 to Hatch6, so all seven must survive
  // the round trip.
  for (int index = 0; index < 7; ++index) {
    const DB_UINT_PTR values[] = {112, 3, 4, 5, 2, 0, 1};
    std::u16string n = u"Hatch" + std::u16string(1, char16_t(u'0' + index));
    DWORD id = BrushStyleNew(t, n.c_str(), DB_BRUSH_HATCH);
    BrushStyleSetBitmap(t, id, DB_BRUSH_HATCH, nullptr, 0, values[index]);
  }
  std::vector<unsigned char> big(300);
  // 300 bytes, more than 256, filled with i·7 modulo 256, so a cut or shifted block would not
  // compare equal.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
  BrushStyleSetBitmap(t, BrushStyleNew(t, u"Big", 0), DB_BRUSH_BITMAP, big.data(), DWORD(big.size()), 0);
  BrushStyleSetBitmap(t, BrushStyleNew(t, u"Second", 1), DB_BRUSH_BITMAP_T, big.data(), 5, 0);
  BrushStyleNew(t, u"NoBits", DB_BRUSH_BITMAP);
  HPROFILE p = s.OpenProfile();
  // 3 line records, 7 hatches, and one record each for Big, Second and NoBits.
  ASSERT_EQ(BrushStyleSaveToINI(t, p, kSection, 0, 0, 0), 3 + 7 + 3);
  dbDisposePrivateProfile(&p);

  // The fresh application uses the same name, so it loads the records just saved. Every name
  // except Solid must come back with an identical definition.
  StyleApp fresh(name, false);
  ASSERT_NE(fresh.drawing, nullptr);
  auto before = Names(t), after = Names(fresh.Brushes());
  EXPECT_EQ(before.size(), after.size());
  for (const auto& [n, id] : before) {
    if (n == u"Solid") continue;
    ASSERT_TRUE(after.count(n)) << U8(n);
    EXPECT_TRUE(SameStyle(t, id, fresh.Brushes(), after[n])) << U8(n);
  }
  // The lines come back in file order.
  DB_UINT_PTR cursor = 0;
  // The first line read back has angle 1.0, the first line given to AddLines.
  EXPECT_EQ(BrushStyleGetFirstPattern(fresh.Brushes(), after[u"Lines"], &cursor)->angle, 1.0);

  // A second save of one style by ID replaces its records, also for pattern lines.
  p = s.OpenProfile();
  // Both saves of Lines alone write its 3 line records. The section stays at the 13 records of the
  // full save, so a style's old records are replaced, not appended.
  EXPECT_EQ(BrushStyleSaveToINI(t, p, kSection, lines, 0, 0), 3);
  EXPECT_EQ(BrushStyleSaveToINI(t, p, kSection, lines, 0, 1), 3);
  EXPECT_EQ(ReadSection(p, kSection).size(), 13u);
  dbDisposePrivateProfile(&p);
}

TEST(BrushProfile, DamagedRecordsAreSkipped) {
  StyleApp s("bp_bad");
  HPROFILE p = s.OpenProfile();
  std::string forty = "T,H,0,0,0,0,1,40";
  // The count 40 is followed by 40 dashes alternating 1 and -1.
  for (int i = 0; i < 40; ++i) forty += i % 2 ? ",-1" : ",1";
  WriteSection(p, kSection,
               {
                   {"Solid", "W,H,1"},               // never overwritten
                   {"SOLID", "W,H,2"},               // the table's case rule
                   {"none", "W,H,2"},
                   {"HatchNeg", "W,H,-1"},
                   {"HatchBig", "W,H,7"},
                   {"HatchJunk", "W,H,2x"},
                   {"OddHex", "W,B,ABC"},
                   {"BadHex", "T,B,ABZZ"},
                   {"Comma", "W,B,AB,CD"},
                   {"LowerHex", "W,B,abcd"},
                   {"Short", "T,H,0,0,0"},           // three fields
                   {"FewDashes", "T,H,0,0,0,0,1,3,1,-1"},
                   {"NegCount", "T,H,0,0,0,0,1,-2"},
                   {"Infinite", "T,H,0,inf,0,0,1,0"},
                   {"Kind", "X,Y,1"},
                   {"NoCommas", "W"},
                   {"Mixed", "W,H,1"},
                   {"Mixed", "T,H,0,0,0,0,1,1,1"},  // a line for a style that takes none
                   {"Good", "T,H,90,0,0,0,1,2,1,-1"},
                   {"good", "T,H,0,0,0,1,0,2,1,-1"},  // the same name: the same style
                   {"Forty", forty},
                   {"Skipped", "T,H,0,0"},
                   {"Skipped", "T,H,0,0,0,0,1,0"},  // follows a skipped line of its style
               });
  // The result is 23, the number of records in the section, even though many of them register
  // nothing.
  ASSERT_EQ(BrushStyleTableLoadSectionFromINI(s.Brushes(), p, kSection), 23);
  HTABLE t = s.Brushes();
  // Style 1 is Solid; neither "W,H,1" nor "SOLID" changed its flags or its bitmap value.
  EXPECT_EQ(BrushStyleGetFlags(t, 1), 0);  // "Solid" kept as made
  EXPECT_EQ(BrushStyleGetBitmap(t, 1, nullptr), 0);
  auto names = Names(t);
  for (const char16_t* gone : {u"HatchNeg", u"HatchBig", u"HatchJunk", u"OddHex", u"BadHex", u"Comma", u"Short",
                               u"FewDashes", u"NegCount", u"Infinite", u"Kind", u"NoCommas", u"Skipped", u"none"})
    EXPECT_EQ(names.count(gone), 0u) << U8(gone);
  void* block = nullptr;
  // Lower-case hex "abcd" is accepted as 2 bytes, the first of which is 0xAB.
  EXPECT_EQ(BrushStyleGetBitmap(t, names[u"LowerHex"], &block), 2);
  EXPECT_EQ(static_cast<unsigned char*>(block)[0], 0xAB);
  // Mixed stays a hatch style; the later line record adds nothing to it.
  EXPECT_EQ(BrushStyleGetFlags(t, names[u"Mixed"]), DB_BRUSH_HATCH);
  EXPECT_EQ(BrushStyleGetBitmap(t, names[u"Mixed"], nullptr), 3);
  DWORD good = names[u"Good"];
  DB_UINT_PTR cursor = 0;
  // Good and good name one style, so it holds two lines. The first one read back is Good's, saved
  // as 90 and stored as π/2.
  BrushPatternStruct* first = BrushStyleGetFirstPattern(t, good, &cursor);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->angle, M_PI / 2, 1e-15);
  ASSERT_NE(BrushStyleGetNextPattern(t, good, &cursor), nullptr);
  EXPECT_EQ(BrushStyleGetNextPattern(t, good, &cursor), nullptr);
  // Forty's record lists 40 dashes, yet its line reads back with a count of 32.
  EXPECT_EQ(BrushStyleGetFirstPattern(t, names[u"Forty"], nullptr)->count, 32);
  // A section that does not exist gives -1, not 0.
  EXPECT_EQ(BrushStyleTableLoadSectionFromINI(t, p, "Nowhere"), -1);
  dbDisposePrivateProfile(&p);
}

}  // namespace
