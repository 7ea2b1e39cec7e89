// The regeneration method registry: the scan of the "Regens" folders, the registration of the
// native methods a module declares, descriptors and property ID blocks, the per-table name
// cache, and the release of every method when its application ends.
#include "regen/registry.h"

#include "platform/boundary.h"
#include "platform/module.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace drawbase::regen {

namespace {

// The export suffix of each entry point, in descriptor order.
constexpr const char* kEntrySuffix[DB_REGEN_ENTRY_COUNT] = {
    "Regen",          "GetIDsOfNames",  "GetProperty",        "SetProperty",
    "PropertyCount",  "PropertyMap",    "PropertyName",       "PropertyType",
    "GetPropPage",    "SetDefaults",    "UpdateDefaults",     "Open",
    "Close",          "GetMetrics",     "GetDistance",        "GetNODEEDData",
    "SetNODEEDVertex", "GetNODEEDWorkPlaneMatrix", "CanNODEED", "CanSubSelect",
    "Request",        "OnNewGraphic",   "OnCopyGraphic",      "GetSurface",
    "OnDisposeGraphic", "OnTransformGraphic", "BeforeTransformGraphic", "AfterTransformGraphic",
    "Trim",           "CreateTrimData", "SplitByVertexToTwo", "Draw",
    "GetExtents",     "Explode"};

// What the registry keeps per method table: the name cache, whether the registration is
// complete, and the application's detail level. Each application's table has its own, so no
// application ever sees another's IDs.
struct TableState {
  std::mutex lock;
  std::unordered_map<std::string, uint32_t> names;  // case-folded name -> ID
  bool complete = false;
  int16_t detail = 0;
};

std::mutex g_states_lock;
// Lives as long as the process: an application may be disposed by an exit handler after the
// statics of this file are gone.
std::unordered_map<HTABLE, std::unique_ptr<TableState>>& States() {
  static auto* states = new std::unordered_map<HTABLE, std::unique_ptr<TableState>>;
  return *states;
}

TableState* StateOf(HTABLE table, bool create) {
  if (!table) return nullptr;
  std::lock_guard<std::mutex> guard(g_states_lock);
  auto& states = States();
  auto it = states.find(table);
  if (it != states.end()) return it->second.get();
  if (!create) return nullptr;
  return states.emplace(table, std::make_unique<TableState>()).first->second.get();
}

// The next free property ID of the process; it only grows.
std::atomic<uint32_t> g_next_property_id{DB_REGEN_FIRST_PROPERTY_ID};

// One line of the registration log. The text is formatted into a bounded buffer; the format
// is always one of this file's own, and names of files and methods are only ever arguments.
// Lines with text arguments carry the format and the arguments again, tagged, so a reader of
// the log can tell the fixed text from what a module supplied.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (!platform::TraceOn()) return;
  char text[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  std::string line = text;
  if (std::strstr(format, "%s")) {
    line += "<fstr>";
    line += format;
    line += "</fstr>";
    va_start(ap, format);
    for (const char* p = format; (p = std::strchr(p, '%')) != nullptr; ++p) {
      if (p[1] == '%') {
        ++p;
        continue;
      }
      if (p[1] == 's') {
        const char* arg = va_arg(ap, const char*);
        line += "<arg>";
        line.append(arg ? arg : "", strnlen(arg ? arg : "", 1024));
        line += "</arg>";
      }
    }
    va_end(ap);
  }
  DB_TRACE("%s", line.c_str());
}

bool EndsWithNoCase(const std::string& name, const char* tail) {
  std::size_t n = std::strlen(tail);
  return name.size() > n && platform::CompareNoCase(std::string_view(name).substr(name.size() - n), tail) == 0;
}

// The entry `name` of the module, only when the module itself defines it: the dynamic loader
// would also find a symbol of the same name in the modules it depends on (this library among
// them), and such a function is not the method's.
void* OwnEntry(const platform::Module& module, const std::string& name) {
  void* p = module.Entry(name.c_str());
  if (!p) return nullptr;
  Dl_info info{};
  if (!dladdr(p, &info) || !info.dli_fname || module.path() != info.dli_fname) {
    DB_TRACE("module '%s': entry '%s' belongs to another module and is ignored", module.path().c_str(),
             name.c_str());
    return nullptr;
  }
  return p;
}

// The string elements of a vector a module returned, at most `limit`, up to the first element
// that is not a string.
std::vector<std::string> Strings(DbSafeArray* array, int64_t limit) {
  std::vector<std::string> out;
  VARTYPE vt = 0;
  int32_t lower = 0, upper = -1;
  if (!array || DbSafeArrayGetVartype(array, &vt) != DB_S_OK || DbSafeArrayGetLBound(array, 1, &lower) != DB_S_OK ||
      DbSafeArrayGetUBound(array, 1, &upper) != DB_S_OK)
    return out;
  int64_t n = std::min<int64_t>(limit, int64_t(upper) - lower + 1);
  for (int64_t i = 0; i < n; ++i) {
    int32_t index = int32_t(lower + i);
    BSTR text = nullptr;
    if (vt == VT_BSTR) {
      if (DbSafeArrayGetElement(array, &index, &text) != DB_S_OK || !text) break;
    } else if (vt == VT_VARIANT) {
      CDbVariant v;
      if (DbSafeArrayGetElement(array, &index, &v) != DB_S_OK || v.vt != VT_BSTR || !v.bstrVal) break;
      text = v.bstrVal;
      v.vt = VT_EMPTY;  // the text is ours now
    } else {
      break;
    }
    out.push_back(platform::Utf16ToUtf8(std::u16string_view(text, DbSysStringLen(text))));
    DbSysFreeString(text);
  }
  return out;
}

RegenMethodInfo* NewDescriptor(int32_t kind, const std::string& description) {
  std::size_t size = offsetof(RegenMethodInfo, description) + description.size() + 1;
  auto* d = static_cast<RegenMethodInfo*>(DBAPINewEx(size));
  if (!d) return nullptr;
  std::memset(d, 0, size);
  d->kind = kind;
  std::memcpy(d->description, description.c_str(), description.size() + 1);
  return d;
}

// Releases what a descriptor holds (its vectors and module) and the descriptor itself.
void DisposeDescriptor(RegenMethodInfo* d) {
  if (!d) return;
  for (DbSafeArray* a : {d->names, d->info, d->ids, d->defaults})
    if (a) DbSafeArrayDestroy(a);
  delete static_cast<platform::Module*>(d->module);
  DBAPIDisposeEx(d);
}

// Registers native method `name` of the module at `path`; true when it entered the table.
bool RegisterNative(HTABLE table, const std::string& path, const std::string& name,
                    const std::string& description) {
  if (name.empty() || platform::CompareNoCase(name, kInternal) == 0) {
    Log("Zendrake refuses RegenMethod \"%s\": the name is empty or reserved", name.c_str());
    return false;
  }
  // The method holds a reference of its own to its module.
  auto module = std::make_unique<platform::Module>();
  std::string why;
  if (!module->Load(path, &why)) {
    Log("Zendrake cannot load %s: %s", path.c_str(), why.c_str());
    return false;
  }
  void* entries[DB_REGEN_ENTRY_COUNT] = {};
  for (int i = 0; i < DB_REGEN_ENTRY_COUNT; ++i) entries[i] = OwnEntry(*module, name + kEntrySuffix[i]);
  if (!entries[DB_REGEN_ENTRY_PROPERTY_COUNT] || !entries[DB_REGEN_ENTRY_PROPERTY_NAME] ||
      !entries[DB_REGEN_ENTRY_PROPERTY_TYPE]) {
    Log("Zendrake skips RegenMethod %s: PropertyCount, PropertyName or PropertyType is missing", name.c_str());
    return false;
  }
  int32_t count = reinterpret_cast<DbRegenPropertyCountProc>(entries[DB_REGEN_ENTRY_PROPERTY_COUNT])(nullptr);
  if (count < 0 || count > DB_REGEN_MAX_PROPERTY_COUNT) {
    Log("Zendrake skips RegenMethod %s: property count %d is out of range", name.c_str(), int(count));
    return false;
  }
  uint32_t base = 0;
  if (!TakePropertyBlock(uint32_t(count), &base)) {
    Log("Zendrake skips RegenMethod %s: no property IDs are left for %d properties", name.c_str(), int(count));
    return false;
  }
  RegenMethodInfo* d = NewDescriptor(DB_REGEN_KIND_NATIVE, description);
  if (!d) {
    DBAPISetResult(1);
    return false;
  }
  d->baseID = base;
  d->propertyCount = uint32_t(count);
  if (auto info = reinterpret_cast<DbRegenPropertyInfoProc>(OwnEntry(*module, name + "PropertyInfo")))
    info(&d->classID, &d->names, &d->info, &d->ids);
  std::memcpy(d->entries, entries, sizeof entries);
  d->module = module.release();
  Log("Zendrake register RegenMethod %s", name.c_str());
  if (!TableEntryNew(table, name.c_str(), d, 0, 0)) {
    Log("Zendrake cannot add RegenMethod %s (the name is taken)", name.c_str());
    DisposeDescriptor(d);
    return false;
  }
  return true;
}

// Registers the methods of the module at `path`; the number registered.
int RegisterModule(HTABLE table, const std::string& path) {
  // Automation servers (and the script projects that build them) are not loaded here.
  if (EndsWithNoCase(path, "exe") || EndsWithNoCase(path, "vbp")) {
    Log("Zendrake skips %s: automation server modules are not supported", path.c_str());
    return 0;
  }
  platform::Module module;
  std::string why;
  if (!module.Load(path, &why)) {
    Log("Zendrake skips %s: %s", path.c_str(), why.c_str());
    return 0;
  }
  // A self-registering server is never asked to register itself.
  if (module.Entry("DllRegisterServer")) {
    Log("Zendrake skips %s: automation server modules are not supported", path.c_str());
    return 0;
  }
  auto init = reinterpret_cast<DbRegenInitProc>(OwnEntry(module, "RegenInit"));
  if (!init) {
    if (IsDotnetModule(path.c_str()))
      Log("Zendrake skips %s: managed modules are not supported", path.c_str());
    else
      Log("Zendrake skips %s: not a regeneration method module", path.c_str());
    return 0;
  }
  DbSafeArray* names = nullptr;
  DbSafeArray* descriptions = nullptr;
  int32_t n = init(&names, &descriptions);
  std::vector<std::string> name_list = Strings(names, n);
  std::vector<std::string> description_list = Strings(descriptions, int64_t(name_list.size()));
  if (names) DbSafeArrayDestroy(names);
  if (descriptions) DbSafeArrayDestroy(descriptions);
  int registered = 0;
  for (std::size_t i = 0; i < description_list.size(); ++i)
    if (RegisterNative(table, path, name_list[i], description_list[i])) ++registered;
  return registered;
}

std::vector<std::string> ModuleFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Native modules, then the automation kinds, which are recognised and skipped.
    bool native = EndsWithNoCase(name, ".so");
    if (!native && !EndsWithNoCase(name, ".exe") && !EndsWithNoCase(name, ".vbp")) continue;
    std::string path = folder + "/" + name;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files.push_back(path);
  }
  ::closedir(dir);
  // "so" files first, then the others, each group in name order.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    bool na = EndsWithNoCase(a, ".so"), nb = EndsWithNoCase(b, ".so");
    if (na != nb) return na;
    return a < b;
  });
  return files;
}

}  // namespace

bool TakePropertyBlock(uint32_t count, uint32_t* base) {
  uint32_t next = g_next_property_id.load();
  for (;;) {
    if (uint64_t(next) + count + 1 > DB_REGEN_PROPERTY_ID_LIMIT) return false;
    if (g_next_property_id.compare_exchange_weak(next, next + count + 1)) {
      *base = next;
      return true;
    }
  }
}

HTABLE MethodTable(HAPP app) {
  if (!app) app = AppGetCurrentApp();
  return app ? AppGetTableEx(app, kMethodTableSlot) : nullptr;
}

RegenMethodInfo* DescriptorIn(HTABLE table, uint32_t id) {
  if (!table || !id) return nullptr;
  return static_cast<RegenMethodInfo*>(TableEntryGetData(table, id, nullptr));
}

RegenMethodInfo* Descriptor(HAPP app, uint32_t id) { return id ? DescriptorIn(MethodTable(app), id) : nullptr; }

RegenMethodInfo* NativeDescriptor(HAPP app, uint32_t id) {
  RegenMethodInfo* d = Descriptor(app, id);
  return d && d->kind == DB_REGEN_KIND_NATIVE ? d : nullptr;
}

int16_t Detail(HTABLE table) {
  TableState* s = StateOf(table, false);
  if (!s) return 0;
  std::lock_guard<std::mutex> guard(s->lock);
  return s->detail;
}

int16_t SetDetail(HTABLE table, int16_t value) {
  TableState* s = StateOf(table, false);
  if (!s) return 0;
  std::lock_guard<std::mutex> guard(s->lock);
  return std::exchange(s->detail, value);
}

bool Known(HTABLE table) { return StateOf(table, false) != nullptr; }

std::vector<std::string> MethodFolders() { return platform::PluginSubfolders("Regens"); }

int ScanFolder(HTABLE table, const std::string& folder) {
  if (!StateOf(table, true)) return 0;
  int registered = 0;
  for (const std::string& path : ModuleFiles(folder)) {
    std::string file = path.substr(path.find_last_of('/') + 1);
    Log("Zendrake starts to register %s  from %s ...", "RegenMethods", file.c_str());
    registered += RegisterModule(table, path);
    Log("Zendrake finished registration of %s  from %s", "RegenMethods", file.c_str());
  }
  return registered;
}

void CompleteRegistration(HTABLE table) {
  if (TableState* s = StateOf(table, true)) {
    std::lock_guard<std::mutex> guard(s->lock);
    s->complete = true;
  }
}

void ReleaseTable(HTABLE table, bool close) {
  if (!table) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
    RegenMethodInfo* d = DescriptorIn(table, id);
    if (!d) continue;
    if (close && d->kind == DB_REGEN_KIND_NATIVE) {
      if (auto entry = reinterpret_cast<DbRegenOpenCloseProc>(d->entries[DB_REGEN_ENTRY_CLOSE])) entry();
    }
    TableEntrySetData(table, id, nullptr, 0);
    DisposeDescriptor(d);
  }
  std::unique_ptr<TableState> gone;
  std::lock_guard<std::mutex> guard(g_states_lock);
  auto it = States().find(table);
  if (it != States().end()) {
    gone = std::move(it->second);
    States().erase(it);
  }
}

uint32_t FromName(HTABLE table, const char* name) {
  if (!name || !table) return 0;
  if (std::strcmp(name, kInternal) == 0) return 0;
  TableState* s = StateOf(table, false);
  if (!s) return 0;
  std::string key = platform::FoldCase(name);
  {
    std::lock_guard<std::mutex> guard(s->lock);
    auto it = s->names.find(key);
    if (it != s->names.end()) return it->second;
  }
  DWORD cursor = 0;
  uint32_t id = TableEntryGetIDFirst(table, &cursor, name);
  // Placeholders keep graphics' IDs valid but are never handed out by name.
  if (id) {
    RegenMethodInfo* d = DescriptorIn(table, id);
    if (!d || d->kind == DB_REGEN_KIND_PLACEHOLDER) id = 0;
  }
  std::lock_guard<std::mutex> guard(s->lock);
  if (id || s->complete) s->names.emplace(std::move(key), id);
  return id;
}

}  // namespace drawbase::regen

using namespace drawbase;
using namespace drawbase::regen;

extern "C" {

DRAWBASE_API int RegenMethodTableInit(HTABLE table, const char* directory) {
  if (!table || !directory || !*directory) return 0;
  return platform::Guarded(0, [&] {
    Log("Zendrake starts to register %s ...", "RegenMethods");
    int registered = 0;
    char real[PATH_MAX];
    struct stat st{};
    if (::realpath(directory, real) && ::stat(real, &st) == 0 && S_ISDIR(st.st_mode))
      registered = ScanFolder(table, real);
    else
      Log("Zendrake finds no folder %s", directory);
    CompleteRegistration(table);
    Log("Zendrake finished registration of %s ...", "RegenMethods");
    return registered;
  });
}

DRAWBASE_API int32_t RegenMethodCount(HAPP app) {
  if (!app) return 0;
  HTABLE table = AppGetTableEx(app, kMethodTableSlot);
  return table ? int32_t(TableCount(table)) : 0;
}

DRAWBASE_API uint32_t RegenMethodFromName(HAPP app, const char* name) {
  return platform::Guarded<uint32_t>(0, [&] { return FromName(MethodTable(app), name); });
}

DRAWBASE_API uint32_t AddDummyRegenMethod(HTABLE table, const char* name) {
  if (!table || !name || !*name || !Known(table)) return 0;
  return platform::Guarded<uint32_t>(0, [&]() -> uint32_t {
    RegenMethodInfo* d = NewDescriptor(DB_REGEN_KIND_PLACEHOLDER, "");
    if (!d) {
      DBAPISetResult(1);
      return 0;
    }
    uint32_t id = TableEntryNew(table, name, d, 0, 0);
    if (!id) DisposeDescriptor(d);
    return id;
  });
}

DRAWBASE_API int IsDotnetModule(const char*) {
  // There is no managed bridge on this platform.
  return 0;
}

}  // extern "C"
