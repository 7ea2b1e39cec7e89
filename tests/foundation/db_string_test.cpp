/*
 * Checks the narrow CDbString, which holds UTF-8, and the wide CDbString_w, which holds char16_t
 * text. Construction and assignment convert between the two encodings, empty strings give an empty
 * text instead of null, and comparisons ignore case across scripts. The remaining tests cover
 * buffer access, Adopt of a DBAPINewEx block, and BSTR copies made by AllocSysString and freed
 * with DbSysFreeString.
 */
#include <drawbase/automation.h>
#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
const char* kUpperUmlaut = "\xC3\x84rger";  // Ärger
const char* kLowerUmlaut = "\xC3\xA4rger";  // ärger
}  // namespace

TEST(DbString, EmptyStringsHoldNothingButNeverGiveNull) {
  // The casts choose the narrow or the wide constructor; a bare nullptr would match both and fail
  // to compile.
  CDbString a, b(""), c(static_cast<const char*>(nullptr)), d(static_cast<const WCHAR*>(nullptr));
  for (const CDbString* s : {&a, &b, &c, &d}) {
    EXPECT_TRUE(s->IsEmpty());
    ASSERT_NE(s->c_str(), nullptr);
    EXPECT_STREQ(static_cast<const char*>(*s), "");
  }
  CDbString_w w;
  ASSERT_NE(w.c_str(), nullptr);
  EXPECT_EQ(w.c_str()[0], 0);
  // GetBuffer on a still-empty string within its capacity gives null.
  EXPECT_EQ(a.GetBuffer(0), nullptr);
  EXPECT_EQ(w.GetBuffer(0), nullptr);
  a.ReleaseBuffer(0);  // no text: nothing to terminate
  EXPECT_TRUE(a.IsEmpty());
}

TEST(DbString, ConstructionConvertsBetweenNarrowAndWide) {
  // The wide literal holds one character above the 16-bit range as a surrogate pair, which has to
  // become a single four-byte UTF-8 sequence.
  CDbString narrow(u"\u00C4rger \U0001F600");
  EXPECT_STREQ(narrow.c_str(), "\xC3\x84rger \xF0\x9F\x98\x80");
  CDbString_w wide(kUpperUmlaut);
  EXPECT_EQ(std::u16string(wide.c_str()), u"\u00C4rger");
  CDbString copy(narrow);
  EXPECT_NE(copy.c_str(), narrow.c_str());
  EXPECT_STREQ(copy.c_str(), narrow.c_str());
  CDbString_w wcopy(wide);
  EXPECT_EQ(std::u16string(wcopy.c_str()), u"\u00C4rger");

  copy = "Layer";
  EXPECT_STREQ(copy.c_str(), "Layer");
  copy = u"Wide";
  EXPECT_STREQ(copy.c_str(), "Wide");
  copy = narrow;
  EXPECT_STREQ(copy.c_str(), narrow.c_str());
  wcopy = "Narrow";
  EXPECT_EQ(std::u16string(wcopy.c_str()), u"Narrow");
  wcopy = u"";
  EXPECT_TRUE(wcopy.IsEmpty());
  // Assigning a string its own text keeps it.
  copy = copy.c_str();
  EXPECT_STREQ(copy.c_str(), narrow.c_str());
  CDbString& alias = copy;
  copy = alias;
  EXPECT_STREQ(copy.c_str(), narrow.c_str());
  wide = wide.c_str();
  EXPECT_EQ(std::u16string(wide.c_str()), u"\u00C4rger");
}

TEST(DbString, ComparisonsIgnoreCaseInEveryScript) {
  const struct {
    const char* a;
    const char* b;
    int order;  // sign of a against b, case ignored
  } cases[] = {
      {"Layer", "LAYER", 0},   {kUpperUmlaut, kLowerUmlaut, 0},
      {"\xCE\xA3\xCE\xA9", "\xCF\x83\xCF\x89", 0},  // ΣΩ / σω
      {"Stra\xC3\x9F" "e", "STRASSE", 0},          // ß folds to ss
      {"abc", "ABD", -1},      {"abcd", "ABC", 1},   {"", "a", -1},
  };
  // When the texts agree up to the shorter length, the longer one sorts after: "abcd" against
  // "ABC" gives order 1, and "" against "a" gives -1.
  for (const auto& c : cases) {
    CDbString a(c.a), b(c.b);
    // The wide pair is built from the same UTF-8 bytes, so one table checks both classes through
    // conversion.
    CDbString_w wa(c.a), wb(c.b);
    EXPECT_EQ(a == b, c.order == 0) << c.a << " / " << c.b;
    EXPECT_EQ(a != b, c.order != 0) << c.a;
    EXPECT_EQ(a < b, c.order < 0) << c.a;
    EXPECT_EQ(b < a, c.order > 0) << c.a;
    EXPECT_EQ(a == c.b, c.order == 0) << c.a;
    EXPECT_EQ(c.b == a, c.order == 0) << c.a;
    EXPECT_EQ(c.a < b, c.order < 0) << c.a;
    EXPECT_EQ(wa == wb, c.order == 0) << c.a;
    EXPECT_EQ(wa < wb, c.order < 0) << c.a;
    EXPECT_EQ(wa != wb.c_str(), c.order != 0) << c.a;
    EXPECT_EQ(wa.c_str() < wb, c.order < 0) << c.a;
  }
}

TEST(DbString, BufferAccessGrowsKeepsAndCuts) {
  CDbString s("abc");
  EXPECT_EQ(s.GetBuffer(2), s.c_str());  // within capacity: the text itself
  // Growing to 10 characters needs 11 bytes with the terminator, which the check below reads back
  // from the block.
  char* p = s.GetBuffer(10);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");  // kept while growing
  EXPECT_GE(DBAPIMemSize(p), 11u);
  std::strcpy(p, "0123456789");
  s.ReleaseBuffer(4);
  EXPECT_STREQ(s.c_str(), "0123");
  s.ReleaseBuffer(10);  // not below the capacity: nothing happens
  EXPECT_STREQ(s.c_str(), "0123");
  EXPECT_STREQ(s.GetBufferSetLength(2), "01");
  char* q = s.GetBufferSetLength(20);
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "01");

  CDbString_w w;
  WCHAR* wp = w.GetBuffer(5);
  ASSERT_NE(wp, nullptr);
  EXPECT_EQ(wp[0], 0);
  // 12 bytes are six char16_t units, "hello" plus its terminator, matching the 5 characters and
  // terminator that GetBuffer(5) made room for.
  std::memcpy(wp, u"hello", 12);
  w.ReleaseBuffer(4);
  EXPECT_EQ(std::u16string(w.c_str()), u"hell");
  w.Empty();
  EXPECT_TRUE(w.IsEmpty());
}

TEST(DbString, AdoptTakesABlockAndSysStringsCopyOut) {
  auto* block = static_cast<char*>(DBAPINewEx(32));
  std::strcpy(block, "adopted");
  CDbString s("old");
  s.Adopt(block);
  EXPECT_EQ(s.c_str(), block);
  EXPECT_EQ(s.GetBuffer(7), block);   // capacity is the length
  EXPECT_NE(s.GetBuffer(8), block);   // beyond it the text moves
  EXPECT_STREQ(s.c_str(), "adopted");
  s.Adopt(const_cast<char*>(s.c_str()));  // adopting its own block changes nothing
  EXPECT_STREQ(s.c_str(), "adopted");

  auto* wblock = static_cast<WCHAR*>(DBAPINewEx(16));
  // 8 bytes copy "tak" and its terminator as four char16_t units into the 16-byte block.
  std::memcpy(wblock, u"tak", 8);
  CDbString_w w;
  w.Adopt(wblock);
  EXPECT_EQ(std::u16string(w.c_str()), u"tak");

  CDbString n(kUpperUmlaut);
  BSTR b = n.AllocSysString();
  ASSERT_NE(b, nullptr);
  // The six UTF-8 bytes become five UTF-16 units, since the first letter takes two bytes narrow
  // but one unit wide.
  EXPECT_EQ(DbSysStringLen(b), 5u);
  EXPECT_EQ(std::u16string(b), u"\u00C4rger");
  DbSysFreeString(b);
  BSTR e = CDbString().AllocSysString();  // an empty string gives an empty, not a null, string
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(DbSysStringLen(e), 0u);
  DbSysFreeString(e);
  BSTR wb = w.AllocSysString();
  EXPECT_EQ(std::u16string(wb), u"tak");
  DbSysFreeString(wb);
}
