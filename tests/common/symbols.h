// The dynamic symbol table of a shared object as `nm -D` reports it, for the tests that check
// what the library exports and what it leaves for others to define.
#pragma once

#include <string>
#include <vector>

struct DynamicSymbol {
  char kind;         // nm's letter: 'T' function, 'W'/'V' weak definition, 'w'/'v' weak reference...
  std::string name;  // as written in the table, or demangled
};

// Every symbol of `library`'s dynamic table; empty when nm could not be run.
std::vector<DynamicSymbol> DynamicSymbols(const std::string& library, bool demangle);

// The shared library under test.
inline const char* const kLibraryPath = DRAWBASE_LIB_DIR "/libdrawbase.so";
