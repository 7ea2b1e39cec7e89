// Every function of the application, drawing, identifier-map and host-hook interface is in the
// library's dynamic symbols under its exact name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(Exports, EveryFunctionIsFoundByName) {
  // RTLD_NOLOAD returns a handle only if the library is already in the process, without loading it
  // a second time; if it is not, the next line loads it, and RTLD_NOW makes that load fail at once
  // on any unresolved symbol.
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  // dlerror gives the loader's reason when neither call produced a handle.
  ASSERT_NE(lib, nullptr) << dlerror();
  // Names are separated by whitespace, so every concatenated literal must end in a space, or two
  // names would fuse into one lookup that fails. The three _ZN entries are the Itanium-mangled
  // names of GSmartMeter's constructor, destructor and Inc, because C++ members are exported only
  // in mangled form.
  const char* names =
      // application
      "AppNewEx AppDispose AppGetCurrentApp AppDrawingNewEx AppAddDrawing AppDeleteDrawing "
      "AppDrawingFirst AppDrawingNext AppDrawingCount AppGetAppName AppGetINIFileName "
      "AppGetWindow AppSetWindow AppSetMessageBar AppGetGraphicGreeking AppGetTextGreeking "
      "AppGetTable AppGetLUnits AppGetScaleSystems NamedColorsGetHandle AppGetLUnitValue "
      "AppGetScaleSystem AppSetSettingsValue AppGetFontsLocation AppSetFontsLocation "
      "AppIs3DModelerEnable AppGet3DModeler AppGetExprCalculator GetPlugInDir GetPlugInDir_w "
      "DBLoadLibrary LoadLibraryCWD AppGetFirstDLL AppGetNextDLL AppSetupMeter AppStartMeter "
      "AppIncMeter AppKillMeter AppGetMeterCount AppOnIdle AppUIUpdate AppUpdate AppGetInfoTable "
      "DBAPIWaitCursor DBAPIEndWaitCursor DBAPILoadString DBAPILoadString_w DBAPIWinIniChanged "
      "DBAPISetGlobalNotify AppSetInRegen AppGetInRegen RUNASSERT AppGetWrapper AppSetWrapper "
      "AppGetCustomInterface AppSetCustomInterface AppGetClassObject "
      "_ZN11GSmartMeterC1EP9AppStructiPKci _ZN11GSmartMeterD1Ev _ZN11GSmartMeter3IncEiPKc "
      // drawing
      "DrawingNewEx DrawingDispose DrawingGetTableEx DrawingGetNextID DrawingGetNextVertexID "
      "DrawingMapDeleteFreeIDs DrawingMapVertexDeleteFreeIDs DrawingSetGraphic "
      "DrawingSetModelRoot DrawingSetPaperRoot DrawingGetModelRoot DrawingGetPaperRoot "
      "DrawingCreateRootGraphic DrawingUpdateCurrentRoot DrawingSetSpaceMode DrawingGetSpaceMode "
      "DrawingGetCoordSpace DrawingSetCoordSpace DrawingGetCoordSpaceUnit DrawingGetScale "
      "DrawingSetScale DrawingGetScaleSystem DrawingSetScaleSystem DrawingSetScaleString "
      "DrawingGetScaleValue DrawingSetTitle DrawingGetTitle DrawingSetPathName DrawingGetPathName "
      "DrawingSetVersion DrawingGetVersion DrawingGetCalculator DrawingReplaceDuplicates "
      "DrawingMakeDefaults DrawingDefaultsNew DrawingGetWrapper DrawingSetWrapper "
      "DrawingGetCustomInterface DrawingSetCustomInterface DrawingGetSnapData DrawingSetSnapData "
      "DrawingGetPreviousViewExtents DrawingGetPreviousViewCamera "
      // identifier maps of a drawing
      "MapGetHandle GraphicMapInit VertexMapInit GraphicMapUpdate VertexMapUpdate "
      "GraphicMapDispose VertexMapDispose DrawingMapAddGraphic DrawingMapDeleteGraphic "
      "DrawingMapDeleteGraphicEx DrawingMapGraphicSetNormal DrawingMapGetGraphic "
      "DrawingMapGetGraphicCopiesCount DrawingMapGetFirstGraphicPosition DrawingMapGetNextGraphic "
      "DrawingMapAddGraphicVertices DrawingMapDeleteGraphicVertices DrawingMapAddVertex "
      "DrawingMapDeleteVertex DrawingMapGetVertex DrawingMapGetVertexCopiesCount "
      "DrawingMapGetFirstVertexPosition DrawingMapGetNextVertex DrawingDeleteFreeID "
      "DrawingDeleteFreeVertexID DrawingGetRegulatingMap GraphicGetRegulatingMap "
      "DrawingGetVertexRegulatingMap DrawingGetBlocksRegulatingMap "
      "DrawingGetPrintSpacesRegulatingMap";
  // Extraction with >> splits on any whitespace and skips runs of it, so layout inside the
  // literals does not matter.
  std::istringstream in(names);
  std::string name;
  int n = 0;
  while (in >> name) {
    // A missing symbol is reported by name through the streamed message, and the loop still goes
    // on to check the remaining names.
    EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    ++n;
  }
  // Keeps the test from passing when the list has been cut short or emptied, since the loop alone
  // would then check little or nothing.
  EXPECT_GT(n, 130);
  // Drops the reference taken by whichever dlopen call succeeded.
  dlclose(lib);
}
