// Loading of shared modules (companion modules, plug-ins, the host automation module).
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

  // Loads the module at `path`. On failure the module stays empty and `error` (if given)
  // receives a clear text: "cannot load module 'path': reason".
  bool Load(const std::string& path, std::string* error = nullptr);
  // Takes a module that is already loaded in the process; does not load it.
  bool TakeLoaded(const std::string& path);
  // The entry `name`, or null with "module 'path' has no entry 'name'" in `error`.
  void* Entry(const char* name, std::string* error = nullptr) const;
  void Unload();
  // Gives up ownership: the module stays loaded and the raw handle is returned.
  void* Release();

  bool loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// The folder of libdrawbase.so itself, without a trailing '/'.
const std::string& LibraryFolder();
// The folders searched for plug-ins and companion modules: the library's folder first, then
// every folder of DRAWBASE_PLUGIN_PATH (':'-separated).
std::vector<std::string> PluginFolders();
// A design-level module name ("X.dll") as the file name here ("X.so").
std::string ModuleFileName(const std::string& name);
// Full path of the first existing file `name` (after ModuleFileName) in PluginFolders(), or "".
std::string FindModule(const std::string& name);

}  // namespace drawbase::platform
