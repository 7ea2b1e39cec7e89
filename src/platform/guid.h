// Globally unique identifiers: new random identifiers and their registry-style text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal).
#pragma once

#include <drawbase/types.h>

#include <string>
#include <string_view>

namespace drawbase::platform {

// A new random identifier (version 4).
DbGuid NewGuid();
std::string GuidToString(const DbGuid& guid);
// Reads the text form, with or without the braces, in either case; false on anything else.
bool GuidFromString(std::string_view text, DbGuid* guid);

}  // namespace drawbase::platform
