// The application's tables: made at start-up in a fixed order (interleaved with the steps of
// the subsystems that fill them), loaded from the profile, and saved back and disposed at
// shut-down. Every table is named with the application's prefix, so tables of two
// applications in one process never meet in the process-wide table list.
//
// The pen-style, brush, text-style and 3D-style tables are shared by every application of the
// process: the first application makes them, each with its default first entry, and the last
// one releases them with their entries' data.
#include "app/app_internal.h"
#include "app/app_state.h"
#include "app/resources.h"
#include "platform/trace.h"
#include "tables/table_base.h"

#include <drawbase/colour.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace drawbase::app {

namespace {

constexpr uint32_t kFirstSetting = 20850;
constexpr uint32_t kLastSetting = 21001;
constexpr uint32_t kSetDisplayFlags = 20910;
constexpr uint32_t kSetModeler = 20935;

enum Slot : int {
  kSettings = 1,
  kPenStyles = 4,
  kPaper = 7,
  kRegenMethods = 8,
  kBrushes = 10,
  kTextStyles = 12,
  kTemplates = 15,
  kScripts = 16,
  kLUnits = 18,
  kScaleSystems = 19,
  kFilters = 20,
  kNamedColors = 21,
  kPropertyMap = 23,
  kFonts = 24,
  kP3DStyles = 27,
  kMaterials = 28,
  kMaterialImages = 29,
  kRenders = 30,
  kRemaining = 34,
};

struct TableDef {
  int slot;
  const char* name;
  LONG max_name;
  WORD flags;
  BYTE kind;
  BYTE generation;
};

// Flags, data kinds and generations of the application's tables.
constexpr WORD kNamed = DB_TABLE_NAMED;
constexpr WORD kKeyed = DB_TABLE_NAMED | DB_TABLE_DATA_KEYED;
constexpr BYTE kShared = DB_TABLE_DATA_SHARED;
constexpr BYTE kText = DB_TABLE_DATA_STRING;
constexpr BYTE kNarrow = DB_TABLE_GEN_NARROW;
constexpr BYTE kWide = DB_TABLE_GEN_WIDE;

constexpr TableDef kPaperDef{kPaper, "_Paper_", 0x20, kNamed, kText, kNarrow};
constexpr TableDef kLUnitsDef{kLUnits, "_LUnits_", 0x20, kNamed, kText, kNarrow};
constexpr TableDef kScaleSystemsDef{kScaleSystems, "_ScaleSystems_", 0x20, kNamed, kText, kNarrow};
constexpr TableDef kTemplatesDef{kTemplates, "_Templates_", 0x20, kNamed, kText, kNarrow};
constexpr TableDef kScriptsDef{kScripts, "_Scripts_", 0x20, kNamed, kText, kNarrow};
constexpr TableDef kRegenDef{kRegenMethods, "_RegenMethods_", 0x20, kNamed, kShared, kNarrow};
// The filter table notifies its changes: the registration cache follows them.
constexpr TableDef kFiltersDef{kFilters, "_Filters_", 32, kNamed | DB_TABLE_CAN_NOTIFY, kShared, kNarrow};
constexpr TableDef kPenDef{kPenStyles, "_PenStyles_", 1, kKeyed, kShared, kNarrow};
constexpr TableDef kBrushDef{kBrushes, "_Brushes_", 1, kKeyed, kShared, kNarrow};
constexpr TableDef kTextStyleDef{kTextStyles, "_TextStyles_", 1, kKeyed, kShared, kNarrow};
constexpr TableDef kP3DDef{kP3DStyles, "_P3DStyles_", 1, kKeyed, kShared, kNarrow};
constexpr TableDef kFontsDef{kFonts, "_Fonts_", 0x410, kNamed, kShared, kWide};
constexpr TableDef kMaterialsDef{kMaterials, "_Materials_", 0x80, kNamed, kShared, kNarrow};
constexpr TableDef kMaterialImagesDef{kMaterialImages, "_MaterialImages_", 0x80, kNamed, kShared, kNarrow};
constexpr TableDef kRendersDef{kRenders, "_Renders_", 0x80, kNamed, kShared, kNarrow};
constexpr TableDef kPropertyMapDef{kPropertyMap, "_PropertyMap_", 0, 0, kShared, kNarrow};
constexpr TableDef kSharedStyles[] = {kPenDef, kBrushDef, kTextStyleDef, kP3DDef};

// The process-wide style tables and how many applications use them. Applications on
// different threads start and stop concurrently: the lock guards the handles, the count and
// the applications' slots that hold them. The tables are made and disposed outside it.
std::mutex g_shared_mutex;
HTABLE g_shared[4] = {};
int g_shared_users = 0;

HTABLE T(AppStruct* app, int slot) { return static_cast<HTABLE>(app->tables[slot]); }
HPROFILE P(AppStruct* app) { return static_cast<HPROFILE>(app->profile); }

HTABLE NewTable(AppStruct* app, const char* name, LONG max_name, WORD flags, BYTE kind,
                BYTE generation) {
  std::string full = std::string(app->table_prefix) + name;
  HTABLE t = TableNewEx(full.c_str(), max_name, flags, app, kind, generation, 1);
  if (!t) DB_TRACE("cannot make table \"%s\"", full.c_str());
  return t;
}

bool Make(AppStruct* app, const TableDef& s) {
  app->tables[s.slot] = NewTable(app, s.name, s.max_name, s.flags, s.kind, s.generation);
  return app->tables[s.slot] != nullptr;
}

// Loads a section; a section that cannot be read leaves the table as it is (traced).
void Load(AppStruct* app, HTABLE table, const char* section, BOOL suspend = 0) {
  if (!table || !app->profile) return;
  if (TableLoadSectionFromINI(table, P(app), section, suspend, 0) < 0)
    DB_TRACE("section \"%s\" could not be loaded", section);
}

void Save(AppStruct* app, HTABLE table, const char* section) {
  if (!table || !app->profile) return;
  if (TableSaveSectionToINI(table, P(app), section, app->flags & DB_APP_SAVE_FLAG, 0) < 0)
    DB_TRACE("section \"%s\" could not be saved", section);
}

void Dispose(AppStruct* app, int slot, BOOL data) {
  HTABLE t = T(app, slot);
  if (t) TableDispose(&t, data);
  app->tables[slot] = nullptr;
}

// The scale system named by an entry of "_ScaleSystems_": the text before its first comma.
std::string ScaleSystemName(HTABLE systems, DWORD id) {
  auto* data = static_cast<const char*>(TableEntryGetData(systems, id, nullptr));
  std::string name = data ? data : "";
  auto comma = name.find(',');
  if (comma != std::string::npos) name.resize(comma);
  if (name.empty()) {
    char buf[256];
    TableEntryGetName(systems, id, buf, sizeof buf);
    name = buf;
  }
  return name;
}

std::string ScaleTableName(AppStruct* app, const std::string& system) {
  return std::string(app->table_prefix) + "_ScaleSystems_" + system;
}

bool MakeScaleSystemTables(AppStruct* app) {
  HTABLE systems = T(app, kScaleSystems);
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(systems, &cursor); id; id = TableEntryNext(systems, &cursor)) {
    std::string system = ScaleSystemName(systems, id);
    if (system.empty()) continue;
    std::string full = ScaleTableName(app, system);
    if (TableGetHandle(full.c_str())) continue;
    HTABLE t = TableNewEx(full.c_str(), 32, kNamed | DB_TABLE_CAN_NOTIFY, app, kText, kNarrow, 1);
    if (!t) return false;
    Load(app, t, system.c_str());
  }
  return true;
}

void ReleaseScaleSystemTables(AppStruct* app, bool save) {
  HTABLE systems = T(app, kScaleSystems);
  if (!systems) return;
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(systems, &cursor); id; id = TableEntryNext(systems, &cursor)) {
    std::string system = ScaleSystemName(systems, id);
    if (system.empty()) continue;
    HTABLE t = TableGetHandle(ScaleTableName(app, system).c_str());
    if (!t || TableGetOwner(t) != app) continue;
    if (save) Save(app, t, system.c_str());
    TableDispose(&t, 1);
  }
}

// The settings table: one variable per setting, at the default of its description.
bool MakeSettings(AppStruct* app) {
  HTABLE t = NewDefaultsTable(app->table_prefix, "_Settings_", app, kFirstSetting, kLastSetting,
                              "$SETTING", DB_PROPINFO_APP_DEFAULTS);
  if (!t) return false;
  app->tables[kSettings] = t;
  Load(app, t, "System_Defaults", 1);
  return true;
}

// The first entry of each style table, ID 1: the default pen, brush, text style and 3D style.
constexpr DbPenStyle kFirstPen{1.0, 0.0, -3, 2, -2, 0x82};
constexpr DbBrushStyle kFirstBrush{1.0, 0.0, -5, 0, 0.0, 0.0, 0x80, 0};
constexpr DbTextStyle kFirstTextStyle{0, 0, 1.0, 1, -3, -7, 0, 1, 0, 0.0};
constexpr Db3DStyle kFirst3DStyle{5, 0, 0, 0, 0.0};

bool AddFirstEntry(HTABLE table, const void* record, size_t size) {
  void* block = DBAPINewEx(size);
  if (!block) return false;
  std::memcpy(block, record, size);
  if (TableEntryNew(table, nullptr, block, DWORD(size), 0) == 1) return true;
  DBAPIDisposeEx(block);
  DB_TRACE("the first entry of a style table could not be made");
  return false;
}

// The style tables with their first entries, made by the first application of the process
// (outside the lock: making tables may notify).
bool MakeSharedStyles(AppStruct* app, HTABLE (&made)[4]) {
  const std::pair<const void*, size_t> first[4] = {{&kFirstPen, sizeof kFirstPen},
                                                   {&kFirstBrush, sizeof kFirstBrush},
                                                   {&kFirstTextStyle, sizeof kFirstTextStyle},
                                                   {&kFirst3DStyle, sizeof kFirst3DStyle}};
  for (int i = 0; i < 4; ++i) {
    const TableDef& s = kSharedStyles[i];
    made[i] = NewTable(app, s.name, s.max_name, s.flags, s.kind, s.generation);
    if (!made[i] || !AddFirstEntry(made[i], first[i].first, first[i].second)) {
      for (HTABLE& t : made)
        if (t) TableDispose(&t, 1);
      return false;
    }
  }
  return true;
}

void SetSharedSlots(AppStruct* app, HTABLE const (&tables)[4]) {
  for (int i = 0; i < 4; ++i) app->tables[kSharedStyles[i].slot] = tables[i];
}

bool AcquireSharedStyles(AppStruct* app) {
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    if (g_shared_users > 0) {
      ++g_shared_users;
      SetSharedSlots(app, g_shared);
      return true;
    }
  }
  HTABLE made[4] = {};
  if (!MakeSharedStyles(app, made)) return false;
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    if (g_shared_users++ == 0) {
      for (int i = 0; i < 4; ++i) g_shared[i] = std::exchange(made[i], nullptr);
    }
    SetSharedSlots(app, g_shared);
  }
  // Another application made them meanwhile.
  for (HTABLE& t : made)
    if (t) TableDispose(&t, 1);
  return true;
}

// The tables name their maker as owner; when it goes while others still use them, a remaining
// user becomes the owner, so that the owner never names a disposed application.
void HandOverShared(AppStruct* leaving) {
  CTableBase* pens = tables::TableOf(g_shared[0]);
  if (!pens || pens->owner() != leaving) return;
  AppStruct* heir = FindLiveApp(
      [](AppStruct* a, void* gone) {
        return a != gone && a->tables[kSharedStyles[0].slot] == g_shared[0];
      },
      leaving);
  for (HTABLE t : g_shared)
    if (CTableBase* table = tables::TableOf(t)) table->set_owner(heir);
}

void ReleaseSharedStyles(AppStruct* app) {
  HTABLE gone[4] = {};
  {
    std::lock_guard<std::mutex> lock(g_shared_mutex);
    bool held = false;
    for (const TableDef& s : kSharedStyles) {
      held = held || app->tables[s.slot] != nullptr;
      app->tables[s.slot] = nullptr;
    }
    if (!held || g_shared_users == 0) return;
    if (--g_shared_users == 0) {
      for (int i = 0; i < 4; ++i) gone[i] = std::exchange(g_shared[i], nullptr);
    } else {
      HandOverShared(app);
    }
  }
  for (HTABLE& t : gone)
    if (t) TableDispose(&t, 1);
}

}  // namespace

HTABLE NewDefaultsTable(const char* prefix, const char* name, void* owner, uint32_t first,
                        uint32_t last, const char* var_prefix, DB_UINT_PTR defaults) {
  std::string full = std::string(prefix) + name;
  HTABLE t = TableNewVarEx(full.c_str(), first, 0, 0, 128, kText, kNarrow, owner);
  if (!t) return nullptr;
  const std::vector<std::string>& names = VariableNames(first, last, var_prefix);
  for (uint32_t id = first; id <= last; ++id) {
    const std::string& var = names[id - first];
    DbPropertyInfo info{};
    char* value = nullptr;
    if (TableGetPropertyInfo(defaults, id, &info, nullptr, nullptr) && info.value) {
      value = CopyNarrow(info.value);
      if (!value) {
        DbPropertyInfoClear(&info);
        TableDispose(&t, 1);
        return nullptr;
      }
    }
    DbPropertyInfoClear(&info);
    DWORD got = TableEntryNew(t, var.c_str(), value, value ? DWORD(std::strlen(value) + 1) : 0, 0);
    if (got != id) {
      DBAPIDisposeEx(value);
      DB_TRACE("variable %u of \"%s\" could not be made", id, full.c_str());
      TableDispose(&t, 1);
      return nullptr;
    }
  }
  return t;
}

bool CreateAppTables(AppStruct* app, bool first) {
  // The info table, outside the slots.
  app->info_table = NewTable(app, "_InfoTable_", 1, 0, 2, 2);
  if (!app->info_table) return false;
  if (!MakeSettings(app)) return false;
  if (!Make(app, kPaperDef)) return false;
  Load(app, T(app, kPaper), "Paper_Table");
  if (!Make(app, kLUnitsDef)) return false;
  Load(app, T(app, kLUnits), "LUnit_Table");
  if (!Make(app, kScaleSystemsDef)) return false;
  Load(app, T(app, kScaleSystems), "ScaleSystem_Table");
  if (!MakeScaleSystemTables(app)) return false;
  if (!Make(app, kTemplatesDef)) return false;
  Load(app, T(app, kTemplates), "Template_Table");
  if (!Make(app, kScriptsDef)) return false;
  Load(app, T(app, kScripts), ResourceText(21908, "Script_Table").c_str());

  // The 3D modeler's presence, kept as a setting too.
  if (!TableSetIntVar(T(app, kSettings), kSetModeler, app->modeler_available)) return false;

  if (!Make(app, kRegenDef) || !RunAppStep(app, AppStep::RegenMethods, first)) return false;
  if (!Make(app, kFiltersDef) || !RunAppStep(app, AppStep::FileFilters, first)) return false;
  if (!RunAppStep(app, AppStep::NamedColors, first)) return false;
  if (!AcquireSharedStyles(app)) return false;
  if (!Make(app, kFontsDef) || !RunAppStep(app, AppStep::Fonts, first)) return false;
  if (!Make(app, kMaterialsDef) || !Make(app, kMaterialImagesDef) ||
      !RunAppStep(app, AppStep::Materials, first))
    return false;
  if (!Make(app, kRendersDef) || !RunAppStep(app, AppStep::Renderers, first)) return false;
  if (!Make(app, kPropertyMapDef)) return false;
  app->unnamed_float = 2.0f;
  if (!RunAppStep(app, AppStep::ScratchGraphic, first)) return false;

  // Display bits: 0x2000 and 0x4000 off, 0x1000 on.
  LONG bits = 0;
  TableGetIntVar(T(app, kSettings), kSetDisplayFlags, &bits);
  bits = (bits & ~LONG(0x6000)) | 0x1000;
  return TableSetIntVar(T(app, kSettings), kSetDisplayFlags, bits) != 0;
}

void ReleaseAppTables(AppStruct* app, bool save, bool last) {
  StopAppStep(app, AppStep::Fonts, last);
  Dispose(app, kFonts, 0);
  Dispose(app, kPropertyMap, 0);
  if (save) Save(app, T(app, kSettings), "System_Defaults");
  Dispose(app, kSettings, 1);
  StopAppStep(app, AppStep::FilterFollowUp, last);
  StopAppStep(app, AppStep::FileFilters, last);
  Dispose(app, kFilters, 0);
  if (save) {
    Save(app, T(app, kPaper), "Paper_Table");
    Save(app, T(app, kLUnits), "LUnit_Table");
  }
  Dispose(app, kPaper, 1);
  Dispose(app, kLUnits, 1);
  StopAppStep(app, AppStep::MeasureTables, last);
  if (save) {
    Save(app, T(app, kTemplates), "Template_Table");
    Save(app, T(app, kScripts), ResourceText(21908, "Script_Table").c_str());
  }
  Dispose(app, kTemplates, 1);
  Dispose(app, kScripts, 1);
  if (save) Save(app, T(app, kScaleSystems), "ScaleSystem_Table");
  ReleaseScaleSystemTables(app, save);
  Dispose(app, kScaleSystems, 1);
  StopAppStep(app, AppStep::RegenFollowUp, last);
  StopAppStep(app, AppStep::RegenMethods, last);
  Dispose(app, kRegenMethods, 0);
  if (save && T(app, kNamedColors) && app->profile &&
      SaveColorTable(T(app, kNamedColors), P(app), ResourceText(21918, "Color_Palette").c_str(),
                     app->flags & DB_APP_SAVE_FLAG, 0) < 0)
    DB_TRACE("the named colours could not be saved");
  StopAppStep(app, AppStep::NamedColors, last);
  Dispose(app, kNamedColors, 1);
  StopAppStep(app, AppStep::Renderers, last);
  Dispose(app, kRenders, 0);
  StopAppStep(app, AppStep::Materials, last);
  Dispose(app, kMaterials, 0);
  Dispose(app, kMaterialImages, 0);
  Dispose(app, kRemaining, 0);
  HTABLE info = static_cast<HTABLE>(app->info_table);
  if (info) TableDispose(&info, 1);
  app->info_table = nullptr;
  StopAppStep(app, AppStep::HighlightStyles, last);
  StopAppStep(app, AppStep::TextEngine, last);
  StopAppStep(app, AppStep::ScratchGraphic, last);
  ReleaseSharedStyles(app);
  // Anything a subsystem left in a slot.
  for (int i = 0; i < kTableSlots; ++i) Dispose(app, i, 0);
}

}  // namespace drawbase::app
