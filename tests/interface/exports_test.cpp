// Every function a public header declares with DRAWBASE_API is in the library's dynamic symbol
// table: the list of functions comes from the headers themselves, so a declaration whose
// definition is missing, hidden or misspelt cannot go unnoticed.
#include <gtest/gtest.h>

#include "common/symbols.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// The names of the functions declared with DRAWBASE_API in the public headers (exported
// classes are checked through their members' definitions, not listed here).
std::set<std::string> DeclaredFunctions() {
  static const std::regex kDeclaration(R"(DRAWBASE_API\s+(?!class\b|struct\b|extern\b)[^();=#]*?\b([A-Za-z_]\w*)\s*\()");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(DRAWBASE_SOURCE_DIR "/include/drawbase")) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      if (line.find("#define") != std::string::npos) continue;
      std::smatch m;
      if (std::regex_search(line, m, kDeclaration)) names.insert(m[1]);
    }
  }
  return names;
}

// The defined functions of the library's dynamic table by their bare names (no class, no
// parameters, no version).
std::set<std::string> ExportedFunctions() {
  std::set<std::string> names;
  for (const DynamicSymbol& s : DynamicSymbols(kLibraryPath, true)) {
    if (s.kind != 'T' && s.kind != 'W' && s.kind != 'i') continue;
    std::string name = s.name.substr(0, s.name.find_first_of("(@"));
    std::size_t scope = name.rfind("::");
    if (scope != std::string::npos) name = name.substr(scope + 2);
    names.insert(name);
  }
  return names;
}

TEST(Exports, EveryDeclaredFunctionIsExported) {
  const std::set<std::string> declared = DeclaredFunctions();
  ASSERT_GT(declared.size(), 100u) << "the public headers were not read";
  const std::set<std::string> exported = ExportedFunctions();
  ASSERT_FALSE(exported.empty()) << "nm gave nothing for " << kLibraryPath;
  for (const std::string& name : declared) EXPECT_TRUE(exported.count(name)) << name << " is declared but not exported";
}

}  // namespace
