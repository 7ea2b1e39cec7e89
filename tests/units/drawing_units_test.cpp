// Lengths, areas, volumes, angles and scales of a drawing, through a host's application.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr double kPi = 3.141592653589793;
// All bits set, passed to each selector argument of the Adv calls.
constexpr uint32_t kActive = 0xFFFFFFFFu;

class DrawingUnits : public ::testing::Test {
 protected:
  // With no DRAWBASE_PROFILE_DIR set, a directory named by the process id is used, so concurrent
  // runs do not share one.
  void SetUp() override {
    // Each test starts from an empty profile: a fresh install.
    const char* dir = std::getenv("DRAWBASE_PROFILE_DIR");
    if (!dir || !*dir) {  // run by hand: keep away from the user's profile
      setenv("DRAWBASE_PROFILE_DIR", ("/tmp/drawbase-units-" + std::to_string(getpid())).c_str(), 1);
      dir = std::getenv("DRAWBASE_PROFILE_DIR");
    }
    // The profile file is removed before AppNewEx so the application starts as a fresh install; a
    // missing file makes remove fail harmlessly.
    std::remove((std::string(dir) + "/units_drawing_test.xml").c_str());
    app_ = AppNewEx(nullptr, nullptr, u"units_drawing_test.xml", 0, u"UnitsTest", 0, 0, nullptr);
    ASSERT_NE(app_, nullptr);
    drawing_ = AppDrawingNewEx(app_, 1, 0, 0, 1);
    ASSERT_NE(drawing_, nullptr);
    // table_ is the table the tests set units on; its effect is read back through the Drawing
    // calls.
    table_ = DrawingGetTableEx(drawing_, 0);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override { AppDispose(&app_); }

  std::string Length(double v, int second = 0) {
    // buf starts as "junk" so a call that writes nothing shows in the result.
    char buf[128] = "junk";
    EXPECT_EQ(DrawingStdNumericToText(drawing_, v, buf, sizeof buf, second), 1) << v;
    return buf;
  }
  double Read(const char* text) {
    // v starts at -1 so an unwritten result fails the comparison.
    double v = -1;
    EXPECT_EQ(DrawingStdTextToNumeric(drawing_, text, &v, 0), 1) << text;
    return v;
  }

  AppStruct* app_ = nullptr;
  DrawingStruct* drawing_ = nullptr;
  HTABLE table_ = nullptr;
};

TEST_F(DrawingUnits, FreshInstallKnowsTheCommonUnits) {
  double mm = 0;
  uint16_t system = 9;
  // Unit values are in millimetres: a foot is 304.8, the inch sign 25.4, km 1e6.
  EXPECT_EQ(AppGetLUnitValue(app_, "ft", nullptr, &mm, &system), 1);
  EXPECT_EQ(mm, 304.8);
  EXPECT_EQ(AppGetLUnitValue(app_, "\"", nullptr, &mm, &system), 1);
  EXPECT_EQ(mm, 25.4);
  EXPECT_EQ(AppGetLUnitValue(app_, "km", nullptr, &mm, &system), 1);
  EXPECT_EQ(mm, 1e6);
  EXPECT_EQ(AppGetLUnitValue(app_, "parsec", "yd", &mm, &system), 1);  // the fallback name
  EXPECT_EQ(mm, 914.4);
  // An unknown name with no fallback answers 0 and sets the value to 1.
  EXPECT_EQ(AppGetLUnitValue(app_, "parsec", nullptr, &mm, &system), 0);
  EXPECT_EQ(mm, 1);
  // The built-in units went into the application's unit table, which goes to the profile.
  HTABLE units = AppGetLUnits(app_);
  ASSERT_NE(units, nullptr);
  EXPECT_GT(TableCount(units), 10u);
  // A unit the host adds is known at once.
  char* data = static_cast<char*>(DBAPINewEx(8));
  std::strcpy(data, "201168");
  ASSERT_NE(TableEntryNew(units, "furlong", data, 7, 0), 0u);
  EXPECT_DOUBLE_EQ(Read("2 furlong"), 402336);
  // The table goes to the profile with the application and comes back with the next one.
  AppDispose(&app_);
  app_ = AppNewEx(nullptr, nullptr, u"units_drawing_test.xml", 0, u"UnitsTest", 0, 0, nullptr);
  ASSERT_NE(app_, nullptr);
  EXPECT_EQ(AppGetLUnitValue(app_, "furlong", nullptr, &mm, &system), 1);
  EXPECT_EQ(mm, 201168);
  // A fresh install also has scale systems.
  HTABLE systems = AppGetScaleSystems(app_);
  ASSERT_NE(systems, nullptr);
  DWORD cursor = 0;
  // The search cursor is set to 0 before each lookup.
  DWORD id = TableEntryGetIDFirst(systems, &cursor, "Metric");
  ASSERT_NE(id, 0u);
  uint16_t n1 = 0, n2 = 0;
  char t1[DB_SCALE_SYSTEM_TEXT_MAX], t2[DB_SCALE_SYSTEM_TEXT_MAX];
  HTABLE scales = AppGetScaleSystem(app_, id, &n1, &n2, t1, t2);
  ASSERT_NE(scales, nullptr);
  EXPECT_EQ(n1, 2);
  EXPECT_STREQ(t1, "mm");
  cursor = 0;
  EXPECT_NE(TableEntryGetIDFirst(scales, &cursor, "1 : 100"), 0u);
  // An unknown system id answers null and leaves t1 empty.
  EXPECT_EQ(AppGetScaleSystem(app_, 999999, &n1, &n2, t1, t2), nullptr);
  EXPECT_STREQ(t1, "");
}

TEST_F(DrawingUnits, LengthsInTheDrawingsUnit) {
  EXPECT_EQ(Length(12.5), "12.5 mm");  // a drawing whose profile names no unit: millimetres
  EXPECT_DOUBLE_EQ(Read("1 m"), 1000);
  EXPECT_DOUBLE_EQ(Read("12.5"), 12.5);
  ASSERT_EQ(UnitsSetLinearUnit(table_, "m"), 1);
  EXPECT_EQ(Length(1.5), "1.5 m");
  // In metres, 150 cm reads as 1.5 and 3 feet as 0.9144 (3 × 304.8 mm).
  EXPECT_DOUBLE_EQ(Read("150 cm"), 1.5);
  EXPECT_DOUBLE_EQ(Read("3'"), 0.9144);
  ASSERT_EQ(UnitsSetLinearSystem(table_, 4), 1);
  ASSERT_EQ(UnitsSetLinearUnit(table_, "in"), 1);
  // 150.5 inches is 12 × 12 + 6.5, shown as 12 feet 6 1/2 inches.
  EXPECT_EQ(Length(150.5), "12'-6 1/2\"");
  EXPECT_DOUBLE_EQ(Read("12'-6 1/2\""), 150.5);
  EXPECT_EQ(DrawingGetCoordSpaceUnit(drawing_, 0), DB_VAR_LUNAME);
  EXPECT_DOUBLE_EQ(DrawingGetUnitsToInternalZoomFactor(drawing_), 1);
  double v = 5;
  // "5'-" is incomplete: refused, and v is set to 0.
  EXPECT_EQ(DrawingStdTextToNumeric(drawing_, "5'-", &v, 0), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(DrawingStdTextToNumeric(drawing_, "", &v, 0), 0);
}

TEST_F(DrawingUnits, IndeterminateRoundTrips) {
  char buf[64];
  EXPECT_EQ(DrawingStdNumericToText(drawing_, HUGE_VAL, buf, sizeof buf, 0), 1);
  EXPECT_STREQ(buf, "Indeterminate");
  double v = 0;
  // Reading the text back gives HUGE_VAL but answers 0.
  EXPECT_EQ(DrawingStdTextToNumeric(drawing_, "Indeterminate", &v, 0), 0);
  EXPECT_EQ(v, HUGE_VAL);
  // A large finite value is a number, not "Indeterminate"; one too large for any text to be
  // read back is refused.
  EXPECT_EQ(DrawingStdNumericToText(drawing_, 1e30, buf, sizeof buf, 0), 1);
  EXPECT_STREQ(buf, "1E+30 mm");
  EXPECT_EQ(DrawingStdNumericToText(drawing_, DBL_MAX, buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "");
  // A 6-byte buffer keeps five characters and the terminator.
  EXPECT_EQ(DrawingStdNumericToText(drawing_, HUGE_VAL, buf, 6, 0), 1);
  EXPECT_STREQ(buf, "Indet");
  EXPECT_EQ(DrawingStdAngleToTextAdv(drawing_, kActive, HUGE_VAL, buf, sizeof buf, 0, 1), 1);
  EXPECT_STREQ(buf, "Indeterminate");
  EXPECT_EQ(DrawingStdTextToAngleAdv(drawing_, kActive, "Indeterminate", &v, 0), 0);
  EXPECT_EQ(v, HUGE_VAL);
  EXPECT_EQ(DrawingStdNumericToText(drawing_, std::nan(""), buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(DrawingUnits, AreasAndVolumes) {
  ASSERT_EQ(UnitsSetLinearUnit(table_, "m"), 1);
  char buf[64];
  // The last argument picks the kind: 3 adds ², 4 adds ³, 1 gives the plain unit and 7 is refused.
  EXPECT_EQ(DrawingStdNumericToTextAdv(drawing_, kActive, 12.5, buf, sizeof buf, 3), 1);
  EXPECT_STREQ(buf, "12.5 m²");
  EXPECT_EQ(DrawingStdNumericToTextAdv(drawing_, kActive, 12.5, buf, sizeof buf, 4), 1);
  EXPECT_STREQ(buf, "12.5 m³");
  EXPECT_EQ(DrawingStdNumericToTextAdv(drawing_, kActive, 12.5, buf, sizeof buf, 1), 1);
  EXPECT_STREQ(buf, "12.5 m");
  double v = 0;
  EXPECT_EQ(DrawingStdTextToNumericAdv(drawing_, kActive, "12.5 m²", &v, 3, kActive), 1);
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_EQ(DrawingStdTextToNumericAdv(drawing_, kActive, "4 m³", &v, 4, kActive), 1);
  EXPECT_DOUBLE_EQ(v, 4);
  // An unknown unit and a bare number are both refused when an area is read.
  EXPECT_EQ(DrawingStdTextToNumericAdv(drawing_, kActive, "4 furlong²", &v, 3, kActive), 0);
  EXPECT_EQ(DrawingStdTextToNumericAdv(drawing_, kActive, "4", &v, 3, kActive), 0);
  EXPECT_EQ(DrawingStdNumericToTextAdv(drawing_, kActive, 1, buf, sizeof buf, 7), 0);
  // The linear system of the table is left as it was.
  ASSERT_EQ(UnitsSetLinearSystem(table_, 5), 1);
  EXPECT_EQ(DrawingStdNumericToTextAdv(drawing_, kActive, 2.5, buf, sizeof buf, 3), 1);
  EXPECT_STREQ(buf, "2.5 m²");
  EXPECT_EQ(UnitsGetLinearSystem(table_), 5);
}

TEST_F(DrawingUnits, AnglesAndScales) {
  char buf[64];
  // π/6 shows as 30 in the drawing's angle unit.
  EXPECT_EQ(DrawingStdAngleToText(drawing_, kPi / 6, buf, sizeof buf, 0, 1), 1);
  EXPECT_STREQ(buf, "30");
  double v = 0;
  EXPECT_EQ(DrawingStdTextToAngle(drawing_, "30", &v, 0), 1);
  EXPECT_NEAR(v, kPi / 6, 1e-12);
  // The g suffix reads grads: 100 g is 90 degrees, π/2.
  EXPECT_EQ(DrawingStdTextToAngle(drawing_, "100g", &v, 0), 1);
  EXPECT_NEAR(v, kPi / 2, 1e-12);
  EXPECT_EQ(DrawingStdTextToAngle(drawing_, "30abc", &v, 0), 0);
  // The answer is the text length, 7 for "1 : 100"; a scale of 0 answers 0.
  EXPECT_EQ(DrawingMakeScaleString(drawing_, 0.01, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "1 : 100");
  EXPECT_DOUBLE_EQ(DrawingGetScaleValue(drawing_, "1 : 100"), 0.01);
  EXPECT_EQ(DrawingMakeScaleString(drawing_, 0, buf, sizeof buf), 0);
}

TEST(DrawingUnitsBadInput, NullDrawingFails) {
  char buf[16] = "junk";
  double v = 5;
  EXPECT_EQ(DrawingStdNumericToText(nullptr, 1, buf, sizeof buf, 0), 0);
  // A failing text call empties the buffer, and a failing read sets v to 0.
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(DrawingStdNumericToTextAdv(nullptr, kActive, 1, buf, sizeof buf, 1), 0);
  EXPECT_EQ(DrawingStdTextToNumeric(nullptr, "1", &v, 0), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(DrawingStdTextToNumericAdv(nullptr, kActive, "1", &v, 1, kActive), 0);
  EXPECT_EQ(DrawingStdAngleToText(nullptr, 1, buf, sizeof buf, 0, 0), 0);
  EXPECT_EQ(DrawingStdTextToAngle(nullptr, "1", &v, 0), 0);
  EXPECT_EQ(DrawingMakeScaleString(nullptr, 1, buf, sizeof buf), 0);
  EXPECT_EQ(DrawingGetScaleValue(nullptr, "1 : 1"), 0);
  EXPECT_EQ(DrawingStdNumericToText(nullptr, 1, nullptr, 10, 0), 0);
}

}  // namespace
