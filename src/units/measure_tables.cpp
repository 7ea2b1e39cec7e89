#include "units/measure_tables.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/current_app.h"
#include "foundation/steps.h"
#include "platform/trace.h"

namespace drawbase::units {

namespace {

struct MeasureDefault {
  const char* name;
  const char* area;
  const char* volume;
};

// The area and volume units of the built-in linear units.
constexpr MeasureDefault kDefaults[] = {
    {"mm", "mm\xC2\xB2", "mm\xC2\xB3"},
    {"millimetre", "mm\xC2\xB2", "mm\xC2\xB3"},
    {"millimeter", "mm\xC2\xB2", "mm\xC2\xB3"},
    {"cm", "cm\xC2\xB2", "cm\xC2\xB3"},
    {"centimetre", "cm\xC2\xB2", "cm\xC2\xB3"},
    {"centimeter", "cm\xC2\xB2", "cm\xC2\xB3"},
    {"dm", "dm\xC2\xB2", "dm\xC2\xB3"},
    {"m", "m\xC2\xB2", "m\xC2\xB3"},
    {"metre", "m\xC2\xB2", "m\xC2\xB3"},
    {"meter", "m\xC2\xB2", "m\xC2\xB3"},
    {"km", "km\xC2\xB2", "km\xC2\xB3"},
    {"kilometre", "km\xC2\xB2", "km\xC2\xB3"},
    {"kilometer", "km\xC2\xB2", "km\xC2\xB3"},
    {"in", "sq in", "cu in"},
    {"\"", "sq in", "cu in"},
    {"inch", "sq in", "cu in"},
    {"inches", "sq in", "cu in"},
    {"ft", "sq ft", "cu ft"},
    {"'", "sq ft", "cu ft"},
    {"foot", "sq ft", "cu ft"},
    {"feet", "sq ft", "cu ft"},
    {"yd", "sq yd", "cu yd"},
    {"yard", "sq yd", "cu yd"},
    {"yards", "sq yd", "cu yd"},
    {"mi", "sq mi", "cu mi"},
    {"mile", "sq mi", "cu mi"},
    {"miles", "sq mi", "cu mi"},
};

const char* SectionOf(Measure m) { return m == Measure::kArea ? "LAUnit_Table" : "LVUnit_Table"; }

// The tables of each application, made on its first area or volume conversion and disposed
// with it. Applications on different threads share the list; every use of a table happens
// under the lock, since a thread may borrow another thread's application as its current one.
struct AppTables {
  AppStruct* app;
  HTABLE tables[2];
};

struct State {
  std::mutex mutex;
  std::vector<AppTables> apps;
};

State& S() {
  static State* state = new State;  // lives to the end of the process
  return *state;
}

char* CopyText(const char* text) {
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(DBAPINewEx(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Loads the section of the application's profile file into the table.
void LoadMeasureSection(AppStruct* app, HTABLE table, const char* section) {
  WCHAR file[1024];
  if (!app || AppGetINIFileName(app, file, 1024) <= 0 || AppGetINIFileName(app, nullptr, 0) >= 1024)
    return;
  HPROFILE profile = dbLoadPrivateProfile_w(0, nullptr, file);
  if (!profile) return;
  TableLoadSectionFromINI(table, profile, section, 1, 0);
  dbDisposePrivateProfile(&profile);
}

HTABLE MakeTable(AppStruct* app, Measure m) {
  // Owned by no application: the table list knows it by its section name.
  HTABLE t = TableNewEx(SectionOf(m), 32, DB_TABLE_NAMED, nullptr, DB_TABLE_DATA_STRING, DB_TABLE_GEN_NARROW, 1);
  if (!t) return nullptr;
  LoadMeasureSection(app, t, SectionOf(m));
  if (TableCount(t) == 0) {
    for (const MeasureDefault& d : kDefaults) {
      char* data = CopyText(m == Measure::kArea ? d.area : d.volume);
      if (!data || !TableEntryNew(t, d.name, data, static_cast<DWORD>(std::strlen(data) + 1), 0))
        DBAPIDisposeEx(data);
    }
  }
  return t;
}

// Runs `use` on the table of the calling thread's current application (pinned meanwhile),
// made on first use; without an application, on a table of the built-in units made for the
// call. False when the table cannot be made.
template <typename Use>
bool WithTable(Measure measure, Use&& use) {
  const int slot = measure == Measure::kArea ? 0 : 1;
  foundation::CurrentApp app;
  if (!app) {
    HTABLE t = MakeTable(nullptr, measure);
    bool ok = t && use(t);
    if (t) TableDispose(&t, 1);
    return ok;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find_if(s.apps.begin(), s.apps.end(),
                         [&](const AppTables& e) { return e.app == app.get(); });
  if (it == s.apps.end()) it = s.apps.insert(s.apps.end(), AppTables{app.get(), {nullptr, nullptr}});
  HTABLE& t = it->tables[slot];
  if (!t) t = MakeTable(app.get(), measure);
  return t && use(t);
}

// At the application's disposal.
void DropTables(AppStruct* app, int) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = std::find_if(s.apps.begin(), s.apps.end(), [&](const AppTables& e) { return e.app == app; });
  if (it == s.apps.end()) return;
  for (HTABLE& t : it->tables)
    if (t) TableDispose(&t, 1);
  s.apps.erase(it);
}

[[maybe_unused]] const bool registered = seam::RegisterAppStep(seam::AppStep::MeasureTables, {nullptr, DropTables});

}  // namespace

bool MeasureUnitText(Measure measure, const std::string& linearName, std::string* text) {
  return WithTable(measure, [&](HTABLE t) {
    DWORD cursor = 0;
    DWORD id = TableEntryGetIDFirst(t, &cursor, linearName.c_str());
    if (!id) return false;
    BOOL wide = 0;
    auto* data = static_cast<const char*>(TableEntryGetData(t, id, &wide));
    if (!data || wide) return false;
    *text = data;
    return true;
  });
}

bool MeasureLinearName(Measure measure, const std::string& text, std::string* linearName) {
  return WithTable(measure, [&](HTABLE t) {
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(t, &cursor); id; id = TableEntryNext(t, &cursor)) {
      BOOL wide = 0;
      auto* data = static_cast<const char*>(TableEntryGetData(t, id, &wide));
      if (!data || wide || text != data) continue;
      char name[64];
      if (TableEntryGetName(t, id, name, sizeof name) <= 0) continue;
      *linearName = name;
      return true;
    }
    return false;
  });
}

}  // namespace drawbase::units
