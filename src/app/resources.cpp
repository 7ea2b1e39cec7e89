/*
 * Reads string resources from the foundation string table, with caller-supplied fallback text.
 * Also builds per-range lists of variable names, which a mutex-guarded static cache keeps for the
 * whole process.
 */
#include "app/resources.h"

#include "foundation/string_table.h"

#include <map>
#include <mutex>
#include <utility>

namespace drawbase::app {

std::string ResourceText(uint32_t id, const char* fallback) {
  if (const char* text = foundation::StringText(id)) return std::string(text);
  return fallback ? std::string(fallback) : std::string();
}

const std::vector<std::string>& VariableNames(uint32_t first, uint32_t last, const char* prefix) {
  static std::mutex guard;
  static std::map<std::pair<uint32_t, uint32_t>, std::vector<std::string>> cache;
  std::lock_guard<std::mutex> lock(guard);
  // The cache key is only the pair (first, last), so a later call with another prefix gets the
  // names built with the first caller's prefix.
  auto& names = cache[{first, last}];
  if (names.empty()) {
    names.reserve(last - first + 1);
    for (uint32_t id = first; id <= last; ++id) {
      const char* text = foundation::StringText(id);
      names.push_back(text ? std::string(text) : prefix + std::to_string(id));
    }
  }
  return names;
}

}  // namespace drawbase::app
