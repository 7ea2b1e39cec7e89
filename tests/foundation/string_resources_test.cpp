/*
 * Checks the built-in string table through DBAPILoadString and its wide twin DBAPILoadString_w:
 * fixed texts for known identifiers, a run of distinct setting names, and the buffer rules for
 * unknown identifiers, missing or short buffers and characters that take more than one byte.
 */
#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Load(uint32_t id) {
  char buffer[512];
  int32_t n = DBAPILoadString(id, buffer, sizeof buffer);
  // The return value must equal the length of the text written, so a text cut by the 512-byte
  // buffer would fail here.
  EXPECT_EQ(n, int32_t(std::string(buffer).size())) << id;
  return buffer;
}

}  // namespace

TEST(StringResources, NamedTextsAreThere) {
  const struct {
    uint32_t id;
    const char* text;
  } cases[] = {
      {20390, "$MODELBACKGROUND"}, {20418, "$PLUPREC"},       {20493, "$FILLMODE"},
      {20532, "$LUPAPER1"},        {20534, "$LUPAPER3"},       {20579, "$GREEKINGSIZE"},
      {20590, "$PAPERH"},          {20591, "$PAPERW"},         {20598, "$GRIDS"},
      {20600, "$GRIDORTHOSTYLE"},  {20602, "$GRIDORTHOFREQX"}, {20640, "$PSCALE"},
      {20727, "$STANDARDWIDTH"},   {20741, "$PVPYMAX"},        {20845, "$PRINTER"},
      {21908, "Script_Table"},     {21918, "Color_Palette"},   {28672, "Circle"},
      {28707, "Redrawing .."},     {28723, "Printing..."},     {28740, "No filter matching this file"},
      {28761, "By Layer"},         {28773, "Drawing %ld"},     {28777, "View_"},
      {28781, "N"},                {28778, "W"},               {28787, "\xC2\xB0"},
      {28798, "CONTINUOUS"},       {28800, "UNDEFINED"},       {28801, "INDETERMINATE"},
      {28806, "None"},             {28807, "Solid"},           {28808, "Indeterminate"},
      {28814, "DASHED"},           {29029, "By Object"},
  };
  for (const auto& c : cases) EXPECT_EQ(Load(c.id), c.text) << c.id;
  EXPECT_NE(Load(28743).find("pre-release file format which has changed.\nTo recover:\n\t1."), std::string::npos);
  // Every setting of the application's settings table has a name of its own.
  std::string previous;
  // The range 20850 to 21001 is inclusive; comparing with the previous name only catches
  // neighbours that repeat.
  for (uint32_t id = 20850; id <= 21001; ++id) {
    std::string name = Load(id);
    ASSERT_FALSE(name.empty()) << id;
    EXPECT_EQ(name[0], '$');
    EXPECT_NE(name, previous);
    previous = name;
  }
}

TEST(StringResources, BufferRulesNarrowAndWide) {
  char narrow[16] = "untouched";
  // Unknown identifiers give 0 and an empty buffer.
  EXPECT_EQ(DBAPILoadString(12345, narrow, sizeof narrow), 0);
  EXPECT_STREQ(narrow, "");
  EXPECT_EQ(DBAPILoadString(28798, nullptr, 0), 10);  // length only
  // The return is the full length whatever the size; a size of 4 holds three characters and the
  // terminator.
  EXPECT_EQ(DBAPILoadString(28798, narrow, 4), 10);   // full length, text cut
  EXPECT_STREQ(narrow, "CON");
  std::memcpy(narrow, "xyz", 4);
  EXPECT_EQ(DBAPILoadString(28798, narrow, 0), 10);  // a zero size writes nothing
  EXPECT_STREQ(narrow, "xyz");
  // A cut never splits a character: the degree sign is two bytes.
  EXPECT_EQ(DBAPILoadString(28787, narrow, 2), 2);
  EXPECT_STREQ(narrow, "");

  WCHAR wide[16];
  EXPECT_EQ(DBAPILoadString_w(28787, wide, 16), 1);
  EXPECT_EQ(std::u16string(wide), u"\u00B0");
  // The wide form counts UTF-16 units: the degree sign is 1, and size 3 leaves "So" plus the
  // terminator.
  EXPECT_EQ(DBAPILoadString_w(28807, wide, 3), 5);
  EXPECT_EQ(std::u16string(wide), u"So");
  EXPECT_EQ(DBAPILoadString_w(28807, nullptr, 0), 5);
  EXPECT_EQ(DBAPILoadString_w(1, wide, 16), 0);
  EXPECT_EQ(wide[0], 0);
}
