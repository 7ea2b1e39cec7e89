// drawbase strings: the library's string resources, all of them or the identifiers asked for.
#include "command.h"

#include <drawbase/foundation.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Identifiers of the library's string resources lie in this range.
constexpr uint32_t kFirstId = 20000;
// The scan without arguments covers this range inclusively, both ends included.
constexpr uint32_t kLastId = 29999;

void Print(uint32_t id, bool wide) {
  // A call with no buffer returns the length; the buffer gets one more byte for the terminator.
  int32_t length = DBAPILoadString(id, nullptr, 0);
  std::vector<char> text(std::size_t(length) + 1);
  DBAPILoadString(id, text.data(), int32_t(text.size()));
  std::string shown;
  // Escaping stops at the first NUL, so the text ends where the terminator lies.
  for (const char* p = text.data(); *p; ++p) {  // control characters shown as escapes
    if (*p == '\n') shown += "\\n";
    else if (*p == '\r') shown += "\\r";
    else if (*p == '\t') shown += "\\t";
    else shown += *p;
  }
  if (wide)
    std::printf("%u\t%d\t%s\n", id, DBAPILoadString_w(id, nullptr, 0), shown.c_str());
  else
    std::printf("%u\t%s\n", id, shown.c_str());
}

int RunStrings(const std::vector<std::string>& args) {
  bool wide = false;
  std::vector<uint32_t> ids;
  for (const std::string& a : args) {
    if (a == "--wide-length") {
      wide = true;
      continue;
    }
    char* end = nullptr;
    // Only plain decimals fit in 32 bits are accepted: empty text, "20001x" and "-1" are refused,
    // and the leading '-' check is needed because strtoul would accept a negative number and wrap
    // it.
    unsigned long v = std::strtoul(a.c_str(), &end, 10);
    if (a.empty() || *end || a[0] == '-' || v > UINT32_MAX)
      return cli::UsageError("strings: '" + a + "' is not a string identifier");
    ids.push_back(uint32_t(v));
  }
  if (ids.empty()) {
    // Identifiers whose string has length 0 or less are skipped without a message.
    for (uint32_t id = kFirstId; id <= kLastId; ++id)
      if (DBAPILoadString(id, nullptr, 0) > 0) Print(id, wide);
    return cli::kOk;
  }
  int missing = 0;
  // Identifiers given twice are printed twice; a missing one is reported on stderr while the rest
  // are still printed.
  for (uint32_t id : ids) {
    if (DBAPILoadString(id, nullptr, 0) > 0) {
      Print(id, wide);
    } else {
      std::fprintf(stderr, "drawbase: strings: no string %u\n", id);
      ++missing;
    }
  }
  // A single missing identifier is enough for the failure exit code.
  return missing ? cli::kFailed : cli::kOk;
}

}  // namespace

DRAWBASE_COMMAND("strings", "list the library's string resources",
                 "Usage: drawbase strings [--wide-length] [ID...]\n\n"
                 "Prints the library's string resources as 'ID<TAB>text', one a line (line\n"
                 "breaks and tabs in a text shown as \\n, \\r, \\t): every string, or those with\n"
                 "the identifiers given. --wide-length adds a column with the length in UTF-16\n"
                 "characters. Exit code 1 when an identifier has no string.\n",
                 &RunStrings);
