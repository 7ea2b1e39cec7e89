// Every memory, string and heap function, and every member of the two string classes, is in
// the library's dynamic symbol table under its exact name: hosts find the C functions with
// dlsym and link the class members by name.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// DRAWBASE_LIB_DIR must expand to a string literal, since it is joined to the file name by literal
// concatenation.
const char* const kLibrary = DRAWBASE_LIB_DIR "/libdrawbase.so";

std::set<std::string> DynamicSymbols() {
  std::set<std::string> names;
  // -D reads the dynamic symbol table, -C demangles C++ names into the form the test spells out,
  // and --defined-only drops symbols the library only imports.
  std::string command = std::string("nm -D -C --defined-only '") + kLibrary + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // A failed popen yields an empty set, which the class-member test reports as nm giving nothing.
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <kind> <name>"
    auto first = s.find(' ');
    // The name is everything after the second space, so a demangled name that contains spaces,
    // such as "CDbString::operator char const*() const", stays whole.
    auto second = first == std::string::npos ? first : s.find(' ', first + 1);
    if (second != std::string::npos) names.insert(s.substr(second + 1));
  }
  pclose(pipe);
  return names;
}

}  // namespace

TEST(Exports, FlatFunctionsAreFoundByName) {
  // RTLD_NOLOAD returns a handle only for a library already in the process, so the assertion below
  // fails unless the test has it loaded; dlclose drops the reference this takes.
  void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name :
       {"DBAPINewEx", "DBAPIRenewEx", "DBAPIDisposeEx", "DBAPImallocEx", "DBAPIfreeEx", "DBAPIMemSize",
        "DBAPIResult", "DBAPISetResult", "DBAPIStrDup", "DBAPIStrCpy", "DBAPIStrCat", "DBAPIStrDup_w",
        "DBAPIStrCpy_w", "DBAPIStrCat_w", "DBAPILoadString", "DBAPILoadString_w", "HeapsCompactAll",
        "HeapsDumpBlocks"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

TEST(Exports, StringClassMembersAreExported) {
  std::set<std::string> symbols = DynamicSymbols();
  ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << kLibrary;
  const struct {
    const char* cls;
    const char* ch;     // its character type
    const char* other;  // the other character type
  } classes[] = {{"CDbString", "char", "char16_t"}, {"CDbString_w", "char16_t", "char"}};
  for (const auto& c : classes) {
    std::string k = c.cls, ch = c.ch, other = c.other;
    const std::string members[] = {
        k + "::" + k + "()",
        k + "::" + k + "(" + ch + " const*)",
        k + "::" + k + "(" + other + " const*)",
        k + "::" + k + "(" + k + " const&)",
        k + "::~" + k + "()",
        k + "::operator=(" + k + " const&)",
        k + "::operator=(" + ch + " const*)",
        k + "::operator=(" + other + " const*)",
        k + "::GetBuffer(int)",
        k + "::ReleaseBuffer(int)",
        k + "::GetBufferSetLength(int)",
        k + "::Adopt(void*)",
        k + "::AllocSysString() const",
        k + "::IsEmpty() const",
        k + "::Empty()",
        k + "::c_str() const",
        k + "::operator " + ch + " const*() const",
        k + "::operator==(" + k + " const&) const",
        k + "::operator==(" + ch + " const*) const",
        k + "::operator!=(" + k + " const&) const",
        k + "::operator!=(" + ch + " const*) const",
        k + "::operator<(" + k + " const&) const",
        k + "::operator<(" + ch + " const*) const",
    };
    // The lookup is an exact string match, so any difference in spacing or const placement from
    // the nm output counts as missing.
    for (const std::string& m : members) EXPECT_TRUE(symbols.count(m)) << m;
  }
}
