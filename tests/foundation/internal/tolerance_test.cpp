/*
 * Tests the mixed double/float comparisons, the float sign helper and hex parsing against fixed
 * cases.
 */
#include "foundation/tolerance.h"

#include <gtest/gtest.h>

using namespace drawbase::foundation;

TEST(Tolerance, MixedComparisonsAndFloatSign) {
  struct {
    double d;
    float f;
    int expected;  // DoubleVsFloat(d, f)
  } cases[] = {{1.0, 1.0f, 0},  {0.0, 0.0f, 0},    {-0.0, 0.0f, 0},     {0.0, -0.0f, 0},
               {1.0001, 1.0f, 1}, {-1.0, 1.0f, -1}, {-2.0, -1.0f, -1},  {1e20, 1e20f, 0},
               {0.1, 0.1f, 0},  {3.0, 2.0f, 1}};
  for (auto& c : cases) {
    EXPECT_EQ(DoubleVsFloat(&c.d, &c.f), c.expected) << c.d << " " << c.f;
    // Swapping the operands must negate the result: for example, (1.0001, 1.0f) gives 1 one way
    // and -1 the other.
    EXPECT_EQ(FloatVsDouble(&c.f, &c.d), -c.expected) << c.f << " " << c.d;
  }
  float values[] = {-0.0f, 0.0f, 1e-45f, 2.0f, -2.0f};
  int signs[] = {-1, 0, 0, 1, -1};
  // Negative zero gives -1, while positive zero and the tiny 1e-45f both give 0.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fsign(&values[i]), signs[i]) << values[i];
  // Only the first four digits are read, so "12345" gives 0x1234.
  EXPECT_EQ(HexToWord("12345"), 0x1234);
  EXPECT_EQ(HexToWord("aB"), 0xAB);
  EXPECT_EQ(HexToWord(nullptr), 0);
}
