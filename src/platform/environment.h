// Facts about the user's environment read by the library: the decimal separator of the
// numeric locale (read once at load) and the profile folder.
#pragma once

#include <string>

namespace drawbase::platform {

// The decimal separator of the user's LC_NUMERIC locale ('.' when none is set), as UTF-8: a
// copy, since another thread may read it again meanwhile.
std::string DecimalSeparator();
// Reads it again (DBAPIWinIniChanged; tests that change the locale environment call this).
void ReloadDecimalSeparator();

// The profile folder: DRAWBASE_PROFILE_DIR, else $XDG_CONFIG_HOME/drawbase, else
// ~/.config/drawbase. Read at each call (tests point it elsewhere). Not created here.
std::string ProfileFolder();
// Creates `folder` and its parents (mode 0700 for new folders); true when it exists after.
bool MakeFolders(const std::string& folder);

}  // namespace drawbase::platform
