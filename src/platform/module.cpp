#include "platform/module.h"

#include "platform/trace.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <utility>

namespace drawbase::platform {

Module::~Module() { Unload(); }

Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool Module::Load(const std::string& path, std::string* error) {
  Unload();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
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

bool Module::TakeLoaded(const std::string& path) {
  Unload();
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (!h) return false;
  handle_ = h;
  path_ = path;
  return true;
}

void* Module::Entry(const char* name, std::string* error) const {
  if (!handle_ || !name) {
    if (error) *error = "module '" + path_ + "' is not loaded";
    return nullptr;
  }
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

void* Module::Release() {
  path_.clear();
  return std::exchange(handle_, nullptr);
}

const std::string& LibraryFolder() {
  static const std::string folder = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname) {
      std::string file = info.dli_fname;
      auto slash = file.rfind('/');
      if (slash != std::string::npos) return file.substr(0, slash);
    }
    return std::string(".");
  }();
  return folder;
}

std::vector<std::string> PluginFolders() {
  std::vector<std::string> folders{LibraryFolder()};
  if (const char* extra = std::getenv("DRAWBASE_PLUGIN_PATH")) {
    std::string all = extra;
    std::size_t start = 0;
    while (start <= all.size()) {
      std::size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string dir = all.substr(start, end - start);
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      if (!dir.empty()) folders.push_back(dir);
      start = end + 1;
    }
  }
  return folders;
}

std::string ModuleFileName(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == '\\') c = '/';
  auto dot = file.rfind('.');
  auto slash = file.rfind('/');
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
  struct stat st{};
  if (!file.empty() && file[0] == '/') return stat(file.c_str(), &st) == 0 ? file : std::string();
  for (const std::string& dir : PluginFolders()) {
    std::string path = dir + "/" + file;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return std::string();
}

}  // namespace drawbase::platform
