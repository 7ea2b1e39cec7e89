// String resources as the application layer reads them.
#pragma once

#include <cstdint>
#include <string>

namespace drawbase::app {

// The text of string resource `id` (UTF-8), or `fallback` when the resource has none.
std::string ResourceText(uint32_t id, const char* fallback = "");

}  // namespace drawbase::app
