/*
 * Loads shared modules with dlopen and looks up their entry points, keeping plug-in names inside
 * the folders they are searched in. A Module holds at most one handle: each load first unloads the
 * old one, a move transfers the handle, destruction closes it, and Release hands it out without
 * closing it. LoadPlugin maps a name with ModuleFileName and rejects absolute names and names with
 * a ".." component. It then tries each folder from PluginFolders in order, the library's own
 * folder first, and loads the first regular file that loads. CreateDynamicObject and
 * DestroyDynamicObject call the entries named after the class with _Create and _Destroy appended.
 */
#include "platform/module.h"

#include "platform/trace.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>

namespace drawbase::platform {

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A module name stays inside the folder it is looked up in.
bool StaysInFolder(const std::string& file) {
  if (file.empty() || file[0] == '/') return false;
  std::size_t start = 0;
  // The loop runs while start <= size, so the part after the last slash is checked too; "a/../b"
  // is refused, while "a..b" passes.
  while (start <= file.size()) {
    std::size_t end = file.find('/', start);
    if (end == std::string::npos) end = file.size();
    if (file.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string CanonicalFolderOfLibrary() {
  Dl_info info{};
  // LibraryFolder's address lies in this library, so dladdr names the library's own file, not the
  // executable.
  if (!dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return ".";
  char resolved[PATH_MAX];
  // Uses the unresolved name when realpath fails.
  std::string file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
  auto slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  // A library directly under / gives "/" rather than an empty folder.
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace

Module::~Module() { Unload(); }

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Module& Module::operator=(Module&& other) noexcept {
  // Without this check, moving a Module onto itself would unload the handle it is about to keep.
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool Module::Open(const std::string& path, int flags, std::string* error) {
  Unload();
  void* h = dlopen(path.c_str(), flags);
  if (!h) {
    // With RTLD_NOLOAD, a null handle only means the module is not loaded yet, so TakeLoaded
    // returns false silently.
    if (flags & RTLD_NOLOAD) return false;  // not loaded: no error to report
    const char* why = dlerror();
    std::string text = "cannot load module '" + path + "': " + (why ? why : "unknown error");
    DB_TRACE("%s", text.c_str());
    if (error) *error = text;
    return false;
  }
  handle_ = h;
  path_ = path;
  return true;
}

bool Module::Load(const std::string& path, std::string* error) {
  if (path.empty() || path[0] != '/') {
    // Unloads even when refusing, so a failed call always leaves the Module empty.
    Unload();
    std::string text = "cannot load module '" + path + "': not an absolute path";
    DB_TRACE("%s", text.c_str());
    if (error) *error = text;
    return false;
  }
  return Open(path, RTLD_NOW | RTLD_LOCAL, error);
}

bool Module::LoadPlugin(const std::string& name, std::string* error) {
  std::string file = ModuleFileName(name);
  if (!StaysInFolder(file)) {
    Unload();
    if (error) *error = "module name '" + name + "' is not a file name in a plug-in folder";
    DB_TRACE("module name '%s' is not a file name in a plug-in folder", name.c_str());
    return false;
  }
  // Kept when no folder has the file; otherwise Load overwrites it, so the error reported is that
  // of the last folder whose file failed to load.
  std::string last_error = "module '" + file + "' is in no plug-in folder";
  for (const std::string& dir : PluginFolders()) {
    std::string path = dir + "/" + file;
    // A file that exists but fails to load does not end the search; the next folder is tried.
    if (IsRegularFile(path) && Load(path, &last_error)) return true;
  }
  Unload();
  if (error) *error = last_error;
  return false;
}

bool Module::LoadBySearch(const std::string& name, std::string* error) {
  return Open(name, RTLD_NOW | RTLD_LOCAL, error);
}

bool Module::TakeLoaded(const std::string& name) { return Open(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD, nullptr); }

void* Module::Entry(const char* name, std::string* error) const {
  if (!handle_ || !name) {
    if (error) *error = "module '" + path_ + "' is not loaded";
    return nullptr;
  }
  // Clears any earlier dlerror state before dlsym.
  dlerror();
  void* p = dlsym(handle_, name);
  if (!p) {
    std::string text = "module '" + path_ + "' has no entry '" + name + "'";
    DB_TRACE("%s", text.c_str());
    if (error) *error = text;
  }
  return p;
}

void Module::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

// The caller now owns the handle; the destructor will not close it.
void* Module::Release() {
  path_.clear();
  return std::exchange(handle_, nullptr);
}

void* CreateDynamicObject(Module*& module, const char* file, const char* cls, void* arg) {
  if (!module) {
    auto* m = new (std::nothrow) Module;
    if (!m) return nullptr;
    // The Module is stored in `module` only after a successful load, and later calls reuse it
    // without loading again.
    if (!m->LoadPlugin(file)) {
      delete m;
      return nullptr;
    }
    module = m;
  }
  std::string entry = std::string(cls) + "_Create";
  // For example, cls "Foo" looks up the entry Foo_Create and calls it with arg.
  auto create = reinterpret_cast<void* (*)(void*)>(module->Entry(entry.c_str()));
  if (!create) {
    DB_TRACE("module '%s' has no class '%s'", file, cls);
    return nullptr;
  }
  return create(arg);
}

void DestroyDynamicObject(Module*& module, const char* cls, void*& object) {
  if (module && object) {
    std::string entry = std::string(cls) + "_Destroy";
    if (auto destroy = reinterpret_cast<void (*)(void*)>(module->Entry(entry.c_str()))) destroy(object);
  }
  object = nullptr;
  // The module is deleted, and so unloaded, even when object was null or the module has no
  // _Destroy entry.
  delete module;
  module = nullptr;
}

const std::string& LibraryFolder() {
  // Computed once, on the first call.
  static const std::string folder = CanonicalFolderOfLibrary();
  return folder;
}

std::vector<std::string> PluginFolders() {
  std::vector<std::string> folders{LibraryFolder()};
  // secure_getenv returns null in set-user-ID processes, so the variable is ignored there.
  const char* extra = secure_getenv("DRAWBASE_PLUGIN_PATH");
  if (!extra) return folders;
  std::string all = extra;
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    if (dir[0] != '/') {
      DB_TRACE("DRAWBASE_PLUGIN_PATH: relative folder '%s' ignored", dir.c_str());
      continue;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    folders.push_back(dir);
  }
  return folders;
}

std::vector<std::string> PluginSubfolders(const char* name) {
  std::vector<std::string> out;
  for (const std::string& dir : PluginFolders()) {
    char real[PATH_MAX];
    // Resolving with realpath lets the duplicate check catch two entries that lead to the same
    // folder.
    if (!::realpath((dir + "/" + name).c_str(), real)) continue;
    struct stat st{};
    if (::stat(real, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (std::find(out.begin(), out.end(), real) == out.end()) out.push_back(real);
  }
  return out;
}

std::string ModuleFileName(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '\\') c = '/';
  auto dot = file.rfind('.');
  auto slash = file.rfind('/');
  // A dot counts as an extension only after the last slash: "dir.v2/tool" gets ".so" appended,
  // "Tool.DLL" becomes "Tool.so" and "x.bin" is kept as it is.
  bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (has_ext) {
    std::string ext = file.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") file = file.substr(0, dot) + ".so";
  } else {
    file += ".so";
  }
  return file;
}

std::string FindModule(const std::string& name) {
  std::string file = ModuleFileName(name);
  // Returns the path without loading it; the result is empty when the name leaves its folder or no
  // folder has the file.
  if (!StaysInFolder(file)) return std::string();
  for (const std::string& dir : PluginFolders()) {
    std::string path = dir + "/" + file;
    if (IsRegularFile(path)) return path;
  }
  return std::string();
}

}  // namespace drawbase::platform
