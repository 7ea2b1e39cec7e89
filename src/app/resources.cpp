#include "app/resources.h"

#include "foundation/string_table.h"

namespace drawbase::app {

std::string ResourceText(uint32_t id, const char* fallback) {
  if (const char* text = foundation::StringText(id)) return std::string(text);
  return fallback ? std::string(fallback) : std::string();
}

}  // namespace drawbase::app
