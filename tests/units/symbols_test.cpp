// A host finds every units function by name in the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// A mangled or hidden name makes dlsym fail, so each missing export is reported by its own name.
TEST(UnitsSymbols, EveryFunctionIsExportedByName) {
  // RTLD_NOLOAD returns a handle only if the library is already mapped into the test process and
  // loads nothing. The plain dlopen on the next line loads it only when that handle is null.
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  // dlerror supplies the loader's reason when neither call produced a handle.
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names[] = {
      "DrawingStdNumericToText", "DrawingStdNumericToTextEx", "DrawingStdNumericToTextEx2",
      "DrawingStdNumericToTextEx3", "DrawingStdNumericToTextAdv", "DrawingStdTextToNumeric",
      "DrawingStdTextToNumericEx", "DrawingStdTextToNumericEx2", "DrawingStdTextToNumericEx3",
      "DrawingStdTextToNumericAdv", "DrawingStdAngleToText", "DrawingStdAngleToTextAdv",
      "DrawingStdTextToAngle", "DrawingStdTextToAngleAdv", "DrawingGetCoordSpace",
      "DrawingSetCoordSpace", "DrawingGetCoordSpaceUnit", "DrawingMakeScaleString",
      "DrawingGetScaleValue", "DrawingGetUnitsToInternalZoomFactor", "UnitsNumericToTextEx",
      "UnitsTextToNumericEx", "UnitsAngleToText", "UnitsAngleToTextEx", "UnitsTextToAngle",
      "UnitsTextToAngleEx", "UnitsAngleIToU", "UnitsAngleUToI", "UnitsDistanceIToU",
      "UnitsDistanceUToI", "UnitsVertexIToU", "UnitsVertexUToI", "UnitsMakeScaleString",
      "UnitsGetScaleValue", "UnitsGetDefaultUnit", "UnitsGetLUnitValue", "UnitsGetLinearUnitInMm",
      "UnitsGetLinearSystem", "UnitsSetLinearSystem", "UnitsGetLinearPrec", "UnitsGetMeasureSystem",
      "UnitsSetMeasureSystem", "UnitsGetLinearUnit", "UnitsSetLinearUnit", "UnitsGetLinearFactors",
      "UnitsSetLinearFactors", "UnitsGetLinearOrigin", "UnitsSetLinearOrigin",
      "UnitsGetAngularSystem", "UnitsSetAngularSystem", "UnitsGetAngularPrec",
      "UnitsGetAngularDirection", "UnitsSetAngularDirection", "UnitsGetAngularOffset",
      "UnitsSetAngularOffset", "UnitsGetAngularUnit", "UnitsSetAngularUnit", "LinearUnitToText",
      "AngularUnitToText", "LinearTextToUnit", "AngularTextToUnit", "DoubleToString",
      "StringToDouble", "NegSign", "TextAddTrailingZeros", "OnArchDist", "OnEngDist",
      "OnFractDist", "OnDMSAngle", "OnSurvAngle", "AppGetLUnitValue", "AppGetScaleSystem",
  };
  // Each name is looked up exactly as written, as an unmangled C symbol, and a null address fails
  // that name alone while the loop goes on.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
}

}  // namespace
