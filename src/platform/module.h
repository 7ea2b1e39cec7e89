// Shared modules (plug-ins, companion modules, the host automation module, dynamic classes) and
// the plug-in folders they are loaded from. Module is the library's only caller of dlopen and
// dlclose.
//
// The plug-in folders: the folder of libdrawbase.so itself (found once with dladdr, made
// absolute and canonical with realpath), then each absolute folder of DRAWBASE_PLUGIN_PATH
// (':'-separated, read with secure_getenv; empty and relative entries are ignored). The
// library's own modules are loaded by their absolute path in those folders only: never by bare
// name, never through the dynamic loader's search path or the current directory.
#pragma once

#include <string>
#include <vector>

namespace drawbase::platform {

// One loaded module; unloads on destruction unless released.
class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads the module at the absolute path `path`. On failure (also for a path that is not
  // absolute) the module stays empty and `error` (if given) receives a clear text:
  // "cannot load module 'path': reason".
  bool Load(const std::string& path, std::string* error = nullptr);
  // Loads the plug-in `name` (a file name, ".dll" taken as ".so", see ModuleFileName) from the
  // first plug-in folder where it is a regular file that loads. False when none does.
  bool LoadPlugin(const std::string& name, std::string* error = nullptr);
  // Loads `name` the way the dynamic loader finds it (its search path for a bare name). Only
  // for the exported loaders, where a host asks for exactly that.
  bool LoadBySearch(const std::string& name, std::string* error = nullptr);
  // Takes a reference on a module that is already loaded in the process (by path, or by the
  // name it was loaded with); never loads one.
  bool TakeLoaded(const std::string& name);
  // The entry `name`, or null with "module 'path' has no entry 'name'" in `error`.
  void* Entry(const char* name, std::string* error = nullptr) const;
  void Unload();
  // Gives up ownership: the module stays loaded and the raw handle is returned, for an exported
  // loader that hands it to the host.
  void* Release();

  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  bool Open(const std::string& path, int flags, std::string* error);

  void* handle_ = nullptr;
  std::string path_;
};

// Dynamic classes of plug-in modules. CreateDynamicObject loads the plug-in `file` into
// `module` (once: a Module owned through the pointer) and makes an object with its
// "<cls>_Create" entry, passing `arg`; null when the module or the class is missing.
// DestroyDynamicObject destroys the object with the module's "<cls>_Destroy" entry (when it has
// one), unloads and frees the module, and clears both.
void* CreateDynamicObject(Module*& module, const char* file, const char* cls, void* arg);
void DestroyDynamicObject(Module*& module, const char* cls, void*& object);

// The canonical folder of libdrawbase.so, without a trailing '/'.
const std::string& LibraryFolder();
// The plug-in folders: the library's folder first, then the absolute folders of
// DRAWBASE_PLUGIN_PATH in their order (read on every call, so tests may change it).
std::vector<std::string> PluginFolders();
// The sub-folder `name` ("Regens", "Filters") of each plug-in folder that has one, made
// canonical with realpath, in the order of PluginFolders, each folder once.
std::vector<std::string> PluginSubfolders(const char* name);
// A design-level module name ("X.dll") as the file name here ("X.so"); a name without an
// extension gets ".so". Back-slashes become '/'.
std::string ModuleFileName(const std::string& name);
// The absolute path of the first regular file `name` (after ModuleFileName) in the plug-in
// folders, or "". A name that is absolute or climbs out of its folder ("..") is refused.
std::string FindModule(const std::string& name);

}  // namespace drawbase::platform
