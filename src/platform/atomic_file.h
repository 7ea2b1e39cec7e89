// Whole-file writes that a reader never sees half done: the text goes to a temporary file
// beside the target, is flushed to disk, and is renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace drawbase::platform {

// True when `path` holds `text`; on failure the old file (if any) is left as it was and no
// temporary file remains.
bool WriteFileAtomically(const std::string& path, std::string_view text);

}  // namespace drawbase::platform
