// The parameter cell: its kinds, the copy rule and the counted graphic reference.
#include "notify_fixture.h"

#include <drawbase/graphic.h>

#include <cstring>

using namespace notify_test;

namespace {

// A reference-counted sink that counts how many references it holds.
class CountingSink : public DbRefCounted<IDbUnknown> {};

// Zeroed so notify_refs starts at 0; only the mark is set.
GraphicStruct MakeGraphic() {
  GraphicStruct g;
  std::memset(&g, 0, sizeof g);
  g.mark = DB_MARK_GRAPHIC;
  return g;
}

// Only its address is used, as an object pointer.
int kDrawing;

}  // namespace

// Each constructor picks the VARTYPE shown and counts nothing. -1 becomes an unsigned VT_UI4 of
// 0xFFFFFFFF, a narrow string is stored as a BSTR, the matrix as 16 doubles and the bytes as a
// 5-element byte array, while a given variant keeps its own type. The cell itself is 24 bytes.
TEST(DbnfParamCell, KindsHaveTheirVariantTypes) {
  const double m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const unsigned char bytes[5] = {1, 2, 3, 4, 5};
  DbVariant v;
  DbVariantInit(&v);
  v.vt = VT_I4;
  v.lVal = -3;
  struct {
    DbnfParam p;
    VARTYPE vt;
  } cases[] = {
      {DbnfParam(static_cast<const void*>(&kDrawing)), VARTYPE(VT_BYREF | VT_VOID)},
      {DbnfParam(7u), VT_UI4},
      {DbnfParam(-1), VT_UI4},
      {DbnfParam(1.5), VT_R8},
      {DbnfParam(DbnfMatrix{m}), VARTYPE(VT_ARRAY | VT_R8)},
      {DbnfParam("name"), VT_BSTR},
      {DbnfParam(u"wide"), VT_BSTR},
      {DbnfParam(DbnfBytes{bytes, sizeof bytes}), VARTYPE(VT_ARRAY | VT_UI1)},
      {DbnfParam(v), VT_I4},
      {DbnfParam(), VT_EMPTY},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.p.var.vt, c.vt);
    EXPECT_EQ(c.p.counted, 0u);
  }
  EXPECT_EQ(cases[0].p.Object(), &kDrawing);
  EXPECT_EQ(cases[2].p.var.ulVal, 0xFFFFFFFFu);
  const DbSafeArray* matrix = cases[4].p.var.parray;
  ASSERT_EQ(matrix->rgsabound[0].cElements, 16u);
  EXPECT_EQ(static_cast<const double*>(matrix->pvData)[15], 16.0);
  EXPECT_EQ(std::u16string(cases[5].p.var.bstrVal), u"name");
  EXPECT_EQ(cases[7].p.var.parray->rgsabound[0].cElements, 5u);
  EXPECT_EQ(cases[8].p.var.lVal, -3);
  EXPECT_EQ(sizeof(DbnfParam), 24u);
}

// The length recorded is the block's whole allocated size from DBAPIMemSize, which may exceed the
// 10 bytes requested.
TEST(DbnfParamCell, HeapBlockCopiesItsWholeAllocatedSize) {
  void* block = DBAPINewEx(10);
  DbnfParam p(DbnfHeapBlock(block));
  EXPECT_EQ(p.var.parray->rgsabound[0].cElements, DBAPIMemSize(block));
  DBAPIDisposeEx(block);
}

// Each cell holding the interface takes one reference, and its copy another: 1 → 2 → 3, then back
// to 1 when both leave scope, and the test drops the last one.
TEST(DbnfParamCell, InterfaceCellHoldsOneReference) {
  auto* sink = new CountingSink;
  {
    DbnfParam p(static_cast<IDbUnknown*>(sink));
    EXPECT_EQ(sink->References(), 2u);
    DbnfParam copy(p);
    EXPECT_EQ(sink->References(), 3u);
  }
  EXPECT_EQ(sink->References(), 1u);
  sink->Release();
}

// Copies keep object pointers and by-reference booleans as the same pointers, but turn other
// by-reference values into the value itself: the int reference becomes VT_I4 12. Assignment
// follows the same rule.
TEST(DbnfParamCell, CopyRuleKeepsObjectsAndByRefBooleansDereferencesTheRest) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  int32_t number = 12;
  DbnfParam object(static_cast<const void*>(&kDrawing));
  DbnfParam boolRef;
  boolRef.var.vt = VT_BYREF | VT_BOOL;
  boolRef.var.pboolVal = &flag;
  DbnfParam intRef;
  intRef.var.vt = VT_BYREF | VT_I4;
  intRef.var.plVal = &number;

  DbnfParam c1(object), c2(boolRef), c3(intRef);
  EXPECT_EQ(c1.Object(), &kDrawing);
  EXPECT_EQ(c2.var.vt, VT_BYREF | VT_BOOL);
  EXPECT_EQ(c2.var.pboolVal, &flag);
  EXPECT_EQ(c3.var.vt, VT_I4);
  EXPECT_EQ(c3.var.lVal, 12);

  DbnfParam assigned("x");
  assigned = c3;
  EXPECT_EQ(assigned.var.vt, VT_I4);
}

// The caller's cell counts the graphic once and each queued or delivered copy once more: 1 alone,
// 2 while the record holds its copy or while the subscriber is called, back to 1 afterwards, and 0
// when the caller's cell goes. The subscriber runs twice, at the record's close and on immediate
// delivery.
TEST_F(NotifyTest, CountedGraphicIsCountedPerCellAndCopy) {
  GraphicStruct g = MakeGraphic();
  Sub s{"s", 0, [&](DWORD, DWORD count, DbnfParam* p, WORD) {
          ASSERT_EQ(count, 3u);
          EXPECT_EQ(p[2].counted & 0xFF, 1u);
          EXPECT_EQ(g.notify_refs, 2u);  // the caller's cell and the queued copy
        }};
  Advise(&kDrawing, NFE_DWG_GRF_ADD, &s);
  {
    DbnfParam graphic(&g);
    EXPECT_EQ(graphic.counted, 1u);
    EXPECT_EQ(g.notify_refs, 1u);
    {
      NotifyRecordScope scope(&kDrawing);
      DbnfParam parent(static_cast<const void*>(nullptr));
      NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3, scope.Object(), &parent, &graphic);
      EXPECT_EQ(g.notify_refs, 2u);
    }
    EXPECT_EQ(g.notify_refs, 1u);  // the record's copy went with the record
    // Immediate delivery copies and releases too.
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_GRF_ADD, 0, 3,
                       std::make_unique<DbnfParam>(static_cast<const void*>(&kDrawing)).get(),
                       std::make_unique<DbnfParam>().get(), &graphic);
    EXPECT_EQ(g.notify_refs, 1u);
  }
  EXPECT_EQ(g.notify_refs, 0u);
  EXPECT_EQ(Log().size(), 2u);
}

// Destroying a cell whose graphic count is already 0 leaves it at 0, and a counted flag on a plain
// number cell leaves its copy unaffected.
TEST_F(NotifyTest, CountThatIsAlreadyZeroStaysZero) {
  GraphicStruct g = MakeGraphic();
  {
    DbnfParam cell(&g);
    g.notify_refs = 0;  // someone else released it
  }
  EXPECT_EQ(g.notify_refs, 0u);
  // A counted flag on a cell that is not an object cell counts nothing.
  DbnfParam odd(5u);
  odd.counted = 1;
  DbnfParam copy(odd);
  EXPECT_EQ(copy.var.ulVal, 5u);
}

// A null cell pointer after the source is delivered as an empty cell; a null source sends nothing,
// so only one event is logged.
TEST_F(NotifyTest, NullParameterPointersAreReadAsEmptyCells) {
  Sub s{"s", 0, [](DWORD, DWORD count, DbnfParam* p, WORD) {
          ASSERT_EQ(count, 2u);
          EXPECT_EQ(p[1].var.vt, VT_EMPTY);
        }};
  Advise(&kDrawing, NFE_DWG_MODIFIED, &s);
  DbnfParam source(static_cast<const void*>(&kDrawing));
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 2, &source, static_cast<DbnfParam*>(nullptr));
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 1, static_cast<DbnfParam*>(nullptr));
  EXPECT_EQ(Log().size(), 1u);
}
