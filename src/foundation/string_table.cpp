/*
 * Builds the string table at compile time from string_table.inc, turning each DB_STRING line into
 * an {id, text} entry. The static_assert fails the build unless identifiers rise strictly, which
 * rules out duplicates and makes the binary search in StringText valid.
 */
#include "foundation/string_table.h"

#include <algorithm>
#include <iterator>

namespace drawbase::foundation {

namespace {
constexpr StringEntry kStrings[] = {
#define DB_STRING(symbol, id, text) {id, text},
#include "foundation/string_table.inc"
#undef DB_STRING
};

constexpr bool Ascending() {
  for (std::size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
static_assert(Ascending(), "string_table.inc must list identifiers once each, in ascending order");
}  // namespace

const char* StringText(uint32_t id) {
  // lower_bound finds the first entry whose id is not less than `id`. With ids {10, 20}, asking
  // for 15 lands on 20, the ids differ, and the result is null.
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const StringEntry& e, uint32_t key) { return e.id < key; });
  if (it == std::end(kStrings) || it->id != id) return nullptr;
  return it->text.data();  // literals are terminated
}

}  // namespace drawbase::foundation
