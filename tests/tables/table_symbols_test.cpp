// Every table and profile function is found by name in the library, as a host finds it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

TEST(TableSymbols, EveryFunctionIsExportedByName) {
  // RTLD_NOLOAD returns a handle only when the library is already in the process, as when the test
  // binary links it, so the checked symbols belong to the copy in use. Only otherwise is the file
  // loaded from DRAWBASE_LIB_DIR.
  void* lib = dlopen((std::string(DRAWBASE_LIB_DIR) + "/libdrawbase.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen((std::string(DRAWBASE_LIB_DIR) + "/libdrawbase.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym matches these names exactly, so each must be exported unmangled.
  const char* names[] = {
      "TableNew", "TableNewEx", "TableNewVar", "TableNewVarEx", "TableDispose", "TableGetHandle", "TableFirst",
      "TableNext", "TableGetOwner", "TableCount", "TableGetFlags", "TableGetName", "TableSetName", "TableEntryNew",
      "TableEntryDelete", "TableEntryFirst", "TableEntryNext", "TableEntryGetIDFirst", "TableEntryGetIDNext",
      "TableEntryGetData", "TableEntrySetData", "TableEntryGetName", "TableEntrySetName", "IsTableEntryExists",
      "TableEntryGetWrapper", "TableEntrySetWrapper", "TableGetIsNotifyChanges", "TableSetIsNotifyChanges",
      "TableSetIsLocked", "TableGetIsLocked", "TableSetDropCollisions", "TableGetChanged", "TableSetChanged",
      "TableCopy", "TableDestroy", "TableGetIntVar", "TableGetNumericVar", "TableGetVertexVar", "TableGetStringVar",
      "TableGetStringVar_w", "TableGetIntVarEx", "TableGetNumericVarEx", "TableGetVertexVarEx",
      "TableGetStringVarEx", "TableGetStringVarEx_w", "TableGetStringVarEx_w2", "TableSetIntVar",
      "TableSetNumericVar", "TableSetVertexVar", "TableSetStringVar", "TableSetStringVar_w", "TableSetIntVarEx",
      "TableSetNumericVarEx", "TableSetVertexVarEx", "TableSetStringVarEx", "TableSetStringVarEx_w",
      "TableLoadSectionFromINI", "TableSaveSectionToINI", "TableGetPropertyInfo", "TableAddPropertyInfo",
      "ZRTableInvoke", "dbLoadPrivateProfile", "dbLoadPrivateProfile_w", "dbGetPrivateProfileInt",
      "dbGetPrivateProfileInt_w", "dbGetPrivateProfileString", "dbGetPrivateProfileString_w",
      "dbWritePrivateProfileString", "dbWritePrivateProfileString_w", "zrGetCurrentProfilePath",
      "zrGetCurrentProfilePath_w",
  };
  // There is one expectation per name, so every missing symbol is reported, not only the first.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The table store module's entries.
  void* store = dlopen((std::string(DRAWBASE_LIB_DIR) + "/xmltables.so").c_str(), RTLD_NOW);
  ASSERT_NE(store, nullptr) << dlerror();
  for (const char* name : {"xmlGetProfileSection", "xmlWriteProfileSection", "xmlTableEntryGet", "xmlTableEntryAdd",
                           "xmlTableEntrySet", "xmlTableRemoveEntries", "xmlTableDispose", "xmlTableDiscard", "xmlTableNew",
                           "xmlProfileNew", "xmlProfileSave"})
    EXPECT_NE(dlsym(store, name), nullptr) << name;
  // Each successful dlopen is matched by one dlclose.
  dlclose(store);
  dlclose(lib);
}
