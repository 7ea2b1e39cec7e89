// Padding formatted numbers and suppressing zeros in place.
#include <drawbase/units.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct Case {
  const char* text;
  uint16_t flags;
  int system, precision;
  const char* result;
  int returned;
};

TEST(TextAddTrailingZeros, Rules) {
  const Case cases[] = {
      {"1.5", 0, 2, 3, "1.500", 1},
      {"2", 0, 2, 2, "2.00", 1},
      {"2", 0, 2, 0, "2", 1},
      {"-2.5", 0, 2, 3, "-2.500", 1},
      {"0.5", 0x4, 2, 2, ".50", 1},
      {"0", 0x4, 2, 2, ".00", 1},
      {"1.5", 0x8, 2, 3, "1.5", 0},
      {"0.5", 0xC, 2, 3, ".5", 0},
      {"1.2E+03", 0, 1, 3, "1.200E+03", 1},
      {"5 1/2", 0, 5, 4, "5 1/2", 0},
      // architectural zero suppression
      {"5'-0\"", 0, 4, 4, "5'", 1},
      {"5'-0\"", 1, 4, 4, "5'-0\"", 1},
      {"5'", 1, 4, 4, "5'-0\"", 1},
      {"5'", 3, 4, 4, "5'-0\"", 1},
      {"1/2\"", 1, 4, 4, "0'-0 1/2\"", 1},
      {"1/2\"", 2, 4, 4, "0'-0 1/2\"", 1},
      {"6\"", 2, 4, 4, "0'-6\"", 1},
      {"0", 1, 4, 4, "0'-0\"", 1},
      {"0", 2, 4, 4, "0'", 1},
      {"0", 3, 4, 4, "0\"", 1},
      {"-5'", 1, 4, 4, "-5'-0\"", 1},
      // engineering
      {"5'-0\"", 0, 3, 2, "5'", 1},
      {"5'-0.5\"", 0, 3, 2, "5'-.50\"", 1},
      {"5'-6\"", 1, 3, 2, "5'-6.00\"", 1},
      {"6\"", 2, 3, 2, "0'-6.00\"", 1},
      {"0.5\"", 0, 3, 1, ".5\"", 1},
  };
  // The same rules whether the caller gives the buffer's size or passes 0 in the reserved
  // argument (its buffer then holds the padded text); nothing past the result is touched.
  for (uint32_t size : {64u, 0u}) {
    for (const Case& c : cases) {
      char buf[64];
      std::memset(buf, 'G', sizeof buf);
      std::strcpy(buf, c.text);
      EXPECT_EQ(TextAddTrailingZeros(buf, size, c.flags, c.system, c.precision, nullptr),
                c.returned)
          << c.text << " size " << size;
      EXPECT_STREQ(buf, c.result) << c.text << " flags " << c.flags << " system " << c.system
                                  << " size " << size;
      const std::size_t used = std::max(std::strlen(buf), std::strlen(c.text)) + 1;
      for (std::size_t i = used; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'G') << c.text;
    }
  }
}

// Without a size, padding counts at most the 16 decimals any formatter writes, so the text
// grows by at most DB_TRAILING_ZEROS_GROWTH bytes whatever precision is asked for.
TEST(TextAddTrailingZeros, WithoutSizeGrowthIsBounded) {
  const char* texts[] = {"1", "0", "1.5", "6\"", "0.5\""};
  for (const char* text : texts) {
    for (int system : {2, 3}) {
      char buf[64];
      std::memset(buf, 'G', sizeof buf);
      std::strcpy(buf, text);
      EXPECT_EQ(TextAddTrailingZeros(buf, 0, 1, system, 1 << 30, nullptr), 1) << text;
      EXPECT_LE(std::strlen(buf), std::strlen(text) + DB_TRAILING_ZEROS_GROWTH) << buf;
      EXPECT_EQ(buf[std::strlen(text) + DB_TRAILING_ZEROS_GROWTH + 1], 'G') << text;
    }
  }
  char buf[64] = "1";
  EXPECT_EQ(TextAddTrailingZeros(buf, 0, 0, 2, 40, nullptr), 1);
  EXPECT_STREQ(buf, "1.0000000000000000");
}

TEST(TextAddTrailingZeros, NeverWritesPastTheBuffer) {
  // The text and two guard bytes; the padded text would need 7 bytes.
  char storage[8];
  std::memset(storage, 'G', sizeof storage);
  std::strcpy(storage, "1.5");
  EXPECT_EQ(TextAddTrailingZeros(storage, 5, 0, 2, 4, nullptr), 0);
  EXPECT_STREQ(storage, "1.5");
  EXPECT_EQ(storage[5], 'G');
  // A size of 1 byte more than the text: it may only shrink.
  char shrink[8] = "0.5";
  EXPECT_EQ(TextAddTrailingZeros(shrink, 4, 0xC, 2, 3, nullptr), 0);
  EXPECT_STREQ(shrink, ".5");
  char grow[8] = "1.5";
  EXPECT_EQ(TextAddTrailingZeros(grow, 4, 0, 2, 3, nullptr), 0);
  EXPECT_STREQ(grow, "1.5");
  // Exactly fitting is fine.
  char fit[6] = "1.5";
  EXPECT_EQ(TextAddTrailingZeros(fit, sizeof fit, 0, 2, 3, nullptr), 1);
  EXPECT_STREQ(fit, "1.500");
  EXPECT_EQ(TextAddTrailingZeros(nullptr, 10, 0, 2, 3, nullptr), 0);
  char huge[16] = "1";
  EXPECT_EQ(TextAddTrailingZeros(huge, sizeof huge, 0, 2, 1 << 30, nullptr), 0);
  EXPECT_STREQ(huge, "1");
}

}  // namespace
