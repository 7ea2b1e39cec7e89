// The named-colour table: palette names, special values, user colours and the profile section.
#include "layers/layers_fixture.h"

#include "tables/styles_fixture.h"

using namespace layers_test;

namespace {

std::string NameOf(AppStruct* app, LONG color) {
  char buf[128] = {};
  AppGetZrColorName(app, color, buf, sizeof buf);
  return buf;
}

TEST(Colours, PaletteNamesAndSpecialValues) {
  LayerApp s("colours_names");
  AppStruct* app = s.app;
  // The palette alone fills 255 entries before any user colour exists.
  EXPECT_EQ(TableCount(s.Colours()), 255u);
  struct Case {
    LONG color;
    const char* name;
  } cases[] = {{DB_COLOR_PALETTE(1), "[1]Red"},       {DB_COLOR_PALETTE(7), "[7]B/W"},
               {DB_COLOR_PALETTE(8), "[8](128 128 128)"}, {DB_COLOR_PALETTE(255), "[255](179 179 179)"},
               {0x00FF0000, "(0 0 255)"},            {DB_COLOR_BYLAYER, "By Layer"},
               {DB_COLOR_BYBLOCK, "By Block"},       {DB_COLOR_BYPEN, "By Pen"},
               {DB_COLOR_BYOBJECT, "By Object"},     {DB_COLOR_NONE, "None"},
               {DB_COLOR_BYBACKGROUND, "By drawing background color"},
               {-2, ""}, {-1, ""}, {LONG(0x12345678), ""}, {LONG(0xFF000000u), ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(NameOf(app, c.color), c.name) << c.color;
    // Every non-empty name that is not a plain "(r g b)" text must map back to the same value.
    if (*c.name && c.name[0] != '(') {
      EXPECT_EQ(AppGetZrColorValue(app, c.name), c.color) << c.name;
    }
  }
  // Lookup by name ignores case.
  EXPECT_EQ(AppGetZrColorValue(app, "by layer"), DB_COLOR_BYLAYER);
  EXPECT_EQ(AppGetZrColorValue(app, "[1]red"), DB_COLOR_PALETTE(1));
  EXPECT_EQ(AppGetZrColorValue(app, "no such colour"), DB_COLOR_UNDEFINED);
  EXPECT_EQ(AppGetZrColorValue(app, nullptr), DB_COLOR_UNDEFINED);
  // The buffer is always terminated; the full length comes back.
  char small[4] = {'x', 'x', 'x', 'x'};
  // The return is the full length of "[1]Red" (6), while the 4-byte buffer holds "[1]" and the
  // terminator.
  EXPECT_EQ(AppGetZrColorName(app, DB_COLOR_PALETTE(1), small, 4), 6);
  EXPECT_STREQ(small, "[1]");
  char none[4] = {'x', 'x', 'x', 'x'};
  // A value with no name returns 0 and still leaves an empty string.
  EXPECT_EQ(AppGetZrColorName(app, -2, none, 4), 0);
  EXPECT_EQ(none[0], 0);
}

TEST(Colours, UserColoursNeverTakePaletteIDs) {
  LayerApp s("colours_ids");
  HTABLE t = s.Colours();
  // Palette ID 5 is freed first, to show that a user colour does not take it.
  TableEntryDelete(t, 5, 1);
  auto add = [&](const char* name, LONG value) {
    auto* block = static_cast<LONG*>(DBAPINewEx(sizeof(LONG)));
    *block = value;
    return TableEntryNew(t, name, block, sizeof(LONG), 0);
  };
  DWORD sky = add("Sky Blue", 0xEBCE87);
  // Even with ID 5 free, the user colour gets an ID at or above DB_COLOR_FIRST_USER_ID.
  EXPECT_GE(sky, DWORD(DB_COLOR_FIRST_USER_ID));
  EXPECT_EQ(NameOf(s.app, 0xEBCE87), "Sky Blue");
  EXPECT_EQ(AppGetZrColorValue(s.app, "sky blue"), 0xEBCE87);
  // The palette colour itself takes its ID back.
  EXPECT_EQ(add("[5]Blue", 0xFF0000), 5u);
  // The name resolves to the palette value, not to the raw 0xFF0000 stored in the block.
  EXPECT_EQ(AppGetZrColorValue(s.app, "[5]Blue"), DB_COLOR_PALETTE(5));
}

TEST(Colours, ProfileRecordsRoundTripAndDamagedComponents) {
  const char* section = "Color_Palette";
  {
    LayerApp s("colours_profile");
    HTABLE t = s.Colours();
    auto* block = static_cast<LONG*>(DBAPINewEx(sizeof(LONG)));
    *block = 135 | 206 << 8 | 235 << 16;
    ASSERT_GE(TableEntryNew(t, "Sky Blue", block, sizeof(LONG), 0), 256u);
    auto* odd = static_cast<LONG*>(DBAPINewEx(sizeof(LONG)));
    *odd = DB_COLOR_UNDEFINED;
    ASSERT_NE(TableEntryNew(t, "Red, dark, old", odd, sizeof(LONG), 0), 0u);
    HPROFILE p = s.OpenProfile();
    EXPECT_EQ(SaveColorTable(t, p, section, 0, 0), 2);
    styles_test::Records got = styles_test::ReadSection(p, section);
    // An undefined value is written as three -1 components.
    EXPECT_EQ(got, (styles_test::Records{{"RGB1", "Sky Blue,135,206,235"}, {"RGB2", "Red, dark, old,-1,-1,-1"}}));
    // Damaged records, written by hand: each gives the colour its text deserves.
    styles_test::WriteSection(p, "Damaged", {{"RGB1", "Bright,300,0,0"},
                                             {"RGB2", "Half,-1,20,30"},
                                             {"RGB3", "Words,a,b,c"},
                                             {"RGB4", "Short,1,2"},
                                             {"RGB5", "Gone,-1,-1,-1"},
                                             {"RGB6", "Sky Blue,1,2,3"}});
    // Six records are given and five are loaded. Sky Blue already exists, so its later record is
    // skipped.
    EXPECT_EQ(LoadColorTable(t, p, "Damaged"), 5);  // the taken name is not overwritten
    // Bright (300 is out of range), Half (one -1 component) and Words (components that are not
    // numbers) each load as -1.
    EXPECT_EQ(AppGetZrColorValue(s.app, "Bright"), -1);
    EXPECT_EQ(AppGetZrColorValue(s.app, "Half"), -1);
    EXPECT_EQ(AppGetZrColorValue(s.app, "Words"), -1);
    // A record with too few components, or with all three at -1, loads as undefined.
    EXPECT_EQ(AppGetZrColorValue(s.app, "Short"), DB_COLOR_UNDEFINED);
    EXPECT_EQ(AppGetZrColorValue(s.app, "Gone"), DB_COLOR_UNDEFINED);
    EXPECT_EQ(AppGetZrColorValue(s.app, "Sky Blue"), 135 | 206 << 8 | 235 << 16);
    // A section that does not exist gives -1, not 0.
    EXPECT_EQ(LoadColorTable(t, p, "No_Such_Section"), -1);
    // Only the saved section should come back: drop the damaged ones before shut-down saves.
    for (const char* n : {"Bright", "Half", "Words", "Short", "Gone"}) {
      DWORD cursor = 0;
      TableEntryDelete(t, TableEntryGetIDFirst(t, &cursor, n), 1);
    }
    dbDisposePrivateProfile(&p);
  }
  // A fresh application loads the user colours at start.
  LayerApp again("colours_profile", false);
  // Sky Blue comes back with its value from the saved Color_Palette section.
  EXPECT_EQ(AppGetZrColorValue(again.app, "Sky Blue"), 135 | 206 << 8 | 235 << 16);
  EXPECT_EQ(AppGetZrColorValue(again.app, "Red, dark, old"), DB_COLOR_UNDEFINED);
  DWORD cursor = 0;
  EXPECT_GE(TableEntryGetIDFirst(again.Colours(), &cursor, "Red, dark, old"), 256u);
  // 255 palette entries plus the two saved user colours.
  EXPECT_EQ(TableCount(again.Colours()), 257u);
}

}  // namespace
