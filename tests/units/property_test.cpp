// Formatting a value and reading the text back returns the value within the resolution the
// text shows, in every form and at every precision. A formatter may refuse a value only where
// its text could not be read back (the documented limits), never anywhere else.
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/unit_round_trip.h"

namespace {

using unit_round_trip::CheckAngle;
using unit_round_trip::CheckLength;

constexpr int kRounds = 4000;

double Random(std::mt19937_64& rng, double scale) {
  std::uniform_real_distribution<double> mag(-1, 1);
  std::uniform_int_distribution<int> exp(-6, 0);
  return mag(rng) * scale * std::pow(10.0, exp(rng));
}

TEST(Property, LengthsReadBackWithinResolution) {
  std::mt19937_64 rng(20261212);
  std::uniform_int_distribution<int> prec(0, 10);
  const uint16_t systems[] = {1, 2, 3, 4, 5, 6};
  for (uint16_t system : systems)
    for (int i = 0; i < kRounds; ++i) {
      double v = Random(rng, 1e6);
      std::string fault = CheckLength(v, system, prec(rng));
      ASSERT_EQ(fault, "");
    }
}

TEST(Property, AnglesReadBackWithinResolution) {
  std::mt19937_64 rng(1212);
  std::uniform_int_distribution<int> prec(0, 10);
  std::uniform_real_distribution<double> angle(-720, 720);
  std::uniform_int_distribution<int> dir(0, 1);
  const uint16_t systems[] = {0, 1, 2, 3, 4};
  for (uint16_t system : systems)
    for (int i = 0; i < kRounds; ++i) {
      double v = angle(rng);
      int p = prec(rng);
      std::string fault = CheckAngle(v, system, dir(rng), p);
      ASSERT_EQ(fault, "");
    }
}

// Values over the whole range of finite doubles: random bit patterns (every exponent equally
// likely), random mantissas at decimal exponents around the limits of the forms, and the
// limits themselves; each in every form at every precision, clamped ones included.
std::vector<double> WholeRangeValues() {
  std::mt19937_64 rng(7031);
  std::vector<double> values = {0.0,
                                -0.0,
                                DBL_TRUE_MIN,
                                DBL_MIN,
                                DBL_MAX,
                                -DBL_MAX,
                                4e-7,
                                12.0000004,
                                -11.9999999999,
                                DB_UNITS_WHOLE_MAX,
                                DB_UNITS_WHOLE_MAX - 1,
                                DB_UNITS_WHOLE_MAX - 0.5,
                                12 * DB_UNITS_WHOLE_MAX,
                                12 * (DB_UNITS_WHOLE_MAX - 1),
                                DB_UNITS_TEXT_MAX,
                                std::nextafter(DB_UNITS_TEXT_MAX, 0.0),
                                std::nextafter(DB_UNITS_TEXT_MAX, HUGE_VAL),
                                1e12,
                                1e20,
                                1e100};
  std::uniform_int_distribution<int> exp10(-30, 45);
  std::uniform_real_distribution<double> mantissa(1, 10);
  for (int i = 0; i < 400; ++i) {
    double v;
    do {
      uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
    } while (!std::isfinite(v));
    values.push_back(v);
    double m = mantissa(rng) * std::pow(10.0, exp10(rng));
    values.push_back(rng() % 2 ? m : -m);
  }
  return values;
}

TEST(Property, EveryFiniteValueReadsBackOrIsRefusedAtTheLimits) {
  const std::vector<double> values = WholeRangeValues();
  const uint16_t linear[] = {1, 2, 3, 4, 5, 6};
  const uint16_t angular[] = {0, 1, 2, 3, 4, 7};
  int faults = 0;
  for (double v : values)
    for (int p = -1; p <= 20; ++p) {
      for (uint16_t system : linear) {
        std::string fault = CheckLength(v, system, p);
        if (!fault.empty() && ++faults <= 10) ADD_FAILURE() << fault;
      }
      for (uint16_t system : angular) {
        std::string fault = CheckAngle(v, system, p & 1, p);
        if (!fault.empty() && ++faults <= 10) ADD_FAILURE() << fault;
      }
    }
  EXPECT_EQ(faults, 0);
}

// Beyond the limits nothing is written, and the text of the largest readable value is read.
TEST(Property, RefusedValuesGiveNoText) {
  char buf[64] = "x";
  EXPECT_EQ(LinearUnitToText(1e39, DB_LUNITS_DECIMAL, buf, sizeof buf, 2), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LinearUnitToText(-1e20, DB_LUNITS_ARCHITECTURAL, buf, sizeof buf, 4), 0);
  EXPECT_EQ(LinearUnitToText(1e20, DB_LUNITS_ENGINEERING, buf, sizeof buf, 2), 0);
  EXPECT_EQ(LinearUnitToText(DB_UNITS_WHOLE_MAX, DB_LUNITS_FRACTIONAL, buf, sizeof buf, 4), 0);
  EXPECT_EQ(AngularUnitToText(1e20, DB_AUNITS_DMS, 0, buf, sizeof buf, 2), 0);
  EXPECT_EQ(AngularUnitToText(1e100, DB_AUNITS_GRADS, 0, buf, sizeof buf, 2), 0);
  // Rounded to one digit, 2^127 shows as 2E+38, above what the parser reads.
  EXPECT_EQ(LinearUnitToText(std::nextafter(DB_UNITS_TEXT_MAX, 0.0), DB_LUNITS_SCIENTIFIC, buf,
                             sizeof buf, 0),
            0);
  EXPECT_GT(LinearUnitToText(DB_UNITS_WHOLE_MAX - 1, DB_LUNITS_FRACTIONAL, buf, sizeof buf, 4), 0);
  EXPECT_STREQ(buf, "9007199254740991");
  // Engineering inches keep the point in place.
  EXPECT_GT(LinearUnitToText(12.0000004, DB_LUNITS_ENGINEERING, buf, sizeof buf, 8), 0);
  EXPECT_STREQ(buf, "1'-0.0000004\"");
}

}  // namespace
