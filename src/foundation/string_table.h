// The library's string resources: identifiers and their UTF-8 texts, compiled in from
// string_table.inc. DBAPILoadString and DBAPILoadString_w hand them to callers; code inside
// the library reads them here without copying.
#pragma once

#include <cstdint>
#include <string_view>

namespace drawbase::foundation {

// IDS_VAR_FILLMODE = 20493, IDS_LINESTYLE_CONTINUOUS = 28798 ...
enum StringId : uint32_t {
#define DB_STRING(symbol, id, text) IDS_##symbol = id,
#include "foundation/string_table.inc"
#undef DB_STRING
};

// The text of `id`, or null when the table has no string for it.
const char* StringText(uint32_t id);

// One entry of the table, in ascending identifier order.
struct StringEntry {
  uint32_t id;
  std::string_view text;
};

}  // namespace drawbase::foundation
