// The plug-in folder of the application layer and its exported module loaders. Modules are held
// by the platform's Module class (platform/module.h), which finds them in the plug-in folders.
#pragma once

#include <string>

namespace drawbase::app {

// The plug-in folder: the library's own folder with a trailing '/'.
std::string PlugInFolder();

}  // namespace drawbase::app
