// Registration of the file filters: the "Filters" folder scan when an application is created,
// FilterRegister for one module, the order of the filter table, and the registration cache,
// rewritten after each batch of filter-table changes.
#include "app/app_state.h"
#include "foundation/steps.h"
#include "fileio/filter_cache.h"
#include "fileio/filters.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/automation.h>
#include <drawbase/dbnfapi.h>
#include <drawbase/filter.h>
#include <drawbase/foundation.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace drawbase::fileio {

HTABLE FilterTable(HAPP app) {
  AppStruct* a = app::LiveApp(app);
  return a ? AppGetTableEx(a, kFilterSlot) : nullptr;
}

DbFilterDescriptor* FilterAt(HTABLE table, uint32_t id) {
  if (!table || !id) return nullptr;
  return static_cast<DbFilterDescriptor*>(TableEntryGetData(table, id, nullptr));
}

std::vector<FilterEntry> Filters(HTABLE table) {
  std::vector<FilterEntry> out;
  if (!table) return out;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor))
    if (DbFilterDescriptor* d = FilterAt(table, id)) out.push_back({id, d});
  return out;
}

std::string FilterName(HTABLE table, uint32_t id) {
  char name[DB_FILTER_NAME_SIZE + 1] = {};
  TableEntryGetName(table, id, name, sizeof name);
  return name;
}

std::string ExtensionOf(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(file.substr(dot + 1));
}

bool SameText(std::string_view a, std::string_view b) { return platform::CompareNoCase(a, b) == 0; }

std::vector<std::string> FilterFolders() { return platform::PluginSubfolders("Filters"); }

namespace {

// Per application: the subscription that rewrites the cache and whether the next batch of
// changes needs a rewrite.
struct FilterState {
  HTABLE table = nullptr;
  void** cookies = nullptr;
  bool rewrite = true;
};
std::mutex g_states_lock;
// Lives as long as the process: an application may be disposed by an exit handler after the
// statics of this file are gone.
std::map<const AppStruct*, std::unique_ptr<FilterState>>& States() {
  static auto* states = new std::map<const AppStruct*, std::unique_ptr<FilterState>>;
  return *states;
}

// A descriptor made by a registration, waiting to be entered in the table.
struct Pending {
  std::string name;
  DbFilterDescriptor* d;
};

// The capability flags of a module's entry points for `prefix`.
uint32_t ProbeFlags(const platform::Module& module, const std::string& prefix) {
  auto has = [&](const char* suffix) { return module.Entry((prefix + suffix).c_str()) != nullptr; };
  uint32_t flags = 0;
  if (has("READW") || has("READ")) {
    flags |= DB_FILTER_CAN_READ;
    if (has("SETUP")) flags |= DB_FILTER_READ_SETUP;
  }
  if (has("WRITEW") || has("WRITE")) {
    flags |= DB_FILTER_CAN_WRITE;
    if (has("SETUP")) flags |= DB_FILTER_WRITE_SETUP;
  }
  if (has("CHECKVER")) flags |= DB_FILTER_CHECKVER;
  return flags;
}

// The registration strings of a module's FilterInit.
std::vector<std::string> RegistrationStrings(const platform::Module& module) {
  std::vector<std::string> out;
  auto init = reinterpret_cast<DbFilterInitProc>(module.Entry("FilterInit"));
  if (!init) return out;
  DbSafeArray* array = nullptr;
  int32_t count = init(&array);
  if (!array) return out;
  VARTYPE vt = 0;
  int32_t lower = 0, upper = -1;
  if (DbSafeArrayGetVartype(array, &vt) == DB_S_OK && vt == VT_BSTR && DbSafeArrayGetLBound(array, 1, &lower) == DB_S_OK &&
      DbSafeArrayGetUBound(array, 1, &upper) == DB_S_OK) {
    // The count the module returns never reads past its array.
    int64_t n = std::min<int64_t>(count, int64_t(upper) - lower + 1);
    for (int64_t i = 0; i < n; ++i) {
      int32_t index = int32_t(lower + i);
      BSTR text = nullptr;
      if (DbSafeArrayGetElement(array, &index, &text) == DB_S_OK && text) {
        out.push_back(platform::Utf16ToUtf8(std::u16string_view(text, DbSysStringLen(text))));
        DbSysFreeString(text);
      }
    }
  } else {
    DB_TRACE("module '%s': FilterInit did not return a vector of strings", module.path().c_str());
  }
  DbSafeArrayDestroy(array);
  return out;
}

// Loads the module at `path` and makes a descriptor per registration string.
std::vector<Pending> RegisterModule(const std::string& path, platform::Module* keep) {
  std::vector<Pending> out;
  platform::Module module;
  if (!module.Load(path)) return out;
  if (module.Entry("DllRegisterServer")) {
    // Automation servers declare their filters through a type library, which this platform
    // does not have.
    DB_TRACE("module '%s' is an automation filter server: automation filters are not available here",
             path.c_str());
  } else if (!module.Entry("FilterInit")) {
    DB_TRACE("module '%s' exports neither FilterInit nor DllRegisterServer: not a filter module", path.c_str());
  } else {
    for (const std::string& text : RegistrationStrings(module)) {
      Registration reg;
      if (!ParseRegistration(text, &reg)) continue;
      uint32_t flags = reg.flags | ProbeFlags(module, reg.prefix);
      DbFilterDescriptor* d = NewModuleDescriptor(reg, flags, path);
      if (!d) {
        DBAPISetResult(1);
        break;
      }
      out.push_back({reg.name, d});
    }
  }
  if (keep) *keep = std::move(module);
  return out;
}

// Adds the descriptors to the table in order; a descriptor that cannot be added is freed.
int AddAll(HTABLE table, std::vector<Pending>& pending) {
  int added = 0;
  for (Pending& p : pending) {
    DB_TRACE("Zendrake register File Convertrer %s", p.name.c_str());
    if (TableEntryNew(table, p.name.c_str(), p.d, 0, 0)) {
      ++added;
    } else {
      DB_TRACE("filter \"%s\" could not be added (its name is taken)", p.name.c_str());
      DisposeDescriptor(p.d);
    }
    p.d = nullptr;
  }
  return added;
}

void SortFilters(std::vector<Pending>& pending) {
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    bool na = a.d->flags & DB_FILTER_NATIVE, nb = b.d->flags & DB_FILTER_NATIVE;
    if (na != nb) return na;
    if (a.d->rank != b.d->rank) return a.d->rank > b.d->rank;
    int ext = platform::CompareNoCase(a.d->extension, b.d->extension);
    if (ext != 0) return ext < 0;
    return platform::CompareNoCase(a.d->description, b.d->description) > 0;
  });
}

void WriteCacheOf(HTABLE table) {
  std::vector<CacheRecord> records;
  for (const FilterEntry& e : Filters(table)) {
    CacheRecord r;
    if (MakeCacheRecord(e.d, FilterName(table, e.id), &r)) records.push_back(r);
  }
  WriteCache(CachePath(), records);
}

// The cache follows the table: after each batch of changes it is written again.
LONG OnFilterTable(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam*, WORD flags) {
  if (code != NFE_LAST_NOTIFY) {
    DB_TRACE("Unsupported hitification for filter table!");
    return 0;
  }
  if (count == 0 || (flags & NFF_REVERSE)) return 0;
  auto* state = reinterpret_cast<FilterState*>(user);
  if (state->rewrite) WriteCacheOf(state->table);
  state->rewrite = true;
  return 0;
}

std::vector<std::string> ModuleFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
    std::string path = folder + "/" + name;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

void StopFilters(AppStruct* app, int);

// Registers every filter of the plug-in folders. Any allocation that fails on the way fails the
// whole step (the application is not made), leaving nothing behind.
int StartFilters(AppStruct* app, int) {
  HTABLE table = AppGetTableEx(app, kFilterSlot);
  if (!table) return 0;
  uint16_t pending_code = DBAPIResult(1);
  auto state = std::make_unique<FilterState>();
  state->table = table;
  TableSetIsNotifyChanges(table, 1);
  FilterState* raw = state.get();
  {
    std::lock_guard<std::mutex> lock(g_states_lock);
    States()[app] = std::move(state);
  }
  bool ok = NotifyEngineWatchTable(table, 1);
  raw->cookies =
      NotifyEngineAdviseDbNotify(table, OnFilterTable, reinterpret_cast<DB_UINT_PTR>(raw), 1, DWORD(NFE_LAST_NOTIFY));
  if (!ok || !raw->cookies) {
    StopFilters(app, 0);
    DBAPISetResult(1);
    return 0;
  }

  std::vector<CacheRecord> cache;
  std::string why;
  bool valid = ReadCache(CachePath(), &cache, &why);
  if (!valid) DB_TRACE("filter cache not used: %s", why.c_str());
  bool stale = !valid;
  DB_TRACE("Zendrake starts to register %s ...", "File Converters");
  std::vector<Pending> pending;
  for (const std::string& folder : FilterFolders()) {
    for (const std::string& path : ModuleFiles(folder)) {
      DB_TRACE("Zendrake starts to register %s  from %s ...", path.c_str(), folder.c_str());
      std::vector<const CacheRecord*> cached;
      if (valid) cached = CachedFor(cache, path, StampOfModule(path));
      if (!cached.empty()) {
        for (const CacheRecord* r : cached)
          if (DbFilterDescriptor* d = NewDescriptorFromCache(*r)) pending.push_back({r->name, d});
      } else {
        std::vector<Pending> got = RegisterModule(path, nullptr);
        pending.insert(pending.end(), got.begin(), got.end());
        stale = true;
      }
      DB_TRACE("Zendrake finished registration of %s  from %s", path.c_str(), folder.c_str());
    }
  }
  // A module that disappeared leaves records behind: the cache no longer matches.
  if (valid && !stale) {
    for (const CacheRecord& r : cache)
      if (!StampOfModule(r.path).exists) stale = true;
  }
  SortFilters(pending);
  raw->rewrite = stale;
  {
    // One batch: the cache is written once, after every entry is in.
    NotifyRecordScope batch(table);
    AddAll(table, pending);
  }
  if (stale && TableCount(table) == 0) WriteCache(CachePath(), {});
  raw->rewrite = true;
  DB_TRACE("Zendrake finished registration of %s ...", "File Converters");
  if (DBAPIResult(1) == 1) {
    StopFilters(app, 0);
    DBAPISetResult(1);
    return 0;
  }
  if (pending_code) DBAPISetResult(pending_code);
  return 1;
}

void StopFilters(AppStruct* app, int) {
  std::unique_ptr<FilterState> state;
  {
    std::lock_guard<std::mutex> lock(g_states_lock);
    auto it = States().find(app);
    if (it != States().end()) {
      state = std::move(it->second);
      States().erase(it);
    }
  }
  // The application is already out of the chain: its table is the one the state kept.
  if (!state || !state->table) return;
  HTABLE table = state->table;
  if (state->cookies) NotifyEngineUnadviseDbNotify(table, state->cookies, nullptr, 1, DWORD(NFE_LAST_NOTIFY));
  NotifyEngineWatchTable(table, 0);
  for (const FilterEntry& e : Filters(table)) {
    TableEntrySetData(table, e.id, nullptr, 0);
    DisposeDescriptor(e.d);
  }
}

const bool registered = seam::RegisterAppStep(seam::AppStep::FileFilters, {StartFilters, StopFilters});

}  // namespace

int RegisterFilterModule(HAPP app, const std::string& path, void** module_out) {
  HTABLE table = FilterTable(app);
  if (!table) return 0;
  platform::Module module;
  std::vector<Pending> pending = RegisterModule(path, module_out ? &module : nullptr);
  int added;
  {
    NotifyRecordScope batch(table);
    added = AddAll(table, pending);
  }
  if (module_out) *module_out = module.Release();
  return added;
}

}  // namespace drawbase::fileio

using namespace drawbase;

extern "C" DRAWBASE_API int FilterRegister(HAPP app, const char* modulePath, void** moduleOut) {
  if (moduleOut) *moduleOut = nullptr;
  if (!modulePath || !*modulePath || !fileio::FilterTable(app)) return 0;
  try {
    // Modules are loaded by absolute path only, never through a search.
    char real[PATH_MAX];
    if (!::realpath(modulePath, real)) {
      DB_TRACE("FilterRegister: no module at '%s'", modulePath);
      return 0;
    }
    return fileio::RegisterFilterModule(app, real, moduleOut);
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return 0;
  }
}
