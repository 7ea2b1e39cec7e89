// Formatting a random value and reading the text back returns the value within the
// resolution the text shows, in every form.
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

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
  for (uint16_t system : systems) {
    for (int i = 0; i < kRounds; ++i) {
      double v = Random(rng, 1e6);
      int p = prec(rng);
      char buf[128];
      ASSERT_GT(LinearUnitToText(v, system, buf, sizeof buf, p), 0);
      double back = 0, mm = 0;
      char* end = nullptr;
      uint16_t parse_system = system == 6 ? 2 : system;
      ASSERT_EQ(LinearTextToUnit(parse_system, buf, &back, &mm, &end, 0), 1)
          << buf << " system " << system;
      EXPECT_EQ(*end, 0) << buf;
      double resolution;
      if (system == 4 || system == 5) {
        resolution = std::ldexp(1.0, -p);
      } else if (system == 1) {
        double e = v == 0 ? 0 : std::floor(std::log10(std::fabs(v)));
        resolution = std::pow(10.0, e - p) * 1.0000001;
      } else {
        resolution = std::pow(10.0, -p);
      }
      EXPECT_LE(std::fabs(back - v), resolution / 2 * (1 + 1e-9) + 1e-9 * std::fabs(v))
          << v << " -> " << buf << " -> " << back << " system " << system << " precision " << p;
    }
  }
}

TEST(Property, AnglesReadBackWithinResolution) {
  std::mt19937_64 rng(1212);
  std::uniform_int_distribution<int> prec(0, 10);
  std::uniform_real_distribution<double> angle(-720, 720);
  std::uniform_int_distribution<int> dir(0, 1);
  const uint16_t systems[] = {0, 1, 2, 3, 4};
  for (uint16_t system : systems) {
    for (int i = 0; i < kRounds; ++i) {
      double v = angle(rng);
      int p = prec(rng);
      int direction = dir(rng);
      char buf[128];
      ASSERT_GT(AngularUnitToText(v, system, direction, buf, sizeof buf, p), 0);
      double back = 0, unit = 0;
      char* end = nullptr;
      ASSERT_EQ(AngularTextToUnit(system, buf, &back, &unit, &end, direction), 1)
          << buf << " system " << system;
      double resolution = std::pow(10.0, -p);
      double diff = std::fabs(back - v);
      if (system == 1 || system == 4) {
        resolution = p == 0 ? 1 : p == 1 ? 1.0 / 60 : std::pow(10.0, -(p >= 4 ? p - 4 : 0)) / 3600;
      }
      if (system == 4) {
        diff = std::fmod(std::fabs(back - v), 360.0);
        diff = std::min(diff, 360 - diff);
      }
      EXPECT_LE(diff, resolution / 2 * (1 + 1e-9) + 1e-9)
          << v << " -> " << buf << " -> " << back << " system " << system << " precision " << p;
    }
  }
}

}  // namespace
