// The plug-in folder and library loading of the application layer.
#pragma once

#include <string>

namespace drawbase::app {

// The plug-in folder: the library's own folder with a trailing '/'.
std::string PlugInFolder();
// Loads `name` (".dll" taken as ".so") the way LoadLibraryCWD does: a path that does not start
// with '.' as given, otherwise from the plug-in folders and then by the ordinary search.
// Returns the dlopen handle or null.
void* LoadModuleCWD(const std::string& name);
// Loads `file` from the first plug-in folder that holds it (the library's folder first), or
// null; never uses the system's search.
void* LoadFromPluginFolders(const std::string& file);
// The handle of a module `name` that is already loaded in the process (a reference is taken),
// or null; never loads it.
void* FindLoadedModule(const std::string& name);
// Releases a handle from the two functions above; null is a no-op.
void FreeModule(void* handle);
// A dynamic class of a plug-in module: loads `file` from the plug-in folders into `module`
// (once) and makes an object with its "<cls>_Create" entry, passing `arg`. Null when the
// module or the class is missing.
void* LoadDynamicClass(void*& module, const char* file, const char* cls, void* arg);
// Destroys an object of LoadDynamicClass with the module's "<cls>_Destroy" entry (when it has
// one) and unloads the module; clears both.
void ReleaseDynamicClass(void*& module, const char* cls, void*& object);
// An entry of a module handle, or null.
void* ModuleEntry(void* handle, const char* name);

}  // namespace drawbase::app
