// The library's dynamic symbol table: it names the exported interface, and nothing in it waits
// for another module to define it. A weak reference would let any host or plug-in that defines
// a function of that name take over a call the library makes to itself.
#include <drawbase/graphic.h>

#include <gtest/gtest.h>

#include "common/symbols.h"

#include <set>
#include <string>

// A host function with the name of the layer query that the graphic module once referenced
// weakly: it must stay the host's own and never answer for the library.
extern "C" __attribute__((visibility("default"), used)) int LayersGetInvisibleOrFrozen(GraphicStruct*) {
  return 1;
}
extern "C" __attribute__((visibility("default"), used)) int LayersGetInvisibleOrFrozenOrReadOnly(GraphicStruct*) {
  return 1;
}

namespace {

// Weak references the C and C++ runtimes put into every shared object.
const std::set<std::string> kRuntimeWeak = {
    "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__cxa_finalize@GLIBC_2.2.5",
    "__cxa_pure_virtual@CXXABI_1.3", "__gmon_start__"};

// Weak definitions the language makes: the inline members that the map header exports on
// purpose, and the virtual tables and type information of the exported classes.
bool LanguageWeak(const std::string& name) {
  if (name == "CZrwMap::Lookup(unsigned int, void*&)" || name == "CZrwMap::GetNextAssoc(unsigned int&, void*&)")
    return true;
  for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for "})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(Symbols, NoWeakReferenceAndNoWeakFunctionOfTheInterface) {
  auto symbols = DynamicSymbols(kLibraryPath, true);
  ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << kLibraryPath;
  for (const DynamicSymbol& s : symbols) {
    if (s.kind == 'w' || s.kind == 'v') {
      EXPECT_TRUE(kRuntimeWeak.count(s.name)) << "weak reference: " << s.name;
    } else if (s.kind == 'W' || s.kind == 'V') {
      EXPECT_TRUE(LanguageWeak(s.name)) << "weak definition: " << s.name;
    }
  }
}

TEST(Symbols, StandardLibraryInstancesStayInside) {
  for (const DynamicSymbol& s : DynamicSymbols(kLibraryPath, false)) {
    if (s.kind == 'U' || s.kind == 'w') continue;
    for (const char* std_prefix : {"_ZNSt", "_ZNKSt", "_ZSt"})
      EXPECT_NE(s.name.rfind(std_prefix, 0), 0u) << "exported standard-library instance: " << s.name;
  }
}

TEST(Symbols, AHostFunctionOfALibraryCallsNameDoesNotAnswerForIt) {
  HGRAPHIC g = GraphicNewEx(nullptr, 0, DB_GRF_TYPE_GENERAL, nullptr, 1);
  ASSERT_NE(g, nullptr);
  // No layer subsystem answers: the graphic is shown and changeable, whatever the host defines.
  EXPECT_EQ(GraphicIsShowable(g, nullptr), 1);
  EXPECT_EQ(GraphicIsChangableOrUnlimited(g), 1);
  GraphicDispose(&g);
}

}  // namespace

namespace {

TEST(Symbols, TheCompanionForwardersAreExportedAndTheInnerOneIsNot) {
  std::set<std::string> names;
  for (const DynamicSymbol& s : DynamicSymbols(kLibraryPath, false))
    if (s.kind == 'T') names.insert(s.name.substr(0, s.name.find('@')));
  for (const char* name :
       {"UndoRedoIsPossible", "UndoEngineNew", "UndoEngineDispose", "UndoEngineStartRecord", "UndoEngineEndRecord",
        "UndoEngineLockRecord", "UndoEngineIsRecordLocked", "UndoEngineGetCurrentRecord", "UndoEngineGetRecordTitle",
        "UndoEngineSetRecordTitle", "UndoEngineUndo", "UndoEngineRedo", "UndoEngineUndoPrompt", "UndoEngineRedoPrompt",
        "UndoEngineDropLast", "UndoEngineClear", "UndoEngineSetPS", "UndoEngineActivate", "UndoEngineIsExercise",
        "UndoEngineAddGraphic", "UndoEngineAddLink", "UndoEngineAddTie", "UndoEngineIsFreshGraphic",
        "UndoEngineUnFreshGraphic", "UndoAddGraphicCS", "UndoAddGraphicFixCS", "UndoAddGraphicRefPoint",
        "UndoAddGraphicProp", "dbUndoRecordAddTie", "GraphicGetSurface", "GraphicBooleanOp", "PTOperationCreate",
        "dbCreateDrafting", "dbAddRedSDKMaterial", "dbDisposeMaterialManager", "dbIsOdDbObject", "dbOpeningOrient",
        "dbLinkWindowWithWall", "dbThreadSumAddNormalCommand"})
    EXPECT_TRUE(names.count(name)) << name << " is not exported under its plain name";
  for (const std::string& s : names) {
    EXPECT_EQ(s.find("RecordStructDispose"), std::string::npos) << "exported: " << s;
    EXPECT_NE(s.rfind("api", 0), 0u) << "an entry name of the undo module is exported by the library: " << s;
  }
}

}  // namespace
