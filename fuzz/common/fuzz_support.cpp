#include "fuzz_support.h"

#include <drawbase/app.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace fuzz {

namespace {

AppStruct* g_app = nullptr;

void Cleanup() {
  AppDispose(&g_app);
  std::error_code ec;
  fs::remove_all(ScratchFolder(), ec);
}

}  // namespace

void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what.c_str());
  std::fflush(stderr);
  std::abort();
}

const std::string& ScratchFolder() {
  // Never destroyed: the clean-up at exit still reads it.
  static const std::string& folder = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string dir = base + "/drawbase-fuzz-" + std::to_string(::getpid());
    fs::remove_all(dir);
    fs::create_directories(dir + "/profiles");
    setenv("DRAWBASE_PROFILE_DIR", (dir + "/profiles").c_str(), 1);
    std::atexit(Cleanup);
    return dir;
  }());
  return folder;
}

std::string ScratchPath(std::string_view name) { return ScratchFolder() + "/" + std::string(name); }

void RemoveScratchFiles(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  std::string stem = p.filename().string();
  for (const auto& e : fs::directory_iterator(p.parent_path(), ec)) {
    std::string name = e.path().filename().string();
    if (name == stem || name.rfind(stem + ".damaged", 0) == 0) fs::remove(e.path(), ec);
  }
}

void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
  RemoveScratchFiles(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string ReadScratchFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string FontsFolder() { return ScratchPath("fonts"); }

// The modules the library loads and unloads (file filters, regeneration methods, companions)
// are pinned in the process for its whole run: the fuzzer keeps the coverage counters of every
// instrumented module it has seen, and touches them after each input, so a module must not go
// away once loaded. Loading with RTLD_NODELETE marks the file as never unloaded, whoever
// loads it next.
void PinModules() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&AppNewEx), &info) || !info.dli_fname) return;
  std::error_code ec;
  const fs::path lib = fs::canonical(info.dli_fname, ec).parent_path();
  if (ec) return;
  for (const fs::path& dir : {lib, lib / "Filters", lib / "Regens"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      const fs::path& file = e.path();
      if (file.extension() != ".so" || file.filename().string().rfind("libdrawbase", 0) == 0) continue;
      dlopen(file.c_str(), RTLD_LAZY | RTLD_NODELETE);
    }
  }
}

AppStruct* Application() {
  if (!g_app) {
    PinModules();
    std::string profile = ScratchPath("application.xml");
    fs::create_directories(FontsFolder());
    std::u16string p(profile.begin(), profile.end()), f;
    for (char c : FontsFolder()) f.push_back(char16_t(static_cast<unsigned char>(c)));
    g_app = AppNewEx(nullptr, nullptr, p.c_str(), 0, u"Fuzz", 0, 0, nullptr);
    if (!g_app) Fail(__FILE__, __LINE__, "the application does not start");
    AppSetFontsLocation(g_app, f.c_str());
  }
  return g_app;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < 200; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > 200) out += "...";
  return out;
}

}  // namespace fuzz
