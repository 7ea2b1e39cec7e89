// String resources as the application layer reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace drawbase::app {

// The text of string resource `id` (UTF-8), or `fallback` when the resource has none.
std::string ResourceText(uint32_t id, const char* fallback = "");

// The names of the variables `first` to `last`, in order: each variable's string resource, or
// "<prefix><id>" for an identifier without one. Made once per range and kept for the process.
const std::vector<std::string>& VariableNames(uint32_t first, uint32_t last, const char* prefix);

}  // namespace drawbase::app
