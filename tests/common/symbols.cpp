/*
 * Runs nm -D on a shared object through a shell pipe and keeps the kind letter and the name from
 * each output line. Lines that lack the fixed spaces around the kind column are skipped.
 */
#include "common/symbols.h"

#include <cstdio>
#include <memory>

std::vector<DynamicSymbol> DynamicSymbols(const std::string& library, bool demangle) {
  std::vector<DynamicSymbol> symbols;
  std::string command = std::string("nm -D ") + (demangle ? "-C " : "") + "'" + library + "' 2>/dev/null";
  // pclose runs when the pointer leaves scope, including on the early return.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return symbols;
  char line[2048];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <kind> <name>", the address blank for an undefined symbol.
    if (s.size() < 19 || s[16] != ' ' || s[18] != ' ') continue;
    symbols.push_back({s[17], s.substr(19)});
  }
  return symbols;
}
