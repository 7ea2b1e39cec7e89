// The plug-in folder (the library's own folder) and the two exported module loaders, which
// hand the host a module it asked for by name.
#include "app/plugin_dir.h"

#include "app/app_state.h"
#include "app/resources.h"
#include "platform/boundary.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>

namespace drawbase::app {

std::string PlugInFolder() { return platform::LibraryFolder() + "/"; }

namespace {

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

// LoadLibraryCWD: a path that does not start with '.' is loaded as given; a bare name or a
// relative path is looked up in the plug-in folders first, then the way the dynamic loader
// finds it, because the host asks for exactly that.
void* LoadModuleCWD(const std::string& name) {
  std::string file = platform::ModuleFileName(name);
  platform::Module module;
  bool has_slash = file.find('/') != std::string::npos;
  if (!(has_slash && file[0] != '.') && module.LoadPlugin(file)) return module.Release();
  return module.LoadBySearch(file) ? module.Release() : nullptr;
}

}  // namespace

}  // namespace drawbase::app

using namespace drawbase;

extern "C" DRAWBASE_API int GetPlugInDir(uint32_t resourceId, char* buffer, int length) {
  return platform::Guarded(0, [&] { return app::CopyOutFull(app::PlugInDirText(resourceId).c_str(), buffer, length); });
}

extern "C" DRAWBASE_API int GetPlugInDir_w(uint32_t resourceId, WCHAR* buffer, int length) {
  return platform::Guarded(0, [&] {
    std::u16string dir = platform::Utf8ToUtf16(app::PlugInDirText(resourceId));
    return app::CopyOutFull(dir.c_str(), buffer, length);
  });
}

extern "C" DRAWBASE_API void* DBLoadLibrary(const char* name) {
  if (!name || !*name) {
    DB_TRACE("DBLoadLibrary: no module name");
    return nullptr;
  }
  return platform::Guarded(static_cast<void*>(nullptr), [&] {
    platform::Module module;
    module.Load(platform::LibraryFolder() + "/" + platform::ModuleFileName(name));
    return module.Release();
  });
}

extern "C" DRAWBASE_API void* LoadLibraryCWD(const char* name) {
  if (!name || !*name) {
    DB_TRACE("LoadLibraryCWD: no module name");
    return nullptr;
  }
  return platform::Guarded(static_cast<void*>(nullptr), [&] { return app::LoadModuleCWD(name); });
}
