// The prefix that names an owner's tables in the process-wide table list: the owner record's
// address as 16 upper-case hexadecimal digits, so that tables of different applications and
// drawings never meet. The table of an owner is "<prefix><fixed name>" ("..._LUnits_").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace drawbase::foundation {

// 16 digits and the terminator.
inline constexpr int kTablePrefixSize = 17;

inline void FormatTablePrefix(const void* owner, char (&out)[kTablePrefixSize]) {
  std::snprintf(out, sizeof out, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(owner)));
}

inline std::string TablePrefix(const void* owner) {
  char prefix[kTablePrefixSize];
  FormatTablePrefix(owner, prefix);
  return prefix;
}

}  // namespace drawbase::foundation
