// Formatting and reading numbers, lengths and angles, with the examples users see.
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

namespace {

// The negative out-pointer is null, so a minus sign stays in the text.
std::string Dts(double v, int precision, int strip = 1, int scientific = 0, uint16_t sep = '.') {
  char buf[DB_NUMBER_TEXT_MAX];
  DoubleToString(sep, v, precision, buf, nullptr, scientific, strip);
  return buf;
}

std::string Lin(double v, uint16_t system, int precision) {
  char buf[256];
  // Lin and Ang also check that the returned count matches the text length.
  int n = LinearUnitToText(v, system, buf, sizeof buf, precision);
  EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
  return buf;
}

std::string Ang(double v, uint16_t system, int precision, int direction = 0) {
  char buf[256];
  int n = AngularUnitToText(v, system, direction, buf, sizeof buf, precision);
  EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
  return buf;
}

TEST(DoubleToString, Examples) {
  struct Case {
    double value;
    int precision, strip, scientific;
    const char* text;
  } cases[] = {
      {3.14159, 2, 1, 0, "3.14"},
      {2.5, 3, 1, 0, "2.5"},
      {2.0, 3, 1, 0, "2"},
      {0.001234, 4, 0, 0, "0.0012"},
      {1234567890123.0, 2, 1, 0, "1.23E+12"},
      {12345678901.0, 2, 1, 0, "1.2345678901E+10"},
      {0.000001, 6, 1, 0, "1E-06"},
      {0.00001, 6, 1, 0, "0.00001"},
      {100, 2, 1, 0, "100"},
      {1.5, 3, 0, 0, "1.500"},
      {0, 2, 0, 0, "0.00"},
      {1234.5, 2, 0, 1, "1.23E+03"},
      {0, 2, 0, 1, "0.00E+00"},
      {-0.001, 2, 1, 0, "0"},  // rounds to zero: no minus sign
      {-0.0, 2, 1, 0, "0"},
      {-2.25, 1, 1, 0, "-2.3"},  // exact halves round away from zero
      {2.5, 0, 1, 0, "3"},
      {0.125, 2, 1, 0, "0.13"},
      {1250, 1, 0, 1, "1.3E+03"},
      {0.15, 1, 1, 0, "0.1"},  // 0.15 is stored below the half
      {1.0 / 3, 40, 1, 0, "0.3333333333333333"},  // precision clamped to 16
      {2.75, -3, 1, 0, "3"},
      {1e300, 2, 1, 0, "1E+300"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dts(c.value, c.precision, c.strip, c.scientific), c.text) << c.value;
  // A ',' separator replaces the point in the text.
  EXPECT_EQ(Dts(1.5, 2, 1, 0, ','), "1,5");
  // NaN and HUGE_VAL both give an empty text.
  EXPECT_EQ(Dts(std::nan(""), 2), "");
  EXPECT_EQ(Dts(HUGE_VAL, 2), "");
  // With the out-pointer the sign is reported there and left out of the text; a value that rounds
  // to zero reports 0.
  int negative = 7;
  char buf[DB_NUMBER_TEXT_MAX];
  EXPECT_STREQ(DoubleToString('.', -1.5, 1, buf, &negative, 0, 1), "1.5");
  EXPECT_EQ(negative, 1);
  DoubleToString('.', -0.001, 1, buf, &negative, 0, 1);
  EXPECT_EQ(negative, 0);
}

TEST(StringToDouble, ReadsWholeNumbersOnly) {
  char* end = nullptr;
  // Leading spaces are skipped, and reading stops at the first character that cannot continue the
  // number.
  const char* t = "  -2.5e3x";
  EXPECT_EQ(StringToDouble('.', t, &end), -2500);
  EXPECT_EQ(*end, 'x');
  t = "abc";
  EXPECT_EQ(StringToDouble('.', t, &end), 0);
  EXPECT_EQ(end, t);
  // Hex is not read: only the leading 0 of "0x10" is taken.
  t = "0x10";
  EXPECT_EQ(StringToDouble('.', t, &end), 0);
  EXPECT_EQ(end, t + 1);
  // "inf" is not read as a number, while the overflowing "1e400" gives HUGE_VAL.
  EXPECT_EQ(StringToDouble('.', "inf", nullptr), 0);
  EXPECT_EQ(StringToDouble('.', "1e400", nullptr), HUGE_VAL);
  EXPECT_EQ(StringToDouble(',', "1,5", nullptr), 1.5);
  EXPECT_EQ(StringToDouble(',', "1.5", &end), 1);  // '.' is not the separator here
  // A null text reads 0 and sets end to null.
  EXPECT_EQ(StringToDouble(0, nullptr, &end), 0);
  EXPECT_EQ(end, nullptr);
  // No limit on the length of a number read with a separator other than '.'.
  std::string longer = "0," + std::string(5000, '0') + "1e5001";
  EXPECT_DOUBLE_EQ(StringToDouble(',', longer.c_str(), &end), 1.0);
  EXPECT_EQ(*end, 0);
  std::string digits = std::string(300, '1') + ",5";
  // 300 integer digits read with ',' match std::stod on the same digits with '.'.
  EXPECT_DOUBLE_EQ(StringToDouble(',', digits.c_str(), &end), std::stod(std::string(300, '1') + ".5"));
}

// The caller's errno survives the call, whether the number overflowed, underflowed, was read
// with another separator or was not there at all.
TEST(StringToDouble, LeavesErrnoAsTheCallerHadIt) {
  // Each text is read with both separators, once with errno at 0 beforehand and once at EDOM.
  const char* texts[] = {"1e999", "-1e999", "1e-999", "1,5e999", "abc", "2.5", ""};
  for (int before : {0, EDOM}) {
    for (const char* text : texts) {
      for (uint16_t sep : {uint16_t('.'), uint16_t(',')}) {
        errno = before;
        StringToDouble(sep, text, nullptr);
        EXPECT_EQ(errno, before) << text << " separator " << char(sep);
      }
    }
  }
  errno = 0;
  // Overflow shows only as HUGE_VAL, not through errno.
  EXPECT_EQ(StringToDouble('.', "1e999", nullptr), HUGE_VAL);  // the range shows in the result
  EXPECT_EQ(errno, 0);
}

TEST(NegSign, OnlyForNonZeroDigits) {
  char a[8] = "0.00";
  // A minus is added only when the second argument is set and the text holds a nonzero digit.
  NegSign(a, 1);
  EXPECT_STREQ(a, "0.00");
  char b[8] = "0.01";
  NegSign(b, 1);
  EXPECT_STREQ(b, "-0.01");
  char c[8] = "5";
  NegSign(c, 0);
  EXPECT_STREQ(c, "5");
}

TEST(LinearUnitToText, EveryForm) {
  struct Case {
    double value;
    uint16_t system;
    int precision;
    const char* text;
  } cases[] = {
      {1234.5, 1, 2, "1.23E+03"},
      {12.5, 2, 2, "12.5"},
      {12.5, 6, 2, "12.5"},
      {65.5, 3, 2, "5'-5.5\""},
      {65.5, 4, 4, "5'-5 1/2\""},
      {5.5, 5, 4, "5 1/2"},
      {11.999, 3, 2, "1'-0\""},
      {7.25, 3, 2, "7.25\""},
      {23.999, 3, 2, "2'-0\""},
      {11.99, 4, 4, "1'-0\""},
      {12.5, 4, 4, "1'-0 1/2\""},
      {0.5, 4, 4, "1/2\""},
      {24, 4, 4, "2'-0\""},
      {0, 4, 4, "0\""},
      {0.999, 4, 4, "1\""},
      {23.99, 4, 2, "2'-0\""},
      {0.75, 5, 3, "3/4"},
      {3.0, 5, 4, "3"},
      {0.9999, 5, 2, "1"},
      {1.0 / 32768, 5, 20, "1/32768"},  // precision above 15 behaves as 15
      {0.3, 5, -2, "0"},
      {-65.5, 4, 4, "-5'-5 1/2\""},
      {-0.001, 2, 2, "0"},
      {-0.01, 4, 4, "0\""},
      {-1.25, 5, 2, "-1 1/4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Lin(c.value, c.system, c.precision), c.text) << c.value << " system " << c.system;
}

TEST(LinearUnitToText, BadInput) {
  char buf[16] = "junk";
  // System 9 is refused with an empty text.
  EXPECT_EQ(LinearUnitToText(1, 9, buf, sizeof buf, 2), 0);
  EXPECT_STREQ(buf, "");
  strcpy(buf, "junk");
  EXPECT_EQ(LinearUnitToText(std::nan(""), 2, buf, sizeof buf, 2), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LinearUnitToText(-HUGE_VAL, 4, buf, sizeof buf, 2), 0);
  EXPECT_EQ(LinearUnitToText(1, 2, nullptr, 10, 2), 0);
  EXPECT_EQ(LinearUnitToText(1, 2, buf, 0, 2), 0);
  // Cut to the buffer, always terminated.
  EXPECT_EQ(LinearUnitToText(65.5, 4, buf, 6, 4), 5);
  EXPECT_STREQ(buf, "5'-5 ");
  // Huge values whose text no parser could read back are refused with an empty text.
  strcpy(buf, "junk");
  // 1e300 in feet and inches, and DBL_MAX as a fraction, are refused.
  EXPECT_EQ(LinearUnitToText(1e300, 4, buf, sizeof buf, 15), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LinearUnitToText(std::numeric_limits<double>::max(), 5, buf, sizeof buf, 4), 0);
  // Any precision is taken: below 0 as 0, above the most digits a double holds as that.
  char wide[128];
  for (uint16_t system : {1, 2, 3, 4, 5, 6}) {
    // INT_MAX and INT_MIN precisions must still give some text for every system.
    EXPECT_GT(LinearUnitToText(-1234.5678, system, wide, sizeof wide, INT_MAX), 0) << system;
    EXPECT_GT(LinearUnitToText(-1234.5678, system, wide, sizeof wide, INT_MIN), 0) << system;
  }
  for (uint16_t system : {0, 1, 2, 3, 4}) {
    EXPECT_GT(AngularUnitToText(-1234.5678, system, 0, wide, sizeof wide, INT_MAX), 0) << system;
    EXPECT_GT(AngularUnitToText(-1234.5678, system, 1, wide, sizeof wide, INT_MIN), 0) << system;
  }
}

TEST(AngularUnitToText, EveryForm) {
  struct Case {
    double value;
    uint16_t system;
    int precision, direction;
    const char* text;
  } cases[] = {
      {30.5, 1, 0, 0, "31°"},
      {30.5, 1, 1, 0, "30°30'"},
      {30.5, 1, 2, 0, "30°30'0\""},
      {30.5, 1, 3, 0, "30°30'0\""},
      {30.4925, 1, 0, 0, "30°"},  // rounded once, not twice
      {29.99999, 1, 2, 0, "30°0'0\""},
      {29.999, 1, 1, 0, "30°0'"},
      {30.258333333333333, 1, 6, 0, "30°15'30\""},
      {30.2583, 1, 6, 0, "30°15'29.88\""},
      {59.99999999, 1, 6, 0, "60°0'0\""},
      {-30.5, 1, 1, 0, "-30°30'"},
      {-0.0001, 1, 1, 0, "0°0'"},
      {100, 2, 1, 0, "100g"},
      {1.5708, 3, 2, 0, "1.57r"},
      {45.25, 0, 1, 0, "45.3"},
      {-0.0001, 0, 2, 0, "0"},
      {60, 4, 2, 0, "N 30°0'0\" E"},
      {300, 4, 2, 1, "N 30°0'0\" E"},  // the same direction stored, clockwise drawing
      {150, 4, 0, 0, "N 60° W"},
      {200, 4, 0, 0, "S 70° W"},
      {-60, 7, 0, 0, "S 30° E"},
      {1e20, 4, 0, 0, "S 10° E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ang(c.value, c.system, c.precision, c.direction), c.text) << c.value;
  char buf[8] = "junk";
  // Angle system 5 is refused with an empty text, and HUGE_VAL is refused.
  EXPECT_EQ(AngularUnitToText(1, 5, 0, buf, sizeof buf, 2), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(AngularUnitToText(HUGE_VAL, 1, 0, buf, sizeof buf, 2), 0);
  // The two bytes of the degree sign are never split.
  EXPECT_EQ(AngularUnitToText(30.5, 1, 0, buf, 4, 1), 2);
  EXPECT_STREQ(buf, "30");
}

}  // namespace
