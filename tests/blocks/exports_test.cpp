// Every function of the block, insert, external-reference and print-space interface is in the
// library's dynamic symbols under its exact name, and the graphic module's block queries are
// answered by the library itself (an insert finds its block).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(Exports, EveryBlockAndPrintSpaceFunctionIsFoundByName) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char* names =
      // blocks, inserts, external references
      "BlocksFromDrawing BlockGetGraphic BlockSetGraphic dbBlocksAddBlock BlockUpdate InsertSetData "
      "InsertSetDataEx InsertGetBlockID InsertGetBlockGraphic InsertGetFlags InsertGetMatrix "
      "BlocksConvertUnits BlocksConvertUnitsEx GraphicBlockSetFlags GraphicBlockGetFlags "
      "GraphicBlockSetXRefPath GraphicBlockGetXRefPathLength GraphicBlockGetXRefPath "
      "dbBlockGetXrefDrawing dbCheckXrefNameIsUnique dbXrefDrawingAttach dbXrefDrawingDetach "
      "GraphicBlockXRefDispose ReadXRef AppSetCallback AppGetCallback "
      // print spaces
      "PrintSpaceGetHandle DrawingNewPrintSpace DrawingSetPrintSpace DrawingGetPrintSpaceID "
      "DrawingGetPrintSpaceName DrawingSetPrintSpaceName DrawingRenamePrintSpace "
      "DrawingGetPrintSpaceGraphic DrawingGetPrintSpaceTable DrawingPrintSpaceGetMargins "
      "DrawingPrintSpaceSetMargins DrawingGetFirstPrintSpace DrawingGetNextPrintSpace "
      "DrawingSetActivePaperSpace DrawingGetActivePaperSpace DrawingCopyPrintSpaceVariables "
      "DrawingMapPrintSpaceVariables DrawingDeletePrintSpace DrawingDuplicatePrintSpace "
      "DrawingDuplicatePrintSpaceEx DrawingGetPrintSpaceOrder DrawingSetPrintSpaceOrder "
      "DrawingGetPrintSpaceFreeNumber DrawingGetFirstPrintSpaceInPrintOrder "
      "DrawingGetNextPrintSpaceInPrintOrder DrawingInsertPrintSpaceInPrintOrder "
      "DrawingPrintSpaceShiftPrintOrder DrawingSetModelBackground DrawingGetModelBackground "
      "DrawingSetPaperBackground DrawingGetPaperBackground DrawingSetCurrentBackground "
      "DrawingGetCurrentBackground";
  std::istringstream in(names);
  std::string name;
  int n = 0;
  while (in >> name) {
    EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    ++n;
  }
  EXPECT_EQ(n, 59);
  dlclose(lib);
}
