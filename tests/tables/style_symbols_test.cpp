// Every line style, shape and brush style function is found by name in the library, as a host
// finds it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

// Loads the built library the way a host does and looks up each listed function by its plain name.
// A name that is not exported fails its own expectation, naming the missing symbol.
TEST(StyleSymbols, EveryFunctionIsExportedByName) {
  // RTLD_NOW resolves every undefined symbol at load time, so a library with an unresolved
  // reference fails here and dlerror says why.
  void* lib = dlopen((std::string(DRAWBASE_LIB_DIR) + "/libdrawbase.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // Grouped by table: line styles, shapes, brush styles. A function added to one of those groups
  // belongs in this list.
  const char* names[] = {
      // line styles
      "LineStyleGetHandle", "LineStyleNew", "LineStyleNewEx", "LineStyleDispose", "LineStyleDataSize",
      "LineStyleDataCopy", "LineStyleGetName", "LineStyleGetID", "LineStyleGetFlags", "LineStyleSetFlags",
      "LineStyleGetAlignment", "LineStyleGetDLItems", "LineStyleGetPatternLength", "LineStyleGetPattern",
      "LineStyleGetShapePattern", "LineStyleGetNShapes", "LineStyleGetWidth", "LineStyleGetPreferredScale",
      "LineStyleInvisible", "LineStyleCheck", "LineStyleGetUniqueName", "LineStyleCopy", "LineStyleTableCopy",
      "LineStyleNewTemplate", "LineStyleSaveToINI", "LineStyleTableLoadSectionFromINI", "dbLineStyleGetPreset",
      "LineStyleAppendACADStyles", "LineStyleDeleteACADStyles", "dblsCreateAuxiliaryStyles", "LineStyleGetRealID",
      // shapes
      "ShapeStructNew", "ShapeNew", "ShapeNewFromSHX", "ShapeNewSimple", "ShapeNewText", "ShapeDispose",
      "ShapeGetHandle", "ShapeGetGraphic", "ShapeGetName", "ShapeGetID", "ShapeGetDefaultName", "ShapeLoadAll",
      "ShapeDeleteUnused", "ShapeGetDrawMatrix", "ShapeCreateMatrixesForText",
      // brush styles
      "BrushStyleGetHandle", "BrushStyleNew", "BrushStyleDispose", "BrushStyleDataDisposeEx", "BrushStyleDataDispose",
      "BrushStyleDataCopy", "BrushStyleTableClear", "BrushStyleSwitchData", "BrushStyleGetFlags", "BrushStyleGetID",
      "BrushStyleGetName", "BrushStyleGetBitmap", "BrushStyleSetBitmapData", "BrushStyleSetBitmap",
      "BrushStyleAddPattern", "BrushStyleDeletePattern", "BrushStyleGetFirstPattern", "BrushStyleGetNextPattern",
      "BrushPatternNew", "BrushPatternGetData", "BrushPatternSetData", "BrushStyleCheck",
      "BrushStyleGradientBrushDataUpdate", "BrushStyleSaveToINI", "BrushStyleTableLoadSectionFromINI",
      "dbBrushStyleGetPreset", "BrushStyleDataFromBytes",
  };
  // dlsym returns null for a name absent from the dynamic symbol table, such as one hidden by
  // visibility or mangled as C++.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}
