/*
 * Table-driven tests of the numeric helpers: hex text both ways, comparisons of doubles and floats
 * that treat near values as equal, the sign of a double, checked double-to-int conversion and a
 * six-byte real format. Every failure message prints the input of its row.
 */
#include <drawbase/numeric.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// 1 + n / 2^20: n sets the fraction bits of the high word that the tolerance rounds.
double OnePlusHigh(int n) { return 1.0 + std::ldexp(double(n), -20); }
}  // namespace

TEST(Numeric, HexText) {
  char buf[16];
  // WordToHex keeps only the low 16 bits: 0x1A2B3C4D prints as 3C4D.
  EXPECT_STREQ(WordToHex(0x1A2B3C4D, buf), "3C4D");
  EXPECT_STREQ(WordToHex(0, buf), "0000");
  EXPECT_STREQ(DWordToHex(0xDEADBEEF, buf), "DEADBEEF");
  EXPECT_STREQ(DWordToHex(0x1F, buf), "0000001F");
  struct {
    const char* text;
    uint32_t value;
  } reads[] = {{"1f", 0x1F},          {"DEADbeef", 0xDEADBEEF}, {"123456789", 0x12345678},
               {"12G4", 0x12},        {"", 0},                  {"0x10", 0},
               {"-5", 0},             {"ffffffff", 0xFFFFFFFF}, {" 1", 0}};
  // HexToDWord reads up to eight hex digits of either case and stops at any other character:
  // "12G4" gives 0x12, while a prefix, a sign or a leading space gives 0.
  for (auto& r : reads) EXPECT_EQ(HexToDWord(r.text), r.value) << r.text;
  EXPECT_EQ(HexToDWord(nullptr), 0u);
}

TEST(Numeric, DoubleVsDoubleTable) {
  struct {
    double a, b;
    int expected;
  } cases[] = {
      {1.0, 1.0 + 1e-7, 0},
      {1.0, 1.0001, -1},
      {1.0001, 1.0, 1},
      {0.0, -0.0, 0},
      {-0.0, 0.0, 0},
      {-1.0, 1.0, -1},
      {1.0, -1.0, 1},
      {-1.0, -2.0, 1},  // reversed for negative values
      {-2.0, -1.0, -1},
      {-1.0, -1.0 - 1e-7, 0},
      {1e-300, -1e-300, 1},            // opposite signs, not near zero
      {5e-324, -5e-324, 0},            // both near zero
      {OnePlusHigh(8), 1.0, 0},        // a low nibble of 8 rounds down
      {OnePlusHigh(9), 1.0, 1},        // 9 rounds up
      {2.0, 1.9999999, 0},             // rounding carries into the exponent
      {kInf, DBL_MAX, 0},              // within the tolerance
      {-kInf, kInf, -1},
      {kNaN, kInf, 1},
      {kNaN, kNaN, 0},
      {1e10, 1e10 * (1 + 1e-6), 0},
      {1e10, 1e10 * (1 + 1e-4), -1},
  };
  // The tolerance is relative: 1e10 against 1e10·(1 + 1e-6) is equal but 1e-4 apart is not.
  // Swapping the operands must negate the answer, except in rows that compare equal, which stay 0.
  for (auto& c : cases) {
    EXPECT_EQ(DoubleVsDouble(&c.a, &c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(DoubleVsDouble(&c.b, &c.a), c.a == c.b || c.expected == 0 ? 0 : -c.expected) << c.b << " vs " << c.a;
  }
  struct {
    double a, b;
    int expected;
  } mags[] = {{-2.0, 1.0, 1}, {-1.0, 1.0, 0}, {1.0 + 1e-7, -1.0, 0}, {0.5, -1.0, -1}, {-0.0, 0.0, 0}};
  // AbsDoubleVsDouble compares magnitudes with the same tolerance, so -2 ranks above 1 and -1
  // equals 1.
  for (auto& m : mags) EXPECT_EQ(AbsDoubleVsDouble(&m.a, &m.b), m.expected) << m.a << " " << m.b;
  struct {
    float a, b;
    int expected;
  } floats[] = {{1.0f, 1.0001f, -1}, {1.0f, 1.000001f, 0}, {-0.0f, 0.0f, 0}, {-1.0f, 1.0f, -1},
                {-1.0f, -2.0f, 1},   {3e38f, 1e38f, 1},    {1e-40f, 0.0f, 1}};
  // As with doubles, 1 + 1e-6 equals 1 but 1 + 1e-4 does not; the subnormal 1e-40f still ranks
  // above 0.
  for (auto& f : floats) EXPECT_EQ(FloatVsFloat(&f.a, &f.b), f.expected) << f.a << " " << f.b;
  EXPECT_EQ(DoubleVsDouble(nullptr, &cases[0].a), 0);
}

TEST(Numeric, Sign) {
  struct {
    double x;
    int sign;
  } cases[] = {{-0.0, -1}, {0.0, 0}, {5e-324, 0}, {1.0, 1}, {-1.0, -1}, {kInf, 1}, {-kInf, -1}, {kNaN, 1}, {-kNaN, -1}};
  // dsign follows the sign bit for negative zero and NaN, so -0.0 gives -1, while +0.0 and the
  // smallest positive subnormal both give 0.
  for (auto& c : cases) EXPECT_EQ(dsign(&c.x), c.sign) << c.x;
}

TEST(Numeric, DoubleToInt) {
  struct {
    double x;
    int status;
    int32_t value;  // stored only with status 0
  } cases[] = {
      {0.5, 0, 0},
      {-0.5, 0, 0},
      {-0.0, 0, 0},
      {0.99999999999, 0, 0},
      {1.0, 0, 1},
      {-1.0, 0, -1},
      {2.7, 0, 2},
      {-2.7, 0, -2},
      {1.9999999999999998, 0, 2},  // the significand is first rounded to 32 bits
      {3.9999999, 0, 3},
      {2147483647.0, 0, 2147483647},
      {2147483647.4, 0, 2147483647},
      {2147483647.9999998, 1, 0},  // rounds up to 2^31: out of range, not wrapped
      {2147483648.0, 1, 0},
      {-2147483648.0, 0, INT32_MIN},
      {-2147483648.5, 0, INT32_MIN},
      {-2147483648.75, -1, 0},
      {-2147483649.0, -1, 0},
      {1e300, 1, 0},
      {-1e300, -1, 0},
      {kInf, 1, 0},
      {-kInf, -1, 0},
      {kNaN, 1, 0},
  };
  // out starts at 12345 so a failing conversion that writes would show. Values truncate toward
  // zero after the significand is rounded to 32 bits: 2^31 + 0.5 ties to 2^31, which fits as
  // INT32_MIN when negative, while 2^31 + 0.75 rounds to 2^31 + 1 and fails with -1. Status 1
  // means above the range, NaN included.
  for (auto& c : cases) {
    int32_t out = 12345;
    EXPECT_EQ(DoubleToInt(&c.x, &out), c.status) << c.x;
    EXPECT_EQ(out, c.status == 0 ? c.value : 12345) << c.x;
  }
}

TEST(Numeric, SixByteReal) {
  struct {
    double x;
    unsigned char six[6];
  } known[] = {
      {1.0, {129, 0, 0, 0, 0, 0}},       {-1.0, {129, 0, 0, 0, 0, 0x80}}, {0.5, {128, 0, 0, 0, 0, 0}},
      {3.0, {130, 0, 0, 0, 0, 0x40}},    {0.0, {0, 0, 0, 0, 0, 0}},       {1.9999999999999998, {130, 0, 0, 0, 0, 0}},
      {1e-300, {0, 0, 0, 0, 0, 0}},  // too small: zero
  };
  for (auto& k : known) {
    unsigned char six[6];
    // Filling with 0xAA first makes any byte left unwritten fail the comparison.
    std::memset(six, 0xAA, sizeof six);
    ASSERT_EQ(Numeric8to6(&k.x, six), 1) << k.x;
    EXPECT_EQ(std::memcmp(six, k.six, 6), 0) << k.x;
  }
  for (double x : {1.0, -1.0, 0.1, 123456.789, -1e-30, 1e30, M_PI, 1.7e38}) {
    unsigned char six[6], again[6];
    double back, back2;
    ASSERT_EQ(Numeric8to6(&x, six), 1) << x;
    ASSERT_EQ(Numeric6to8(six, &back), 1);
    // Round trips hold within 2^-39 of the value, and a value that came back from the format
    // encodes to the same six bytes.
    EXPECT_NEAR(back, x, std::fabs(x) * std::ldexp(1.0, -39)) << x;
    ASSERT_EQ(Numeric8to6(&back, again), 1);
    EXPECT_EQ(std::memcmp(six, again, 6), 0) << x;  // exact once in the format
    ASSERT_EQ(Numeric6to8(again, &back2), 1);
    EXPECT_EQ(back, back2);
  }
  for (double x : {1e300, kInf, -kInf, kNaN, 1.8e38}) {
    unsigned char six[6] = {1, 2, 3, 4, 5, 6};
    // Values beyond the format's range, such as 1.8e38 and 1e300, and non-finite ones return 0 and
    // leave the buffer untouched.
    EXPECT_EQ(Numeric8to6(&x, six), 0) << x;
    EXPECT_EQ(six[0], 1);
  }
  const unsigned char largest[6] = {255, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  double big;
  ASSERT_EQ(Numeric6to8(largest, &big), 1);
  // The largest pattern decodes to (2 - 2^-39)·2^126; a pattern whose first byte is 0 decodes to
  // 0.0 whatever the other bytes hold.
  EXPECT_EQ(big, std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
  const unsigned char zero[6] = {0, 9, 9, 9, 9, 0x89};
  ASSERT_EQ(Numeric6to8(zero, &big), 1);
  EXPECT_EQ(big, 0.0);
  EXPECT_EQ(Numeric6to8(nullptr, &big), 0);
}
