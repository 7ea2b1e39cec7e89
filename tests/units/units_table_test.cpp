// Lengths, angles and scales in the units of a defaults table.
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;
// The identifier of the variable that selects the space. Set(uint32_t, ...) turns it into a name
// through DBAPILoadString.
constexpr uint32_t kSpaceMode = 20569;  // 1 model space, 0 paper space

// Each test gets a fresh defaults table, so variables set in one test never reach another.
class UnitsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = TableNew("units test defaults", 260, 0x0002, 2, 2, 0);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override { TableDispose(&table_, 1); }

  // Sets a variable by its identifier's name, adding it when missing.
  void Set(uint32_t id, const char* value) {
    // ASSERT_GT here returns only from this helper, not from the test. If the identifier has no
    // string, the test goes on with the variable unset.
    char name[64];
    ASSERT_GT(DBAPILoadString(id, name, sizeof name), 0);
    Set(name, value);
  }
  // Sets a variable by name, adding it when missing.
  void Set(const char* name, const char* value) {
    // Setting an existing variable is tried first. Only if that fails is a new entry added,
    // holding a heap copy from DBAPINewEx whose size n counts the terminating null. The copy is
    // passed to TableEntryNew and not freed here.
    if (TableSetStringVarEx(table_, name, value)) return;
    std::size_t n = std::strlen(value) + 1;
    auto* copy = static_cast<char*>(DBAPINewEx(n));
    std::memcpy(copy, value, n);
    ASSERT_NE(TableEntryNew(table_, name, copy, static_cast<DWORD>(n), 0), 0u) << name;
  }

  // source and target name unit variables; a source of 0 reads the value in millimetres, so 1500
  // with $LUNAME "m" gives "1.5 m". append 1 adds the unit name or feet-inch marks. The returned
  // count must equal the text's length.
  std::string Length(double value, uint32_t source, uint32_t target, int append = 1) {
    char buf[128];
    int n = UnitsNumericToTextEx(table_, source, target, value, buf, sizeof buf, nullptr, append, 0);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
    return buf;
  }

  std::string Scale(double scale) {
    char buf[128];
    UnitsMakeScaleString(table_, scale, buf, sizeof buf);
    return buf;
  }

  std::string Angle(double radians, int normalize = 1) {
    char buf[128];
    UnitsAngleToTextEx(table_, radians, buf, sizeof buf, 0, normalize);
    return buf;
  }

  // v starts at -1 so a reader that succeeds without writing shows up in the caller's check.
  double ReadAngle(const char* text, int relative = 0) {
    double v = -1;
    EXPECT_EQ(UnitsTextToAngleEx(table_, text, &v, relative), 1) << text;
    return v;
  }

  HTABLE table_ = nullptr;
};

TEST_F(UnitsTable, SettingsHaveDefaultsAndRoundTrip) {
  // These are the values an empty table reports for each setting.
  EXPECT_EQ(UnitsGetLinearSystem(table_), 2);
  EXPECT_EQ(UnitsGetLinearPrec(table_), 4);
  EXPECT_EQ(UnitsGetMeasureSystem(table_), 1);
  EXPECT_EQ(UnitsGetAngularSystem(table_), 0);
  EXPECT_EQ(UnitsGetAngularPrec(table_), 0);
  EXPECT_EQ(UnitsGetAngularDirection(table_), 0);
  EXPECT_EQ(UnitsGetAngularOffset(table_), 0);
  VertexStruct f{};
  UnitsGetLinearFactors(table_, &f);
  EXPECT_EQ(f.x, 1);
  EXPECT_EQ(f.y, 1);
  EXPECT_EQ(UnitsGetLinearUnitInMm(table_), 1);  // no unit named: millimetres

  EXPECT_EQ(UnitsSetLinearSystem(table_, 4), 1);
  EXPECT_EQ(UnitsGetLinearSystem(table_), 4);
  EXPECT_EQ(UnitsSetMeasureSystem(table_, 2), 1);
  EXPECT_EQ(UnitsGetMeasureSystem(table_), 2);
  EXPECT_EQ(UnitsSetAngularSystem(table_, 1), 1);
  EXPECT_EQ(UnitsGetAngularSystem(table_), 1);
  // A direction of 5 is stored and read back as 1.
  EXPECT_EQ(UnitsSetAngularDirection(table_, 5), 1);
  EXPECT_EQ(UnitsGetAngularDirection(table_), 1);
  EXPECT_EQ(UnitsSetAngularOffset(table_, 90.5), 1);
  EXPECT_EQ(UnitsGetAngularOffset(table_), 90.5);
  EXPECT_EQ(UnitsSetAngularUnit(table_, "grad"), 1);
  char buf[16];
  EXPECT_EQ(UnitsGetAngularUnit(table_, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "grad");
  EXPECT_EQ(UnitsSetLinearUnit(table_, "ft"), 1);
  EXPECT_EQ(UnitsGetLinearUnit(table_, buf, sizeof buf), 2);
  EXPECT_STREQ(buf, "ft");
  // "ft" converts at 304.8 mm.
  EXPECT_DOUBLE_EQ(UnitsGetLinearUnitInMm(table_), 304.8);
  VertexStruct g{};
  g.x = 2, g.y = 3, g.z = 0;
  EXPECT_EQ(UnitsSetLinearFactors(table_, &g), 1);
  UnitsGetLinearFactors(table_, &f);
  EXPECT_EQ(f.x, 2);
  EXPECT_EQ(f.y, 3);
  // Distances scale by the axis factor: -5 times 2 gives 10, so the sign is dropped. Axis letters
  // are accepted in either case. The reverse call divides: 10 / 2 = 5.
  EXPECT_EQ(UnitsDistanceIToU(table_, -5, 'x'), 10);
  EXPECT_EQ(UnitsDistanceIToU(table_, 5, 'Y'), 15);
  EXPECT_EQ(UnitsDistanceUToI(table_, 10, 'X'), 5);
  g.x = 7, g.y = 8, g.z = 9;
  EXPECT_EQ(UnitsSetLinearOrigin(table_, &g), 1);
  UnitsGetLinearOrigin(table_, &f);
  EXPECT_EQ(f.z, 9);
  VertexStruct v{};
  v.x = 1.5;
  EXPECT_EQ(UnitsVertexIToU(table_, &v, 0, 0), 1);
  EXPECT_EQ(v.x, 1.5);
  // Paper space reads the paper-space variables.
  Set(kSpaceMode, "0");
  // Paper space keeps system 2 until $PLUNITS is set, and its unit falls back to millimetres.
  EXPECT_EQ(UnitsGetLinearSystem(table_), 2);
  Set("$PLUNITS", "5");
  EXPECT_EQ(UnitsGetLinearSystem(table_), 5);
  EXPECT_EQ(UnitsGetLinearUnitInMm(table_), 1);
}

TEST_F(UnitsTable, LengthsConvertBetweenUnits) {
  Set("$LUNAME", "m");
  Set("$LUPAPER1", "mm");
  Set("$LUPREC", "3");
  // With no source unit the value is in millimetres: 1500 mm is 1.5 m.
  EXPECT_EQ(Length(1500, 0, DB_VAR_LUNAME), "1.5 m");
  EXPECT_EQ(Length(1.5, DB_VAR_LUNAME, DB_VAR_LUNAME), "1.5 m");
  EXPECT_EQ(Length(1.5, DB_VAR_LUNAME, DB_VAR_LUNAME, 0), "1.5");
  EXPECT_EQ(Length(1.5, DB_VAR_LUNAME, DB_VAR_LUPAPER1), "1500 mm");
  char buf[128];
  // The unit name given here replaces the target's: 2540 mm / 25.4 = 100 in, and 6 is the length
  // of "100 in".
  EXPECT_EQ(UnitsNumericToTextEx(table_, 0, DB_VAR_LUNAME, 2540, buf, sizeof buf, "in", 1, 2), 6);
  EXPECT_STREQ(buf, "100 in");
  // The unit name goes only where it fits whole.
  EXPECT_EQ(UnitsNumericToTextEx(table_, 0, DB_VAR_LUNAME, 1500, buf, 5, nullptr, 1, 0), 3);
  EXPECT_STREQ(buf, "1.5");

  // A text without a unit is in $LUNAME (metres). A result_var of 0 gives millimetres, so "1.5"
  // gives 1500, "5'-6\"" gives 66 * 25.4 = 1676.4, and "1 1/2" gives 1500.
  struct Read {
    const char* text;
    int result_var;
    double value;
  } reads[] = {
      {"1.5", 0, 1500},           {"12.5 mm", 0, 12.5},     {"5'-6\"", 0, 1676.4},
      {"1500 mm", DB_VAR_LUNAME, 1.5}, {"2 km", DB_VAR_LUNAME, 2000}, {"1 1/2", 0, 1500},
  };
  for (const Read& r : reads) {
    double v = -1;
    EXPECT_EQ(UnitsTextToNumericEx(table_, DB_VAR_LUNAME, r.result_var, r.text, &v), 1) << r.text;
    EXPECT_NEAR(v, r.value, 1e-9) << r.text;
  }
  // Each failure also clears v to 0, including an unknown unit word and a repeated unit.
  for (const char* bad : {"5'-", "12.5 parsec", "12.5xyz", "", "1/0", "12.5 mm mm"}) {
    double v = -1;
    EXPECT_EQ(UnitsTextToNumericEx(table_, DB_VAR_LUNAME, 0, bad, &v), 0) << bad;
    EXPECT_EQ(v, 0) << bad;
  }
  double v = 0;
  // Without a table the number comes back as read, with no conversion.
  EXPECT_EQ(UnitsTextToNumericEx(nullptr, DB_VAR_LUNAME, 0, "7.5", &v), 1);  // number as read
  EXPECT_EQ(v, 7.5);
  // An unknown unit name in $LUNAME makes reading fail and formatting give an empty text.
  Set("$LUNAME", "parsec");
  EXPECT_EQ(UnitsTextToNumericEx(table_, DB_VAR_LUNAME, 0, "1", &v), 0);
  EXPECT_EQ(Length(1, DB_VAR_LUNAME, DB_VAR_LUPAPER1), "");
}

TEST_F(UnitsTable, FeetInchLengths) {
  Set("$LUNAME", "in");
  Set("$LUNITS", "4");
  // 65.5 in is 5'-5 1/2", and 1663.7 mm / 25.4 is the same length. Without append, the
  // architectural text stays in inches as a fraction.
  EXPECT_EQ(Length(65.5, DB_VAR_LUNAME, DB_VAR_LUNAME), "5'-5 1/2\"");
  EXPECT_EQ(Length(65.5, DB_VAR_LUNAME, DB_VAR_LUNAME, 0), "65 1/2");
  EXPECT_EQ(Length(1663.7, 0, DB_VAR_LUNAME), "5'-5 1/2\"");
  Set("$LUNITS", "3");
  Set("$LUPREC", "2");
  EXPECT_EQ(Length(65.5, DB_VAR_LUNAME, DB_VAR_LUNAME), "5'-5.5\"");
  EXPECT_EQ(Length(65.5, DB_VAR_LUNAME, DB_VAR_LUNAME, 0), "65.5");
}

TEST_F(UnitsTable, ScaleTexts) {
  Set("$LUNAME", "mm");
  Set("$LUPAPER1", "mm");
  // The reader skips leading spaces and ignores text after the ratio, such as "(detail)".
  EXPECT_EQ(Scale(0.01), "1 : 100");
  EXPECT_DOUBLE_EQ(UnitsGetScaleValue(table_, "1 : 100"), 0.01);
  EXPECT_EQ(Scale(5), "5 : 1");
  EXPECT_DOUBLE_EQ(UnitsGetScaleValue(table_, "  5 : 1 (detail)"), 5);
  Set("$LUNAME", "m");
  // With model unit m and paper unit mm, 0.01 shows as 1000 * 0.01 = 10 mm of paper per metre.
  EXPECT_EQ(Scale(0.01), "10 mm = 1 m");
  EXPECT_DOUBLE_EQ(UnitsGetScaleValue(table_, "10 mm = 1 m"), 0.01);
  // Architectural drawing in paper space, inch paper unit.
  Set(kSpaceMode, "0");
  Set("$PLUNITS", "4");
  Set("$LUPAPER1", "in");
  // 1/48 with inch paper and architectural units means 1 inch of paper shows 48 in = 4'-0".
  EXPECT_EQ(Scale(1.0 / 48), "1\" = 4'-0\"");
  EXPECT_DOUBLE_EQ(UnitsGetScaleValue(table_, "1\" = 4'-0\""), 1.0 / 48);

  char buf[32] = "junk";
  // Zero, negative, very small, infinite and NaN scales are refused, and the buffer is left empty.
  for (double bad : {0.0, -1.0, 1e-8, HUGE_VAL, std::nan("")}) {
    EXPECT_EQ(UnitsMakeScaleString(table_, bad, buf, sizeof buf), 0) << bad;
    EXPECT_STREQ(buf, "");
  }
  EXPECT_EQ(UnitsMakeScaleString(nullptr, 1, buf, sizeof buf), 0);
  EXPECT_EQ(UnitsMakeScaleString(table_, 1, nullptr, 10), 0);
  // A bare number or a zero ratio is not read as a scale.
  EXPECT_EQ(UnitsGetScaleValue(table_, "100"), 0);
  EXPECT_EQ(UnitsGetScaleValue(table_, ""), 0);
  EXPECT_EQ(UnitsGetScaleValue(table_, "0 : 1"), 0);
  EXPECT_EQ(UnitsGetScaleValue(nullptr, "1 : 1"), 0);
}

TEST_F(UnitsTable, AnglesWithBaseAndDirection) {
  // Suffixes give the unit; without one the number is in the angular unit.
  EXPECT_NEAR(ReadAngle("30d"), kPi / 6, 1e-12);
  EXPECT_NEAR(ReadAngle("100g"), kPi / 2, 1e-12);
  EXPECT_NEAR(ReadAngle("30'"), 0.5 * kPi / 180, 1e-12);
  EXPECT_NEAR(ReadAngle("3600\""), kPi / 180, 1e-12);
  EXPECT_NEAR(ReadAngle("0.5r"), 0.5, 1e-12);
  // A bare number is in the default angular unit, degrees, so 90 gives pi/2.
  EXPECT_NEAR(ReadAngle("90"), kPi / 2, 1e-12);
  EXPECT_NEAR(ReadAngle("N 30 E"), kPi / 3, 1e-12);
  double v = 5;
  EXPECT_EQ(UnitsTextToAngleEx(table_, "30abc", &v, 0), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(UnitsTextToAngle(table_, "45.5d"), 45.5);
  EXPECT_EQ(UnitsTextToAngle(table_, "x"), 0);

  // With normalising (last argument 1), results wrap into [0, 360): -90 gives 270 and a full turn
  // gives 0. Without it, -90 stays -90.
  EXPECT_NEAR(UnitsAngleIToU(table_, -kPi / 2, 0, 1), 270, 1e-9);
  EXPECT_NEAR(UnitsAngleIToU(table_, 2 * kPi, 0, 1), 0, 1e-9);
  EXPECT_NEAR(UnitsAngleIToU(table_, 359.999 * kPi / 180, 0, 1), 359.999, 1e-9);
  EXPECT_NEAR(UnitsAngleIToU(table_, -kPi / 2, 0, 0), -90, 1e-9);
  UnitsSetAngularSystem(table_, 2);
  // Under system 2, pi/2 shows as 100, and a bare "100" reads back as pi/2.
  EXPECT_NEAR(UnitsAngleIToU(table_, kPi / 2, 0, 1), 100, 1e-9);
  EXPECT_NEAR(ReadAngle("100"), kPi / 2, 1e-12);

  // Clockwise from north.
  UnitsSetAngularSystem(table_, 0);
  UnitsSetAngularOffset(table_, 90);
  UnitsSetAngularDirection(table_, 1);
  EXPECT_NEAR(UnitsAngleIToU(table_, 0, 0, 1), 90, 1e-9);  // east is 90 clockwise from north
  EXPECT_NEAR(UnitsAngleUToI(table_, 90, 0), 0, 1e-12);
  // The relative flag skips both the base angle and the direction, giving plain degrees.
  EXPECT_NEAR(UnitsAngleIToU(table_, kPi / 2, 1, 0), 90, 1e-9);  // relative: no base, no direction
  // Absolute reads undo the base: "90" and "90d" both give 0 from north clockwise, while a
  // relative read gives pi/2.
  EXPECT_NEAR(ReadAngle("90"), 0, 1e-12);
  EXPECT_NEAR(ReadAngle("90d"), 0, 1e-12);
  EXPECT_NEAR(ReadAngle("90d", 1), kPi / 2, 1e-12);
  EXPECT_EQ(Angle(0), "90");
}

TEST_F(UnitsTable, AngleTexts) {
  EXPECT_EQ(Angle(kPi / 3), "60");
  // Just short of a full turn rounds to the full turn at the precision shown: 0 when normalised.
  EXPECT_EQ(Angle(359.9 * kPi / 180), "0");
  EXPECT_EQ(Angle(359.9 * kPi / 180, 0), "360");
  Set("$AUPREC", "3");
  EXPECT_EQ(Angle(359.999 * kPi / 180), "359.999");
  // The same stored direction gives the same bearing under either angular direction.
  UnitsSetAngularSystem(table_, 4);
  Set("$AUPREC", "2");
  EXPECT_EQ(Angle(kPi / 3), "N 30°0'0\" E");
  UnitsSetAngularDirection(table_, 1);
  EXPECT_EQ(Angle(kPi / 3), "N 30°0'0\" E");
  // Read back: the same direction (a whole turn apart).
  EXPECT_NEAR(ReadAngle("N 30°0'0\" E") + 2 * kPi, kPi / 3, 1e-12);
  UnitsSetAngularDirection(table_, 0);
  EXPECT_NEAR(ReadAngle("N 30°0'0\" E"), kPi / 3, 1e-12);
  char buf[8] = "junk";
  // A null table, a null buffer, or an infinite angle each make the formatter return 0.
  EXPECT_EQ(UnitsAngleToText(nullptr, 1, buf, sizeof buf), 0);
  EXPECT_EQ(UnitsAngleToTextEx(table_, 1, nullptr, 8, 0, 0), 0);
  EXPECT_EQ(UnitsAngleToTextEx(table_, HUGE_VAL, buf, sizeof buf, 0, 1), 0);
}

}  // namespace
