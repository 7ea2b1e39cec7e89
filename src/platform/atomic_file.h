// Whole-file writes that a reader never sees half done: the text goes to a temporary file
// beside the target, is flushed to disk, and is renamed over the target.
#pragma once

#include <string>
#include <string_view>

namespace drawbase::platform {

// True when `path` holds `text`; on failure the old file (if any) is left as it was and no
// temporary file remains.
bool WriteFileAtomically(const std::string& path, std::string_view text);

// Test hook: when set, a write stops after writing the temporary file and before putting it
// in place, as a crash at that moment would (the temporary file stays behind).
extern bool g_test_atomic_write_fail_before_rename;

}  // namespace drawbase::platform
