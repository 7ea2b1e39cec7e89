/*
 * Tests the automation layer: counted strings, variants whose copy and clear own and release what
 * they hold, by-reference variants resolved by DbVariantCopyInd, safe arrays with locking, bounds
 * and element ownership, deep copies under injected allocation failure, and reference-counted
 * interfaces. Thing reports its destruction through a bool the test owns, so a test can see
 * exactly when the last reference goes. Text builds a u16string from a counted string's stored
 * length, so embedded zeros survive and a null string reads as empty.
 */
#include <drawbase/automation.h>
#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include "common/fault_sweep.h"

#include <cstring>
#include <string>

namespace {

constexpr DbGuid kIidThing = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// A counted object that records when it dies.
class Thing : public DbRefCounted<IDbUnknown> {
 public:
  explicit Thing(bool* dead) : DbRefCounted(kIidThing), dead_(dead) {}
  ~Thing() override { *dead_ = true; }

 private:
  bool* dead_;
};

std::u16string Text(BSTR s) { return std::u16string(s ? s : u"", DbSysStringLen(s)); }

}  // namespace

TEST(Automation, StringsAreLengthPrefixedAndTerminated) {
  BSTR s = DbSysAllocString(u"Layer");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(DbSysStringLen(s), 5u);
  // The byte length is two bytes per UTF-16 unit: 5 units give 10 bytes, not counting the
  // terminator.
  EXPECT_EQ(DbSysStringByteLen(s), 10u);
  EXPECT_EQ(s[5], u'\0');
  // Embedded zeros are part of a counted string.
  BSTR z = DbSysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(Text(z), std::u16string(u"a\0b", 3));
  BSTR blank = DbSysAllocStringLen(nullptr, 4);
  ASSERT_NE(blank, nullptr);
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(blank[i], 0);
  EXPECT_EQ(DbSysAllocString(nullptr), nullptr);
  EXPECT_EQ(DbSysStringLen(nullptr), 0u);
  DbSysFreeString(nullptr);
  // A length whose byte count overflows fails with the out-of-memory code.
  DBAPIResult(1);
  // 0x80000000 characters at 2 bytes each is 2^32 bytes, one more than a 32-bit byte count can
  // hold.
  EXPECT_EQ(DbSysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(DBAPIResult(1), 1);
  DbSysFreeString(s);
  DbSysFreeString(z);
  DbSysFreeString(blank);
}

TEST(Automation, VariantCopyIsDeepAndClearReleases) {
  bool dead = false;
  auto* thing = new Thing(&dead);
  {
    CDbVariant a, b, c;
    a.vt = VT_BSTR;
    a.bstrVal = DbSysAllocString(u"Solid");
    ASSERT_EQ(DbVariantCopy(&b, &a), DB_S_OK);
    EXPECT_EQ(b.vt, VT_BSTR);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_EQ(Text(b.bstrVal), u"Solid");

    c.vt = VT_UNKNOWN;
    c.punkVal = thing;  // c takes over the creator's reference
    ASSERT_EQ(DbVariantCopy(&b, &c), DB_S_OK);  // b's string is released first
    // One reference is c's original; the other was added by DbVariantCopy into b.
    EXPECT_EQ(thing->References(), 2u);
    EXPECT_EQ(DbVariantCopy(&b, &b), DB_S_OK);  // self-copy changes nothing
    EXPECT_EQ(thing->References(), 2u);
    DbVariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
    EXPECT_EQ(thing->References(), 1u);
  }
  // Leaving the block clears a, b and c; c held the last reference, so Thing has been destroyed.
  EXPECT_TRUE(dead);
}

TEST(Automation, CopyIndDereferencesByValueKinds) {
  int32_t number = 42;
  VARIANT_BOOL flag = VARIANT_TRUE;
  BSTR name = DbSysAllocString(u"CONTINUOUS");
  CDbVariant inner;
  inner.vt = VT_R8;
  inner.dblVal = 2.5;
  int object = 0;

  struct Case {
    DbVariant src;
    VARTYPE want_vt;
  };
  // These are plain DbVariant, not CDbVariant, so nothing clears them; they only point at locals
  // the test owns.
  DbVariant r_i4{}, r_bool{}, r_bstr{}, r_var{}, r_void{};
  r_i4.vt = VT_BYREF | VT_I4, r_i4.plVal = &number;
  r_bool.vt = VT_BYREF | VT_BOOL, r_bool.pboolVal = &flag;
  r_bstr.vt = VT_BYREF | VT_BSTR, r_bstr.pbstrVal = &name;
  r_var.vt = VT_BYREF | VT_VARIANT, r_var.pvarVal = &inner;
  r_void.vt = VT_BYREF | VT_VOID, r_void.byref = &object;
  // A by-reference VARIANT resolves to the inner variant's own type (VT_R8 here); a VOID reference
  // has no value to read, so it keeps its by-reference type.
  const Case cases[] = {{r_i4, VT_I4}, {r_bool, VT_BOOL}, {r_bstr, VT_BSTR}, {r_var, VT_R8},
                        {r_void, VT_BYREF | VT_VOID}};
  for (const Case& c : cases) {
    CDbVariant out;
    ASSERT_EQ(DbVariantCopyInd(&out, &c.src), DB_S_OK) << c.src.vt;
    EXPECT_EQ(out.vt, c.want_vt);
  }
  CDbVariant out;
  ASSERT_EQ(DbVariantCopyInd(&out, &r_bstr), DB_S_OK);
  EXPECT_NE(out.bstrVal, name);  // a copy of its own
  EXPECT_EQ(Text(out.bstrVal), u"CONTINUOUS");
  ASSERT_EQ(DbVariantCopyInd(&out, &r_void), DB_S_OK);
  EXPECT_EQ(out.byref, &object);  // the opaque pointer travels as it is
  // VariantCopy keeps a reference a reference.
  ASSERT_EQ(DbVariantCopy(&out, &r_i4), DB_S_OK);
  EXPECT_EQ(out.vt, VT_BYREF | VT_I4);
  EXPECT_EQ(out.plVal, &number);
  // In place: the cell becomes the value it referred to.
  DbVariant in_place = r_i4;
  // Source and destination are the same cell, so the referenced value has to be read before the
  // cell is overwritten.
  ASSERT_EQ(DbVariantCopyInd(&in_place, &in_place), DB_S_OK);
  EXPECT_EQ(in_place.vt, VT_I4);
  EXPECT_EQ(in_place.lVal, 42);
  // A null reference is refused and the destination keeps what it had.
  DbVariant broken{};
  broken.vt = VT_BYREF | VT_I4;
  EXPECT_EQ(DbVariantCopyInd(&out, &broken), DB_E_INVALIDARG);
  EXPECT_EQ(out.vt, VT_BYREF | VT_I4);
  DbSysFreeString(name);
}

TEST(Automation, UnknownTypesAreRefused) {
  DbVariant v{};
  v.vt = 0x0FFF;
  EXPECT_EQ(DbVariantClear(&v), DB_DISP_E_BADVARTYPE);
  CDbVariant out;
  EXPECT_EQ(DbVariantCopy(&out, &v), DB_DISP_E_BADVARTYPE);
  // VT_EMPTY is not accepted as an element type, so no vector is made.
  EXPECT_EQ(DbSafeArrayCreateVector(VT_EMPTY, 0, 3), nullptr);
  EXPECT_EQ(DbVariantClear(nullptr), DB_E_INVALIDARG);
}

TEST(Automation, ArraysHoldCopyAndReleaseTheirElements) {
  DbSafeArray* m = DbSafeArrayCreateVector(VT_R8, 0, 16);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(DbSafeArrayGetDim(m), 1u);
  EXPECT_EQ(DbSafeArrayGetElemsize(m), 8u);
  double* data = nullptr;
  ASSERT_EQ(DbSafeArrayAccessData(m, reinterpret_cast<void**>(&data)), DB_S_OK);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(data[i], 0.0);
  data[5] = 1.5;
  // While the data pointer from AccessData is outstanding, the array cannot be destroyed.
  EXPECT_EQ(DbSafeArrayDestroy(m), DB_DISP_E_ARRAYISLOCKED);
  ASSERT_EQ(DbSafeArrayUnaccessData(m), DB_S_OK);
  // The only lock was already given back, so a second unaccess has nothing to undo.
  EXPECT_EQ(DbSafeArrayUnaccessData(m), DB_E_UNEXPECTED);
  int32_t at = 5;
  double got = 0;
  ASSERT_EQ(DbSafeArrayGetElement(m, &at, &got), DB_S_OK);
  EXPECT_EQ(got, 1.5);
  at = 16;
  // Sixteen elements from lower bound 0 end at index 15; 16 is one past the end.
  EXPECT_EQ(DbSafeArrayGetElement(m, &at, &got), DB_DISP_E_BADINDEX);

  DbSafeArray* names = DbSafeArrayCreateVector(VT_BSTR, 1, 2);
  ASSERT_NE(names, nullptr);
  int32_t lo = 0, hi = 0;
  DbSafeArrayGetLBound(names, 1, &lo);
  DbSafeArrayGetUBound(names, 1, &hi);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  BSTR s = DbSysAllocString(u"Layer");
  at = 2;
  ASSERT_EQ(DbSafeArrayPutElement(names, &at, s), DB_S_OK);
  DbSysFreeString(s);  // the array holds its own copy
  at = 0;
  EXPECT_EQ(DbSafeArrayPutElement(names, &at, nullptr), DB_DISP_E_BADINDEX);

  // A variant holding an array copies the array deeply.
  CDbVariant a, b;
  a.vt = VT_ARRAY | VT_BSTR;
  a.parray = names;
  ASSERT_EQ(DbVariantCopy(&b, &a), DB_S_OK);
  ASSERT_NE(b.parray, names);
  BSTR back = nullptr;
  at = 2;
  ASSERT_EQ(DbSafeArrayGetElement(b.parray, &at, &back), DB_S_OK);
  EXPECT_EQ(Text(back), u"Layer");
  DbSysFreeString(back);
  EXPECT_EQ(DbSafeArrayDestroy(m), DB_S_OK);
}

TEST(Automation, FailedAllocationsLeaveNothingBehind) {
  // Fail each allocation of a deep copy in turn: the copy reports it, the destination is
  // empty, the source is intact and nothing leaks (the sanitizer build checks the last part).
  CDbVariant src;
  src.vt = VT_ARRAY | VT_VARIANT;
  src.parray = DbSafeArrayCreateVector(VT_VARIANT, 0, 3);
  ASSERT_NE(src.parray, nullptr);
  // The cells are written straight into the array's data; the array owns these strings and frees
  // them when src is cleared.
  auto* cells = static_cast<DbVariant*>(src.parray->pvData);
  cells[0].vt = VT_BSTR;
  cells[0].bstrVal = DbSysAllocString(u"one");
  cells[1].vt = VT_I4;
  cells[1].lVal = 7;
  cells[2].vt = VT_BSTR;
  cells[2].bstrVal = DbSysAllocString(u"three");
  int failures = SweepAllocations([&](const FaultRun& run) {
    CDbVariant out;
    run.Arm();
    HRESULT hr = DbVariantCopy(&out, &src);
    bool fired = run.Fired();
    DBAPITestFailAllocAt(0);
    if (!fired) {
      EXPECT_EQ(hr, DB_S_OK);
      return false;
    }
    EXPECT_EQ(hr, DB_E_OUTOFMEMORY);
    EXPECT_EQ(out.vt, VT_EMPTY);
    EXPECT_EQ(DBAPIResult(1), 1);
    return true;
  });
  // The I4 cell allocates nothing, so a deep copy of three cells makes exactly four allocations.
  EXPECT_EQ(failures, 4);  // descriptor, data, two strings
  EXPECT_EQ(Text(cells[2].bstrVal), u"three");
}

TEST(Automation, InterfacesAnswerTheirIdentifiers) {
  bool dead = false;
  auto* thing = new Thing(&dead);
  void* out = nullptr;
  EXPECT_EQ(thing->QueryInterface(IID_IDbUnknown, &out), DB_S_OK);
  EXPECT_EQ(out, static_cast<IDbUnknown*>(thing));
  EXPECT_EQ(thing->QueryInterface(kIidThing, &out), DB_S_OK);
  EXPECT_EQ(thing->QueryInterface(IID_IDbDispatch, &out), DB_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(thing->QueryInterface(IID_IDbUnknown, nullptr), DB_E_POINTER);
  // One reference comes from new and one from each of the two successful queries; the refused
  // queries add none.
  EXPECT_EQ(thing->References(), 3u);
  {
    DbComPtr<IDbUnknown> held(thing);  // a reference of its own
    EXPECT_EQ(thing->References(), 4u);
  }
  thing->Release();
  thing->Release();
  EXPECT_FALSE(dead);
  // The two releases above undo the query references; this last one drops the count to zero and
  // runs the destructor.
  EXPECT_EQ(thing->Release(), 0u);
  EXPECT_TRUE(dead);
}
