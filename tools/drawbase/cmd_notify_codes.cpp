// drawbase notify-codes [CODE...]: the notification codes with the names the trace shows.
#include "command.h"

#include <drawbase/dbnfapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Codes that the library sends although they have no trace name.
constexpr DWORD kUnnamedSent[] = {NFE_TBL_PROP_RENAME, NFE_DWG_STYLES_CHANGE, NFE_DWG_UNDERLAYDEF_ADD,
                                  NFE_DWG_UNDERLAYDEF_DELETE, NFE_DWG_UNDERLAYDEF_CHANGE};
// Upper bound of the scan when no codes are given. Higher codes are printed only when asked for by
// number.
constexpr DWORD kHighestNamed = 128;

// Trailing spaces are removed so a name can be compared with "NFE_UNKNOWN" and printed without
// padding.
std::string Trimmed(const char* name) {
  std::string s(name);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Code 0 counts as named whatever the lookup returns for it. Any other code is named unless its
// trimmed name is "NFE_UNKNOWN".
bool Named(DWORD code) { return code == 0 || Trimmed(NotifyEngineGetCodeName(code)) != "NFE_UNKNOWN"; }

bool UnnamedSent(DWORD code) {
  for (DWORD c : kUnnamedSent)
    if (c == code) return true;
  return false;
}

void PrintCode(DWORD code) {
  if (Named(code))
    std::printf("%5u  %s\n", unsigned(code), Trimmed(NotifyEngineGetCodeName(code)).c_str());
  else
    std::printf("%5u  (no trace name; traced as NFE_UNKNOWN)\n", unsigned(code));
}

int Run(const std::vector<std::string>& args) {
  std::vector<DWORD> codes;
  for (const std::string& a : args) {
    char* end = nullptr;
    // Base 0 lets strtoul read the prefix: "0x1F" is hexadecimal 31 and "31" is decimal. Because
    // strtoul accepts "-1" and wraps it, a leading '-' is rejected separately.
    unsigned long v = std::strtoul(a.c_str(), &end, 0);
    if (a.empty() || *end != '\0' || a[0] == '-' || v > 0xFFFFFFFFul)
      return cli::UsageError("notify-codes: '" + a + "' is not a code number");
    codes.push_back(DWORD(v));
  }
  if (codes.empty()) {
    // Without arguments, codes 0 to 128 are scanned. A code is printed if it has a name or is one
    // the library sends without a name.
    for (DWORD code = 0; code <= kHighestNamed; ++code)
      if (Named(code) || UnnamedSent(code)) PrintCode(code);
    return cli::kOk;
  }
  for (DWORD code : codes) PrintCode(code);
  return cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("notify-codes", "list the notification codes and their trace names",
                 "Usage: drawbase notify-codes [CODE...]\n"
                 "\n"
                 "Without arguments, lists every notification code that has a trace name, and\n"
                 "the codes the library sends without one. With CODE arguments (decimal or 0x\n"
                 "hexadecimal), shows the trace name of each.\n",
                 &Run);
