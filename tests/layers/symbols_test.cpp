// Every name of the layer, layer-set and colour families is in the library's dynamic symbols,
// where a host finds it with dlsym.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(LayerSymbols, EveryNameIsExported) {
  // RTLD_NOLOAD only returns a handle when the library is already in the process; otherwise the
  // second call loads it. Either way the test reads the same symbol table a host would see.
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The names are grouped by family. Adding a new exported function without listing it here leaves
  // it untested, and listing a name that is not exported fails the test.
  const char* names[] = {
      // layers
      "LayerGetHandle", "LayerNew", "LayerSet", "LayerDispose", "LayerGetName", "LayerSetName", "LayerGetID",
      "LayerGetReadOnly", "LayerSetReadOnly", "LayerGetFrozen", "LayerSetFrozen", "LayerGetVisible",
      "LayerSetVisible", "LayerGetColor", "LayerSetColor", "LayerGetOrder", "LayerSetOrder", "LayerGetType",
      "LayerSetType", "LayerGetWidth", "LayerSetWidth", "LayerGetBlueprintStyle", "LayerSetBlueprintStyle",
      "LayerDataSize", "LayersGetInvisibleOrFrozen", "LayersGetInvisibleOrFrozenOrReadOnly", "dbLayerIsVisible",
      "LayerIsVisibleInViewport", "LayerNewTemplate", "LayerTableCopy", "dbLayerGetData", "dbLayerSetData",
      "LayerTableSaveSectionToINI", "LayerTableLoadSectionFromINI",
      // layer filters and layer property overrides
      "LayersFilterTableNew", "LayersFilterGetHandle", "LayersFilterNew", "LayersFilterDispose",
      "LayersFilterGetName", "LayersFilterSetName", "LayersFilterGetParent", "LayersFilterSetParent",
      "LayersFilterGetWildCardPtr", "LayersFilterSetWildCardPtr", "LayersFilterGetData", "LayersFilterSetData",
      "LayersFilterGetFullName", "LayersFilterFind", "LayersFiltersUpdateParentIDs", "LayersOverPropsTableNew",
      "LayersOverPropsTableHandle", "LayersOverProps", "LayersOverPropsHandle", "LayersOverPropsNew",
      "LayersOverPropsDispose", "LayersOverPropsGetName", "LayersOverPropsSetName", "LayersOverPropsGetItemData",
      "LayersOverPropsGetDataByName", "LayersOverPropsSetDataByName", "LayersOverPropsGetData",
      "LayersOverPropsSetData",
      // colours
      "NamedColorsGetHandle", "AppGetZrColorName", "AppGetZrColorValue", "LoadColorTable", "SaveColorTable",
      // layer sets
      "LSTableGetHandle", "LSetNew", "LSetDelete", "LSetAddItem", "LSetDeleteItem", "LSetGetLayersCount",
      "LSetGetItem", "IsLayerInLSet", "LSetGetInvisibleLayers"};
  // EXPECT rather than ASSERT, with the name streamed into the message, so one run reports every
  // missing symbol and not just the first one.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // This balances the reference taken by the dlopen that succeeded, whichever of the two it was.
  dlclose(lib);
}

}  // namespace
