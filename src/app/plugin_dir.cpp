// The plug-in folder (the library's own folder) and the two library loaders of the
// application layer. Modules are loaded with dlopen; the dynamic loader does not search PATH,
// so the plug-in folders are searched explicitly instead of being put in front of PATH.
#include "app/plugin_dir.h"

#include "app/app_state.h"
#include "app/resources.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>

#include <dlfcn.h>
#include <sys/stat.h>


namespace drawbase::app {

std::string PlugInFolder() { return platform::LibraryFolder() + "/"; }

namespace {
bool IsFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void* Open(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    DB_TRACE("cannot load module '%s': %s", path.c_str(), why ? why : "unknown error");
  }
  return h;
}

std::string PlugInDirText(uint32_t resource_id) {
  std::string dir = PlugInFolder();
  if (resource_id != 0) {
    std::string sub = ResourceText(resource_id);
    if (!sub.empty()) {
      for (char& c : sub)
        if (c == '\\') c = '/';
      while (!sub.empty() && sub.back() == '/') sub.pop_back();
      if (!sub.empty()) dir += sub + "/";
    }
  }
  return dir;
}
}  // namespace

void* LoadFromPluginFolders(const std::string& file) {
  for (const std::string& dir : platform::PluginFolders()) {
    std::string path = dir + "/" + platform::ModuleFileName(file);
    if (IsFile(path)) {
      if (void* h = Open(path)) return h;
    }
  }
  return nullptr;
}

void* LoadModuleCWD(const std::string& name) {
  if (name.empty()) return nullptr;
  std::string file = platform::ModuleFileName(name);
  bool has_slash = file.find('/') != std::string::npos;
  if (has_slash && file[0] != '.') return Open(file);
  // A relative path or a bare name: the plug-in folders first, then the ordinary search.
  if (void* h = LoadFromPluginFolders(file)) return h;
  return Open(file);
}

void* FindLoadedModule(const std::string& name) {
  std::string file = platform::ModuleFileName(name);
  for (const std::string& dir : platform::PluginFolders()) {
    std::string path = dir + "/" + file;
    if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) return h;
  }
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void FreeModule(void* handle) {
  if (handle) dlclose(handle);
}

void* LoadDynamicClass(void*& module, const char* file, const char* cls, void* arg) {
  if (!module) module = LoadFromPluginFolders(platform::ModuleFileName(file));
  if (!module) return nullptr;
  std::string entry = std::string(cls) + "_Create";
  auto create = reinterpret_cast<void* (*)(void*)>(ModuleEntry(module, entry.c_str()));
  if (!create) {
    DB_TRACE("module '%s' has no class '%s'", file, cls);
    return nullptr;
  }
  return create(arg);
}

void ReleaseDynamicClass(void*& module, const char* cls, void*& object) {
  if (module && object) {
    std::string entry = std::string(cls) + "_Destroy";
    if (auto destroy = reinterpret_cast<void (*)(void*)>(ModuleEntry(module, entry.c_str())))
      destroy(object);
  }
  object = nullptr;
  FreeModule(module);
  module = nullptr;
}

void* ModuleEntry(void* handle, const char* name) {
  if (!handle || !name) return nullptr;
  dlerror();
  return dlsym(handle, name);
}

}  // namespace drawbase::app

using namespace drawbase;

extern "C" DRAWBASE_API int GetPlugInDir(uint32_t resourceId, char* buffer, int length) {
  try {
    return app::CopyOutFull(app::PlugInDirText(resourceId).c_str(), buffer, length);
  } catch (...) {
    DBAPISetResult(1);
    return 0;
  }
}

extern "C" DRAWBASE_API int GetPlugInDir_w(uint32_t resourceId, WCHAR* buffer, int length) {
  try {
    std::u16string dir = platform::Utf8ToUtf16(app::PlugInDirText(resourceId));
    return app::CopyOutFull(dir.c_str(), buffer, length);
  } catch (...) {
    DBAPISetResult(1);
    return 0;
  }
}

extern "C" DRAWBASE_API void* DBLoadLibrary(const char* name) {
  if (!name || !*name) {
    DB_TRACE("DBLoadLibrary: no module name");
    return nullptr;
  }
  try {
    std::string file = platform::ModuleFileName(name);
    return app::Open(platform::LibraryFolder() + "/" + file);
  } catch (...) {
    DBAPISetResult(1);
    return nullptr;
  }
}

extern "C" DRAWBASE_API void* LoadLibraryCWD(const char* name) {
  if (!name || !*name) {
    DB_TRACE("LoadLibraryCWD: no module name");
    return nullptr;
  }
  try {
    return app::LoadModuleCWD(name);
  } catch (...) {
    DBAPISetResult(1);
    return nullptr;
  }
}
