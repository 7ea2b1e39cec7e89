// Reading lengths and angles typed by users, and the texts the formatters write.
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Holds the outcome of one parse call: the returned flag, the number read, the unit factor the
// parser reported, and the text it left unread.
struct Read {
  int ok;
  // In the length tables, unit is 25.4 for feet-and-inch forms, whose value is in inches, and 0
  // for a bare number. In the angle tables, it is a factor to degrees: 1 for degree forms, 0.9 for
  // grads and 1/60 for minutes.
  double value, unit;
  std::string rest;  // text from *end
};

// Presets unit to -1, which no table expects, so a parse that never writes the unit fails the unit
// check instead of passing by chance.
Read Linear(const char* text, uint16_t system = DB_UNITS_ANY) {
  Read r{};
  char* end = nullptr;
  r.unit = -1;
  r.ok = LinearTextToUnit(system, text, &r.value, &r.unit, &end, 0);
  // A std::string cannot be built from a null pointer, so an end that was never set is recorded as
  // "<null>", which no expected rest matches.
  r.rest = end ? end : "<null>";
  return r;
}

// Same as Linear, but passes the direction on: with direction 1, "N 30°0'0\" E" reads as 300 where
// direction 0 gives 60.
Read Angular(const char* text, uint16_t system = DB_UNITS_ANY, int direction = 0) {
  Read r{};
  char* end = nullptr;
  r.unit = -1;
  r.ok = AngularTextToUnit(system, text, &r.value, &r.unit, &end, direction);
  r.rest = end ? end : "<null>";
  return r;
}

// Feet fold into inches: "5'-5 1/2\"" is 5*12 + 5.5 = 65.5 and "40000'-6\"" is 480006. A unit word
// is not consumed: "12.5 mm" stops before it, with value 12.5, unit 0 and "mm" left as the rest.
TEST(LinearTextToUnit, Forms) {
  struct Case {
    const char* text;
    uint16_t system;
    double value, mm;
    const char* rest;
  } cases[] = {
      {"5'-5 1/2\"", DB_UNITS_ANY, 65.5, 25.4, ""},
      {"5'-5.5\"", DB_UNITS_ANY, 65.5, 25.4, ""},
      {"1'-0 1/2\"", DB_LUNITS_ARCHITECTURAL, 12.5, 25.4, ""},
      {"12'-6 1/2\"", DB_UNITS_ANY, 150.5, 25.4, ""},
      {"1/2\"", DB_UNITS_ANY, 0.5, 25.4, ""},
      {"  -5'-6\"  ", DB_UNITS_ANY, -66, 25.4, ""},
      {"5'6\"", DB_LUNITS_ARCHITECTURAL, 66, 25.4, ""},
      {"5ft6in", DB_LUNITS_ARCHITECTURAL, 66, 25.4, ""},
      {"5' 6 - 1/2", DB_LUNITS_ARCHITECTURAL, 66.5, 25.4, ""},
      {"5'", DB_UNITS_ANY, 60, 25.4, ""},
      {"5.5'", DB_UNITS_ANY, 66, 25.4, ""},
      {"1'-.5\"", DB_LUNITS_ENGINEERING, 12.5, 25.4, ""},
      {"40000'-6\"", DB_UNITS_ANY, 480006, 25.4, ""},
      {"5 1/2", DB_UNITS_ANY, 5.5, 0, ""},
      {"6-1/2", DB_LUNITS_FRACTIONAL, 6.5, 0, ""},
      {"3/4", DB_LUNITS_FRACTIONAL, 0.75, 0, ""},
      {"12.5", DB_LUNITS_DECIMAL, 12.5, 0, ""},
      {"1.23E+03", DB_LUNITS_SCIENTIFIC, 1230, 0, ""},
      {"0", DB_UNITS_ANY, 0, 0, ""},
      {".5", DB_LUNITS_DECIMAL, 0.5, 0, ""},
      {"12.5 mm", DB_UNITS_ANY, 12.5, 0, "mm"},
      {"12.5mm ", DB_LUNITS_DECIMAL, 12.5, 0, "mm "},
      {"2 yd", DB_UNITS_ANY, 2, 0, "yd"},
  };
  for (const Case& c : cases) {
    Read r = Linear(c.text, c.system);
    // Streaming the text into each expectation makes a failure name the case that broke.
    EXPECT_EQ(r.ok, 1) << c.text;
    EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
    // Exact comparison holds because every expected unit is exactly 0 or the literal 25.4.
    EXPECT_EQ(r.unit, c.mm) << c.text;
    EXPECT_EQ(r.rest, c.rest) << c.text;
  }
}

// Every rejected text must also reset value to 0. The list covers dangling separators ("5'-",
// "6-"), division by zero, overflow ("1e400", and "3e38", which is above 2^127), hexadecimal, inf
// and nan, doubled signs, and trailing words.
TEST(LinearTextToUnit, Rejects) {
  const char* bad[] = {"",       "   ",      "abc",   "12.5xyz", "5'-",  "1/0",       "6-",
                       "5'-6\" x", "1e400",  "inf",   "nan",     "0x10", "--5",       "12 1/0",
                       "3e38",   "N 30",     "1/2/3", "5' -",    "+",    "99999999999999999 1/2"};
  for (const char* text : bad) {
    Read r = Linear(text);
    EXPECT_EQ(r.ok, 0) << text;
    EXPECT_EQ(r.value, 0) << text;
  }
  // A form valid elsewhere is refused outside its own system: a fraction under decimal, a decimal
  // under architectural, and "12.5" under the codes 6 and 9.
  EXPECT_EQ(Linear("5 1/2", DB_LUNITS_DECIMAL).ok, 0);
  EXPECT_EQ(Linear("12.5", DB_LUNITS_ARCHITECTURAL).ok, 0);
  EXPECT_EQ(Linear("12.5", 6).ok, 0);
  EXPECT_EQ(Linear("12.5", 9).ok, 0);
  // out starts at 5 to show that a null text still clears the value to 0; the unit and end
  // pointers may both be null.
  double out = 5;
  EXPECT_EQ(LinearTextToUnit(DB_UNITS_ANY, nullptr, &out, nullptr, nullptr, 0), 0);
  EXPECT_EQ(out, 0);
  // Magnitude, not length, decides: 5000 sevens are refused, while 4000 leading zeros before 12.5
  // still read as 12.5.
  std::string huge(5000, '7');
  EXPECT_EQ(Linear(huge.c_str()).ok, 0);  // far above 2^127
  std::string longest = std::string(4000, '0') + "12.5";
  Read r = Linear(longest.c_str(), DB_LUNITS_DECIMAL);
  EXPECT_EQ(r.ok, 1);
  EXPECT_EQ(r.value, 12.5);
}

// Each single-form reader returns the number of characters it consumed, or -1, and leaves the
// number in v. The trailing spaces after "5'-6.5\"" are not counted, so the result is 7. With ','
// as the last argument, "6,5" reads as a decimal.
TEST(SingleForms, ReturnConsumedOrMinusOne) {
  double v = 0;
  EXPECT_EQ(OnArchDist("5'-6\"", v, 0), 5);
  EXPECT_EQ(v, 66);
  EXPECT_EQ(OnEngDist("5'-6.5\"  ", v, 0), 7);
  EXPECT_EQ(v, 66.5);
  EXPECT_EQ(OnEngDist("5'-6,5\"", v, ','), 7);
  EXPECT_EQ(OnFractDist("6 1/2", v, 0), 5);
  EXPECT_EQ(v, 6.5);
  // The count is in bytes, and the degree sign takes two in UTF-8, giving 10. The value is 30 +
  // 15/60 + 30/3600 = 30.258333.
  EXPECT_EQ(OnDMSAngle("30°15'30\"", v, 0), 10);
  EXPECT_NEAR(v, 30.258333, 1e-6);
  // A bearing comes out counterclockwise from east: N 30 E is 90 - 30 = 60.
  EXPECT_EQ(OnSurvAngle("N 30 E", v, 0), 6);
  EXPECT_EQ(v, 60);
  EXPECT_EQ(OnArchDist("5'-", v, 0), -1);
  EXPECT_EQ(OnDMSAngle("30°15'x", v, 0), -1);
  EXPECT_EQ(OnSurvAngle(nullptr, v, 0), -1);
}

// Bearings map as S 30 W = 270 - 30 = 240 and S 45.5 E = 270 + 45.5 = 315.5, while N 90 E wraps to
// 0. A bare "N" gives 90. For unit, radians report 180/pi, seconds 1/3600, and a number without a
// suffix 0.
TEST(AngularTextToUnit, Forms) {
  struct Case {
    const char* text;
    uint16_t system;
    int direction;
    double value, unit;
  } cases[] = {
      {"N 30 E", DB_UNITS_ANY, 0, 60, 1},
      {"S 30 W", DB_UNITS_ANY, 0, 240, 1},
      {"N", DB_UNITS_ANY, 0, 90, 1},
      {"s", DB_AUNITS_SURVEYOR, 0, 270, 1},
      {"n 30°0'0\" e", DB_AUNITS_SURVEYOR, 0, 60, 1},
      {"N 30°0'0\" E", DB_AUNITS_SURVEYOR, 1, 300, 1},
      {"N 30", DB_AUNITS_SURVEYOR, 0, 60, 1},  // E when the second letter is missing
      {"S 45.5 E", DB_UNITS_ANY, 0, 315.5, 1},
      {"N 90 E", DB_AUNITS_SURVEYOR, 0, 0, 1},  // the widest bearing angle
      {"S 90°0'0\" W", DB_AUNITS_SURVEYOR, 0, 180, 1},
      {"30°15'30\"", DB_UNITS_ANY, 0, 30.258333333333333, 1},
      {"30deg15min30sec", DB_AUNITS_DMS, 0, 30.258333333333333, 1},
      {"30° 30'", DB_AUNITS_DMS, 0, 30.5, 1},
      {"-30°30'", DB_AUNITS_DMS, 0, -30.5, 1},
      {"30d", DB_UNITS_ANY, 0, 30, 1},
      {"30°", DB_UNITS_ANY, 0, 30, 1},
      {"100g", DB_UNITS_ANY, 0, 100, 0.9},
      {"0.5r", DB_UNITS_ANY, 0, 0.5, 57.29577951308232},
      {"30'", DB_UNITS_ANY, 0, 30, 1.0 / 60},
      {"3600\"", DB_UNITS_ANY, 0, 3600, 1.0 / 3600},
      {"30", DB_UNITS_ANY, 0, 30, 0},
      {"  -12.5  ", DB_AUNITS_RADIANS, 0, -12.5, 0},
      {"0", DB_AUNITS_DEGREES, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Read r = Angular(c.text, c.system, c.direction);
    EXPECT_EQ(r.ok, 1) << c.text;
    // A tolerance is used because DMS values such as 30 + 15/60 + 30/3600 need not come out
    // bit-exact.
    EXPECT_NEAR(r.value, c.value, 1e-12) << c.text;
    EXPECT_DOUBLE_EQ(r.unit, c.unit) << c.text;
    EXPECT_EQ(r.rest, "") << c.text;
  }
}

TEST(AngularTextToUnit, Rejects) {
  // A bearing angle runs from 0 to 90 degrees: beyond it the text names no bearing (it used
  // to read "N 91 E" as 359).
  const char* bad[] = {"", "30abc", "abc", "30 d x", "N 30 E garbage", "Nonsense", "30°15'x",
                       "1e400", "1/0", "30dd", "--30", "°", "N 91 E", "S 90.5 W",
                       "n 90°0'1\" e", "N 360 W", "N -30°0' E"};
  for (const char* text : bad) {
    Read r = Angular(text);
    EXPECT_EQ(r.ok, 0) << text;
    EXPECT_EQ(r.value, 0) << text;
  }
  // A bearing is refused under the DMS system. The 91-degree bearing fails both through
  // AngularTextToUnit and through the single-form reader.
  EXPECT_EQ(Angular("N 30 E", DB_AUNITS_DMS).ok, 0);
  EXPECT_EQ(Angular("N 91 E", DB_AUNITS_SURVEYOR).ok, 0);
  double bearing = 0;
  EXPECT_EQ(OnSurvAngle("N 91 E", bearing, 0), -1);
  // DMS text is refused under the degrees system, and code 5 is refused outright.
  EXPECT_EQ(Angular("30°15'", DB_AUNITS_DEGREES).ok, 0);
  EXPECT_EQ(Angular("30", 5).ok, 0);
  // Without a request for the unit, a suffix is not read and the text fails.
  double v = 1;
  // Only a null unit pointer differs between the two calls here, so "30g" fails while the bare
  // "30" reads as 30.
  EXPECT_EQ(AngularTextToUnit(DB_AUNITS_DEGREES, "30g", &v, nullptr, nullptr, 0), 0);
  EXPECT_EQ(AngularTextToUnit(DB_AUNITS_DEGREES, "30", &v, nullptr, nullptr, 0), 1);
  EXPECT_EQ(v, 30);
}

// Texts written by the formatters read back to the value they show.
TEST(RoundTrip, FormattedExamplesReadBack) {
  // Each value is formatted with LinearUnitToText and read back under the same system, except that
  // text written for code 6 is read under code 2.
  struct Case {
    double value;
    uint16_t system;
    int precision;
  } linear[] = {{65.5, 3, 2}, {65.5, 4, 4}, {12.5, 4, 4}, {0.5, 4, 4},  {24, 4, 4},
                {5.5, 5, 4},  {0.75, 5, 3}, {12.5, 2, 2}, {1234.5, 1, 4}, {-65.5, 4, 4},
                {-7.25, 3, 2}, {480006, 4, 4}};
  for (const Case& c : linear) {
    char buf[64];
    ASSERT_GT(LinearUnitToText(c.value, c.system, buf, sizeof buf, c.precision), 0);
    Read r = Linear(buf, c.system == 6 ? 2 : c.system);
    EXPECT_EQ(r.ok, 1) << buf;
    EXPECT_DOUBLE_EQ(r.value, c.value) << buf;
  }
  char buf[64];
  AngularUnitToText(30.5, DB_AUNITS_DMS, 0, buf, sizeof buf, 2);
  EXPECT_DOUBLE_EQ(Angular(buf, DB_AUNITS_DMS).value, 30.5);
  AngularUnitToText(60, DB_AUNITS_SURVEYOR, 0, buf, sizeof buf, 2);
  EXPECT_DOUBLE_EQ(Angular(buf, DB_AUNITS_SURVEYOR).value, 60);
  AngularUnitToText(100, DB_AUNITS_GRADS, 0, buf, sizeof buf, 1);
  Read g = Angular(buf, DB_AUNITS_GRADS);
  // Grads read back with factor 0.9, so the value times the unit gives degrees: 100 * 0.9 = 90.
  EXPECT_DOUBLE_EQ(g.value * g.unit, 90);
}

}  // namespace
