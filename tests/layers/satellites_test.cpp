// Layer filters and layer property override sets: their records, names, parents, what they
// announce, and a drawing without their tables.
#include "layers/layers_fixture.h"

using namespace layers_test;

namespace {

// The buffer starts zeroed, so if the call writes nothing the helper returns an empty string and
// the comparisons that use it fail.
std::u16string FullName(HDRAWING d, DWORD id) {
  WCHAR buf[256] = {};
  LayersFilterGetFullName(d, id, buf, 256);
  return buf;
}

TEST(LayerFilters, ParentsQueriesAndFullNames) {
  LayerApp s("filters");
  HDRAWING d = s.drawing;
  ASSERT_NE(LayersFilterGetHandle(d), nullptr);
  Recorder heard(d, {NFE_DWG_LAYERSFILTER_ADD, NFE_DWG_LAYERSFILTER_DELETE, NFE_DWG_LAYERSFILTER_CHANGE,
                     NFE_DWG_LAYERSFILTER_RENAME});
  DWORD top = LayersFilterNew(d, u"Top", u"*", 1, 0, 1, 0);
  DWORD child = LayersFilterNew(d, u"Child", u"W*", 2, top, 1, 0);
  ASSERT_NE(child, 0u);
  // Names are matched without regard to case, and asking for a name that is already taken returns
  // the existing filter's ID instead of failing or making a second filter. The new wildcard and
  // flags are not applied.
  EXPECT_EQ(LayersFilterNew(d, u"child", u"other", 0, 0, 1, 0), child);  // name taken
  EXPECT_EQ(FullName(d, child), u"Top/Child");
  // Lookup takes the slash-joined full path and also ignores case, so "top/child" finds the filter
  // created as "Top/Child".
  EXPECT_EQ(LayersFilterFind(d, u"top/child"), child);
  EXPECT_EQ(LayersFilterFind(d, u"Top"), top);
  EXPECT_EQ(std::u16string(LayersFilterGetWildCardPtr(d, child)), u"W*");
  EXPECT_EQ(LayersFilterSetWildCardPtr(d, child, u"D*", 0, 0), child);
  EXPECT_EQ(std::u16string(LayersFilterGetWildCardPtr(d, child)), u"D*");
  WORD flags = 0;
  DWORD parent = 0;
  // The flags read back are the 2 given at creation, which shows the wildcard change above left
  // them alone.
  ASSERT_EQ(LayersFilterGetData(d, child, &flags, &parent), 1);
  EXPECT_EQ(flags, 2);
  EXPECT_EQ(parent, top);
  // A filter cannot become its own ancestor.
  EXPECT_EQ(LayersFilterSetParent(d, top, child, 1, 0), 0u);
  // The refused call leaves no trace: Top keeps parent 0, so no cycle Top→Child→Top forms.
  EXPECT_EQ(LayersFilterGetParent(d, top), 0u);
  // "Child" is taken even though that filter sits under a different parent, so names are unique
  // across the whole table and not per level.
  EXPECT_EQ(LayersFilterSetName(d, top, u"Child", 1, 0), 0u);
  EXPECT_EQ(LayersFilterSetName(d, top, u"All", 1, 0), top);
  // The full name is built from the current names along the parent chain, so renaming the parent
  // shows up in the child at once.
  EXPECT_EQ(FullName(d, child), u"All/Child");
  EXPECT_EQ(LayersFilterDispose(d, child, 1, 0), 1);
  // A second dispose of the same ID finds nothing and answers 0.
  EXPECT_EQ(LayersFilterDispose(d, child, 1, 0), 0);
  // This pins the exact sequence of announced codes for the calls above. Any call that starts or
  // stops announcing changes this list.
  EXPECT_EQ(heard.Codes(), (std::vector<DWORD>{113, 113, 116, 114}));
  // Parents found again by their full names when IDs changed.
  DWORD a = LayersFilterNew(d, u"A", u"", 0, 0, 0, 0);
  DWORD b = LayersFilterNew(d, u"B", u"", 0, a, 0, 0);
  LayersFilterDispose(d, a, 0, 0);
  // Freed IDs are handed out again, so B's stored parent ID now names "Filler" and not a filter
  // called "A".
  ASSERT_EQ(LayersFilterNew(d, u"Filler", u"", 0, 0, 0, 0), a);  // takes A's old ID
  DWORD a2 = LayersFilterNew(d, u"A", u"", 0, 0, 0, 0);
  ASSERT_NE(a2, a);
  // The update looks each parent up again by its full name, so B moves to the new "A" (a2) and not
  // to whatever holds the old ID.
  EXPECT_EQ(LayersFiltersUpdateParentIDs(d), 1);
  EXPECT_EQ(LayersFilterGetParent(d, b), a2);
}

TEST(LayerOverrides, PerLayerRecordsBySetAndLayer) {
  LayerApp s("overrides");
  HDRAWING d = s.drawing;
  Recorder heard(d, {NFE_DWG_LAYERSOVERPROPS_ADD, NFE_DWG_LAYERSOVERPROPS_DELETE, NFE_DWG_LAYERSOVERPROPS_CHANGE,
                     NFE_DWG_LAYERSOVERPROPS_RENAME});
  DWORD walls = Add(d, u"Walls");
  DWORD set = LayersOverPropsNew(d, u"Print", 0, 1, 0);
  ASSERT_NE(set, 0u);
  // Names are matched case-insensitively here too. The duplicate returns the existing set's ID.
  EXPECT_EQ(LayersOverPropsNew(d, u"print", 0, 1, 0), set);
  EXPECT_EQ(LayersOverProps(d, u"PRINT"), set);
  // The handle found by name and the item data found by ID are the same value.
  EXPECT_EQ(LayersOverPropsHandle(d, u"Print"), LayersOverPropsGetItemData(d, set));
  LayerStruct r{};
  r.flags = DB_LAYER_VISIBLE;
  r.color = -3;  // normalised
  r.type = 1;
  r.width = 0.7;
  EXPECT_EQ(LayersOverPropsSetData(d, set, walls, &r, 1, 0), 1);
  LayerStruct got{};
  ASSERT_EQ(LayersOverPropsGetDataByName(d, set, u"walls", &got), 1);
  // The colour -3 stored above reads back as 0.
  EXPECT_EQ(got.color, 0);
  EXPECT_EQ(got.width, 0.7);
  // ID 1 has no record in this set, so the read answers 0 and leaves nothing to use in `got`.
  EXPECT_EQ(LayersOverPropsGetData(d, set, 1, &got), 0);
  // Passing null data removes the layer's record, which the read on the next line confirms.
  EXPECT_EQ(LayersOverPropsSetDataByName(d, set, u"Walls", nullptr, 1, 0), 1);
  EXPECT_EQ(LayersOverPropsGetData(d, set, walls, &got), 0);
  EXPECT_EQ(LayersOverPropsSetName(d, set, u"Plot", 1, 0), set);
  WCHAR name[16] = {};
  LayersOverPropsGetName(d, set, name, 16);
  EXPECT_EQ(std::u16string(name), u"Plot");
  // The record stays in the set so that teardown of the drawing has to free it.
  LayersOverPropsSetData(d, set, walls, &r, 0, 0);  // left for the drawing to release
  // An ID that names no set answers 0.
  EXPECT_EQ(LayersOverPropsDispose(d, 99, 1, 0), 0);
  EXPECT_EQ(heard.Codes(), (std::vector<DWORD>{118, 120, 120, 121}));
  // A drawing whose tables are gone answers 0.
  EXPECT_EQ(LayersOverPropsNew(nullptr, u"X", 0, 0, 0), 0u);
  EXPECT_EQ(LayersFilterNew(nullptr, u"X", u"", 0, 0, 0, 0), 0u);
}

}  // namespace
