// Extended entity data: entries of a kind-16 graphic, values in raw and text form, and every
// way out kept inside the caller's buffer.
#include <drawbase/eed.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads a length-prefixed block: the first byte counts the bytes after it, and the string keeps
// that prefix too, so a block {2, 0x0A, 0x1B} yields a 3-byte string.
std::string Bytes(DB_UINT_PTR word) {
  const auto* b = reinterpret_cast<const unsigned char*>(word);
  return std::string(reinterpret_cast<const char*>(b), std::size_t(b[0]) + 1);
}

// Each test gets a fresh DB_GRF_TYPE_EED graphic and the entry table it carries; tear-down
// disposes that holder.
class Eed : public ::testing::Test {
 protected:
  // An ASSERT failing here skips the test body, so every test can use the holder and table without
  // null checks.
  void SetUp() override {
    holder = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_EED, nullptr, 0);
    ASSERT_NE(holder, nullptr);
    table = GraphicGetEED(holder);
    ASSERT_NE(table, nullptr);
  }
  void TearDown() override { GraphicDispose(&holder); }
  // Fills the buffer with '#' and converts in text mode (last argument 1). c_str() stops at the
  // first NUL, so any '#' left unwritten before a terminator shows up in the compared string; a
  // zero return becomes the "<failed>" marker.
  std::string ToText(WORD group, DB_UINT_PTR data, DWORD size = 64) {
    std::string out(size, '#');
    if (!EEDToPtr(group, out.data(), data, size, 1)) return "<failed>";
    return out.c_str();
  }
  HGRAPHIC holder = nullptr;
  HTABLE table = nullptr;
};

// Only the EED kind carries a table: a general graphic and a null handle both give null.
TEST_F(Eed, OnlyKind16HasATable) {
  HGRAPHIC line = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 0);
  EXPECT_EQ(GraphicGetEED(line), nullptr);
  EXPECT_EQ(GraphicGetEED(nullptr), nullptr);
  GraphicDispose(&line);
}

// Each case parses `in` as text, stores it as an entry and reads it back as text. Worked cases:
// group 1002 keeps only the first character ("{x" gives "{"), an odd-length hex string gets its
// last digit as a byte of its own ("ABC" gives "AB0C"), and 1071 clamps the oversized
// "99999999999" to 2147483647.
TEST_F(Eed, TextAndRawForms) {
  struct Case {
    WORD group;
    const char* in;
    const char* out;
  } cases[] = {
      {1000, "abc", "abc"}, {1001, "APP", "APP"}, {1002, "{x", "{"},  {1004, "0A1B", "0A1B"},
      {1004, "ABC", "AB0C"}, {1004, "", ""},     {1005, "1F", "1F"}, {1070, "-123", "-123"},
      {1071, "99999999999", "2147483647"},       {1040, "0.5", "0.5"}, {1010, "2.75", "2.75"},
  };
  for (const Case& c : cases) {
    DB_UINT_PTR data = EEDFromPtr(c.group, c.in, nullptr, 1);
    DWORD entry = EEDNew(table, c.group, data);
    // A zero entry means EEDNew refused; the streamed group names the failing case.
    ASSERT_NE(entry, 0u) << c.group;
    EXPECT_EQ(EEDGetGroup(table, entry), c.group);
    EXPECT_EQ(ToText(c.group, data), c.out) << c.group << " " << c.in;
  }
  // Hex text becomes a length-prefixed block: "0A1B" gives prefix 2, then bytes 0x0A and 0x1B.
  DB_UINT_PTR hex = EEDFromPtr(1004, "0A1B", nullptr, 1);
  EXPECT_EQ(Bytes(hex), std::string("\x02\x0A\x1B", 3));
  // The unpaired trailing digit becomes the low half of a byte: "ABC" gives 0xAB, 0x0C.
  DB_UINT_PTR odd = EEDFromPtr(1004, "ABC", nullptr, 1);
  EXPECT_EQ(Bytes(odd), std::string("\x02\xAB\x0C", 3));
  // Group 1005 is not a block: the hex value sits in the data word itself, so "1F" gives 31.
  EXPECT_EQ(EEDFromPtr(1005, "1F", nullptr, 1), 31u);
  // A real is kept in single precision.
  DB_UINT_PTR real = EEDFromPtr(1040, "0.1", nullptr, 1);
  // The low 32 bits of the word are copied into a float with memcpy. Equality with 0.1f holds only
  // if the value was stored in single precision, since the double nearest 0.1 differs.
  float f;
  uint32_t bits = uint32_t(real);
  std::memcpy(&f, &bits, 4);
  EXPECT_EQ(f, 0.1f);
  // Raw forms.
  const unsigned char chunk[] = {3, 1, 2, 3};
  // In raw mode (last argument 0) a 1004 source is already a prefixed block, and the same 4 bytes
  // come back: prefix 3 and the three bytes it counts.
  DB_UINT_PTR raw = EEDFromPtr(1004, chunk, nullptr, 0);
  EXPECT_EQ(Bytes(raw), std::string(reinterpret_cast<const char*>(chunk), 4));
  int32_t n = -7;
  // A raw 1070 value is read from an int32; it sits in the low 32 bits of the word, so casting
  // through uint32_t to int32_t recovers the sign.
  EXPECT_EQ(int32_t(uint32_t(EEDFromPtr(1070, &n, nullptr, 0))), -7);
  int32_t back = 0;
  // Raw output writes the integer into a 4-byte target and reports 1.
  EXPECT_EQ(EEDToPtr(1070, &back, uint32_t(int32_t(-7)), sizeof back, 0), 1);
  EXPECT_EQ(back, -7);
  // No value outside the groups, and none for the groups without one.
  EXPECT_EQ(EEDFromPtr(999, "1", nullptr, 1), 0u);
  EXPECT_EQ(EEDFromPtr(1073, "1", nullptr, 1), 0u);
  EXPECT_EQ(EEDFromPtr(1060, "1", nullptr, 1), 0u);
  // These three blocks were never handed to an entry, so the test releases them; the blocks made
  // in the loop went into entries and are not released here.
  for (DB_UINT_PTR* p : {&hex, &odd, &raw}) DBAPIDisposeEx(reinterpret_cast<void*>(*p));
}

// Sizes per kind: "abc" takes 4 bytes with its terminator, the hex block 3 (prefix plus two
// bytes), an integer 0 because it lives in the word, and a point entry one VertexStruct.
TEST_F(Eed, SizesAndRelease) {
  DWORD text = EEDNew(table, 1000, EEDFromPtr(1000, "abc", nullptr, 1));
  DWORD chunk = EEDNew(table, 1004, EEDFromPtr(1004, "0A1B", nullptr, 1));
  DWORD number = EEDNew(table, 1070, EEDFromPtr(1070, "5", nullptr, 1));
  DWORD point = EEDNew(table, 1010, EEDFromPtr(1010, "1", nullptr, 1));
  EXPECT_EQ(EEDGetSize(table, text), 4u);
  EXPECT_EQ(EEDGetSize(table, chunk), 3u);
  EXPECT_EQ(EEDGetSize(table, number), 0u);
  EXPECT_EQ(EEDGetSize(table, point), sizeof(VertexStruct));
  // Releasing clears the data word: a second release frees nothing twice.
  for (DWORD e : {text, chunk, point}) {
    // Release must null the entry's data, so the second release below has nothing left to free and
    // the size falls to 0.
    EEDDisposeData(table, e);
    EXPECT_EQ(TableEntryGetData(table, e, nullptr), nullptr);
    EEDDisposeData(table, e);
    EXPECT_EQ(EEDGetSize(table, e), 0u);
  }
  // Releasing data never removes an entry: all four are still counted.
  EXPECT_EQ(TableCount(table), 4u);  // the entries stay
}

// One vertex gathers a point from its three groups; each entry keeps a vertex of its own.
TEST_F(Eed, PointEntriesOwnTheirVertices) {
  // Passed as the third argument, v collects each coordinate group as it is parsed.
  HVERTEX v = VertexNewEx(0, 0, 0);
  DB_UINT_PTR x = EEDFromPtr(1010, "1", v, 1);
  DB_UINT_PTR y = EEDFromPtr(1020, "2", v, 1);
  double z_value = 3;
  DB_UINT_PTR z = EEDFromPtr(1030, &z_value, v, 0);
  EXPECT_EQ(v->x, 1);
  EXPECT_EQ(v->y, 2);
  EXPECT_EQ(v->z, 3);
  EXPECT_NE(x, y);
  EXPECT_NE(y, z);
  // Each group returns a vertex of its own, never the gathering vertex v; z already holds the x
  // written by the 1010 call.
  EXPECT_NE(z, reinterpret_cast<DB_UINT_PTR>(v));
  EXPECT_EQ(reinterpret_cast<HVERTEX>(z)->x, 1);  // the point so far
  // The three entries take x, y and z, each a separate vertex.
  DWORD ex = EEDNew(table, 1010, x), ey = EEDNew(table, 1020, y), ez = EEDNew(table, 1030, z);
  EXPECT_EQ(ToText(1020, y), "2");
  double read = 0;
  // In raw mode a 1030 entry is read out as a double.
  EXPECT_EQ(EEDToPtr(1030, &read, z, sizeof read, 0), 1);
  EXPECT_EQ(read, 3);
  // The holder's copy has entries of its own; both release theirs.
  HGRAPHIC copy = GraphicCopyEx(holder, nullptr, nullptr, 0);
  ASSERT_NE(copy, nullptr);
  HTABLE copied = GraphicGetEED(copy);
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied, table);
  EXPECT_EQ(TableCount(copied), 3u);
  EXPECT_NE(TableEntryGetData(copied, 1, nullptr), TableEntryGetData(table, ex, nullptr));
  GraphicDispose(&copy);
  // y's vertex is released through its entry before tear-down.
  EEDDisposeData(table, ey);
  (void)ez;
  // v was only the gathering vertex and no entry holds it, so the test frees it.
  VertexDispose(&v);
}

// Each case fills 16 bytes with '#', converts into the first `size` bytes, then checks that
// nothing at or past `size` changed and that a failure leaves even byte 0 untouched. The needs
// traced by the cases: "hello" takes 6 bytes in text, and 3 still succeed truncated to "he";
// "-123456" takes 8 and fails at 7; "ABCDEF" takes 7; the 4-byte raw hex block fails at 3; a raw
// point needs 8; a 1002 character fails at size 1; group 1060 fails at any size.
TEST_F(Eed, NothingIsWrittenOutsideTheBuffer) {
  DB_UINT_PTR text = EEDFromPtr(1000, "hello", nullptr, 1);
  DB_UINT_PTR chunk = EEDFromPtr(1004, "0A1B2C", nullptr, 1);
  DB_UINT_PTR point = EEDFromPtr(1010, "123.5", nullptr, 1);
  struct Case {
    WORD group;
    DB_UINT_PTR data;
    DWORD size;
    int text;
    int ok;
    const char* expect;  // text forms
  } cases[] = {
      {1000, text, 0, 1, 0, nullptr},  {1000, text, 3, 1, 1, "he"},   {1000, text, 6, 1, 1, "hello"},
      {1004, chunk, 5, 1, 1, "0A1B"},  {1004, chunk, 2, 1, 1, ""},    {1004, chunk, 3, 0, 0, nullptr},
      {1004, chunk, 4, 0, 1, nullptr}, {1070, uint32_t(-123456), 7, 1, 0, nullptr},
      {1070, uint32_t(-123456), 8, 1, 1, "-123456"},                  {1070, 5, 3, 0, 0, nullptr},
      {1005, 0xABCDEF, 6, 1, 0, nullptr},                             {1005, 0xABCDEF, 7, 1, 1, "ABCDEF"},
      {1010, point, 4, 0, 0, nullptr}, {1010, point, 8, 0, 1, nullptr}, {1010, point, 5, 1, 0, nullptr},
      {1002, uint32_t('A'), 1, 1, 0, nullptr},                        {1060, 0, 8, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(EEDToPtr(c.group, buffer, c.data, c.size, c.text), c.ok) << c.group << " size " << c.size;
    // ASSERT stops at the first overwritten byte, so one overrun reports once rather than for
    // every later byte.
    for (std::size_t i = c.size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << c.group << " size " << c.size;
    if (!c.ok) {
      EXPECT_EQ(buffer[0], '#') << c.group << " size " << c.size;
    } else if (c.expect) {
      EXPECT_STREQ(buffer, c.expect);
    }
  }
  // A null output buffer is refused even with a usable size.
  EXPECT_EQ(EEDToPtr(1000, nullptr, text, 8, 1), 0);
  // The text and hex blocks are plain memory, while the point word is a vertex and goes through
  // VertexDispose.
  for (DB_UINT_PTR p : {text, chunk}) DBAPIDisposeEx(reinterpret_cast<void*>(p));
  HVERTEX v = reinterpret_cast<HVERTEX>(point);
  VertexDispose(&v);
}

// Entries that came from outside with damaged blocks are read only inside their blocks.
TEST_F(Eed, DamagedBlocksAreNeverReadPastTheirEnd) {
  // The block can be larger than asked for, so DBAPIMemSize is used to fill all of it and leave no
  // terminator anywhere.
  auto* text = static_cast<char*>(DBAPINewEx(4));
  std::memset(text, 'x', DBAPIMemSize(text));  // no terminator anywhere in the block
  DWORD t = EEDNew(table, 1000, reinterpret_cast<DB_UINT_PTR>(text));
  auto* chunk = static_cast<unsigned char*>(DBAPINewEx(3));
  chunk[0] = 200;  // announces more bytes than the block holds
  DWORD c = EEDNew(table, 1004, reinterpret_cast<DB_UINT_PTR>(chunk));
  // Both sizes are 0 because each is checked against the block's real size rather than trusted
  // from the terminator or the prefix.
  EXPECT_EQ(EEDGetSize(table, t), 0u);
  EXPECT_EQ(EEDGetSize(table, c), 0u);
  // The 600-byte buffer is large enough that only the block bounds can make these reads fail.
  char out[600];
  EXPECT_EQ(EEDToPtr(1000, out, reinterpret_cast<DB_UINT_PTR>(text), sizeof out, 1), 0);
  EXPECT_EQ(EEDToPtr(1004, out, reinterpret_cast<DB_UINT_PTR>(chunk), sizeof out, 1), 0);
  EXPECT_EQ(EEDToPtr(1004, out, reinterpret_cast<DB_UINT_PTR>(chunk), sizeof out, 0), 0);
}

// 510 hex digits make 255 bytes, the most a one-byte prefix can count, and the prefix reads 255.
// One more digit needs 256 bytes and is refused instead of letting the prefix wrap. A non-hex
// digit or a space also refuses the whole string.
TEST_F(Eed, HexTextIsCheckedNotWrapped) {
  std::string longest(510, 'F');
  DB_UINT_PTR full = EEDFromPtr(1004, longest.c_str(), nullptr, 1);
  ASSERT_NE(full, 0u);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(full)[0], 255);
  DBAPIDisposeEx(reinterpret_cast<void*>(full));
  EXPECT_EQ(EEDFromPtr(1004, (longest + "F").c_str(), nullptr, 1), 0u);
  EXPECT_EQ(EEDFromPtr(1004, "0G", nullptr, 1), 0u);
  EXPECT_EQ(EEDFromPtr(1004, "12 4", nullptr, 1), 0u);
}

}  // namespace
