#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The narrow functions and their wide twins behind one interface, so each case runs on both.
template <class C>
struct Api;
template <>
struct Api<char> {
  static constexpr auto Dup = DBAPIStrDup;
  static constexpr auto Cpy = DBAPIStrCpy;
  static constexpr auto Cat = DBAPIStrCat;
  static std::string T(const char* s) { return s; }
};
template <>
struct Api<char16_t> {
  static constexpr auto Dup = DBAPIStrDup_w;
  static constexpr auto Cpy = DBAPIStrCpy_w;
  static constexpr auto Cat = DBAPIStrCat_w;
  static std::u16string T(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }
};

template <class C>
class TextBuffer : public ::testing::Test {
 protected:
  using A = Api<C>;
  using S = std::basic_string<C>;
  void SetUp() override { DBAPIResult(1); }
};
using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(TextBuffer, CharTypes);

TYPED_TEST(TextBuffer, DupOfEmptyAllocatesOnlyWithAMinimum) {
  using A = typename TestFixture::A;
  uint32_t capacity = 99;
  void* owned = &capacity;
  uint64_t before = DBAPITestAllocCount();
  EXPECT_EQ(A::Dup(A::T("").c_str(), 0, &capacity, &owned), nullptr);
  EXPECT_EQ(A::Dup(nullptr, 0, &capacity, &owned), nullptr);
  EXPECT_EQ(DBAPITestAllocCount(), before);  // nothing allocated
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(DBAPIResult(0), 0);
  TypeParam* b = A::Dup(A::T("").c_str(), 16, &capacity, &owned);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(capacity, 16u);
  EXPECT_EQ(owned, b);
  EXPECT_GE(DBAPIMemSize(b), 16 * sizeof(TypeParam));
  DBAPIDisposeEx(owned);
  b = A::Dup(nullptr, 3, &capacity, &owned);  // a null source counts as empty
  EXPECT_EQ(typename TestFixture::S(b), A::T(""));
  DBAPIDisposeEx(owned);
}

TYPED_TEST(TextBuffer, CopyInPlaceOrIntoANewBlock) {
  using A = typename TestFixture::A;
  uint32_t capacity = 0;
  void* owned = nullptr;
  TypeParam* b = A::Dup(A::T("xyz").c_str(), 0, &capacity, &owned);
  ASSERT_EQ(capacity, 4u);
  EXPECT_EQ(A::Cpy(b, A::T("abc").c_str(), 0, &capacity, &owned), b);  // fits: in place
  EXPECT_EQ(typename TestFixture::S(b), A::T("abc"));
  TypeParam* grown = A::Cpy(b, A::T("abcd").c_str(), 0, &capacity, &owned);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, b);  // the old owned block was released (the sanitizer build checks it)
  EXPECT_EQ(owned, grown);
  EXPECT_EQ(capacity, 5u);
  EXPECT_EQ(typename TestFixture::S(grown), A::T("abcd"));
  // The source may be the buffer's own text, also when the buffer must grow.
  EXPECT_EQ(A::Cpy(grown, grown + 1, 0, &capacity, &owned), grown);
  EXPECT_EQ(typename TestFixture::S(grown), A::T("bcd"));
  TypeParam* again = A::Cpy(grown, grown, 40, &capacity, &owned);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(typename TestFixture::S(again), A::T("bcd"));
  EXPECT_EQ(capacity, 40u);
  // A null buffer is a duplicate; a null source empties the buffer in place.
  EXPECT_EQ(A::Cpy(again, nullptr, 0, &capacity, &owned), again);
  EXPECT_EQ(again[0], 0);
  DBAPIDisposeEx(owned);
  void* owned2 = nullptr;
  TypeParam* d = A::Cpy(nullptr, A::T("q").c_str(), 0, &capacity, &owned2);
  EXPECT_EQ(typename TestFixture::S(d), A::T("q"));
  EXPECT_EQ(owned2, d);
  DBAPIDisposeEx(owned2);
}

TYPED_TEST(TextBuffer, CatAppendsInPlaceOrIntoANewBlock) {
  using A = typename TestFixture::A;
  uint32_t capacity = 0;
  void* owned = nullptr;
  TypeParam* b = A::Dup(A::T("ab").c_str(), 4, &capacity, &owned);
  EXPECT_EQ(A::Cat(b, A::T("c").c_str(), 0, &capacity, &owned), b);
  EXPECT_EQ(typename TestFixture::S(b), A::T("abc"));
  TypeParam* grown = A::Cat(b, A::T("de").c_str(), 0, &capacity, &owned);
  ASSERT_NE(grown, b);
  EXPECT_EQ(typename TestFixture::S(grown), A::T("abcde"));
  EXPECT_EQ(capacity, 6u);
  EXPECT_EQ(owned, grown);
  // Appending the buffer to itself, growing: the source is read before the old block goes.
  TypeParam* twice = A::Cat(grown, grown, 0, &capacity, &owned);
  EXPECT_EQ(typename TestFixture::S(twice), A::T("abcdeabcde"));
  DBAPIDisposeEx(owned);
}

TYPED_TEST(TextBuffer, OversizedRequestsFailAndLeaveTheBufferAlone) {
  using A = typename TestFixture::A;
  uint32_t capacity = 0;
  void* owned = nullptr;
  TypeParam* b = A::Dup(A::T("keep").c_str(), 0, &capacity, &owned);
  for (uint32_t minimum : {uint32_t(INT32_MAX) + 1u, UINT32_MAX}) {
    DBAPIResult(1);
    uint64_t before = DBAPITestAllocCount();
    EXPECT_EQ(A::Cpy(b, A::T("x").c_str(), minimum, &capacity, &owned), nullptr);
    EXPECT_EQ(A::Cat(b, A::T("x").c_str(), minimum, &capacity, &owned), nullptr);
    EXPECT_EQ(DBAPITestAllocCount(), before);  // refused before asking the heap
    EXPECT_EQ(DBAPIResult(1), 1);
    EXPECT_EQ(typename TestFixture::S(b), A::T("keep"));
    EXPECT_EQ(capacity, 5u);
    EXPECT_EQ(owned, b);
  }
  // Without capacity or owned-block words the functions still work; nothing is released.
  TypeParam* loose = A::Cpy(b, A::T("longer text").c_str(), 0, nullptr, nullptr);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(typename TestFixture::S(b), A::T("keep"));
  DBAPIDisposeEx(loose);
  DBAPIDisposeEx(owned);
}

}  // namespace
