// Every member of the map classes and every numeric helper is reachable by name in the shared
// library, the way a host or plug-in that looks names up finds them.
#include <gtest/gtest.h>

#include <dlfcn.h>

TEST(MapExports, EveryNameIsADynamicSymbol) {
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency already fails here, and
  // dlerror reports it.
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The helpers are listed under their plain C names and the class members under their
  // Itanium-mangled names. For example, _ZN7CZrwMap5SetAtEjPv is CZrwMap::SetAt(unsigned int,
  // void*), and the trailing K in _ZNK marks a const member. C1/C2 are the complete and base
  // constructors, D1/D2 the destructors, and _ZTV, _ZTI and _ZTS the virtual table, the type
  // information and its name.
  const char* names[] = {
      "WordToHex", "DWordToHex", "HexToDWord", "DoubleVsDouble", "FloatVsFloat", "AbsDoubleVsDouble",
      "dsign", "DoubleToInt", "Numeric6to8", "Numeric8to6",
      // the classes: every member, the virtual tables and the type information
      "_ZN12CZrwDWordMap10AddFreeKeyEj",
      "_ZN12CZrwDWordMap12GetNextAssocERjS0_",
      "_ZN12CZrwDWordMap13DeleteFreeKeyEj",
      "_ZN12CZrwDWordMap15GetFirstFreeKeyEv",
      "_ZN12CZrwDWordMap17UpdateFreeKeyListEv",
      "_ZN12CZrwDWordMap5SetAtEjPv",
      "_ZN12CZrwDWordMap5SetAtEjj",
      "_ZN12CZrwDWordMap6LookupEjRPv",
      "_ZN12CZrwDWordMap6LookupEjRj",
      "_ZN12CZrwDWordMap9RemoveAllEv",
      "_ZN12CZrwDWordMapC1Ej",
      "_ZN12CZrwDWordMapC1Ev",
      "_ZN12CZrwDWordMapC2Ej",
      "_ZN12CZrwDWordMapC2Ev",
      "_ZN13CZrwPluralMap10NextLookupEjRPv",
      "_ZN13CZrwPluralMap10RemoveDataEjPv",
      "_ZN13CZrwPluralMap5SetAtEjPv",
      "_ZN13CZrwPluralMap6LookupEjRPv",
      "_ZN13CZrwPluralMap7SetAtExEjPv",
      "_ZN13CZrwPluralMap9RemoveKeyEj",
      "_ZN13CZrwPluralMapC1Ej",
      "_ZN13CZrwPluralMapC2Ej",
      "_ZN7CZrwMap10AddFreeKeyEj",
      "_ZN7CZrwMap12GetNextAssocERjRPv",
      "_ZN7CZrwMap13DeleteFreeKeyEj",
      "_ZN7CZrwMap15GetFirstFreeKeyEv",
      "_ZN7CZrwMap16GetStartPositionEv",
      "_ZN7CZrwMap17UpdateFreeKeyListEv",
      "_ZN7CZrwMap5SetAtEjPv",
      "_ZN7CZrwMap6LookupEjRPv",
      "_ZN7CZrwMap6ResizeEj",
      "_ZN7CZrwMap9RemoveAllEi",
      "_ZN7CZrwMap9RemoveKeyEj",
      "_ZN7CZrwMapC1Ejii",
      "_ZN7CZrwMapC2Ejii",
      "_ZN7CZrwMapD1Ev",
      "_ZN7CZrwMapD2Ev",
      "_ZNK7CZrwMap15GetFreeKeyCountEv",
      "_ZNK7CZrwMap16GetHashTableSizeEv",
      "_ZNK7CZrwMap8GetCountEv",
      "_ZNK7CZrwMap9GetMaxKeyEv",
      "_ZTI12CZrwDWordMap",
      "_ZTI13CZrwPluralMap",
      "_ZTI7CZrwMap",
      "_ZTS12CZrwDWordMap",
      "_ZTS13CZrwPluralMap",
      "_ZTS7CZrwMap",
      "_ZTV12CZrwDWordMap",
      "_ZTV13CZrwPluralMap",
      "_ZTV7CZrwMap",
  };
  // Every name is checked, not only up to the first one missing, and each failure prints the name
  // that was not found.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}
