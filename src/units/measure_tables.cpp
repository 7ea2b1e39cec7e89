#include "units/measure_tables.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>

#include <cstring>
#include <mutex>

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

struct State {
  std::mutex mutex;
  HTABLE tables[2] = {nullptr, nullptr};
  AppStruct* app = nullptr;  // the application the tables were made for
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

// Loads the section of the current application's profile file into the table.
void LoadMeasureSection(HTABLE table, const char* section) {
  AppStruct* app = AppGetCurrentApp();
  WCHAR file[1024];
  if (!app || AppGetINIFileName(app, file, 1024) <= 0 || AppGetINIFileName(app, nullptr, 0) >= 1024)
    return;
  HPROFILE profile = dbLoadPrivateProfile_w(0, nullptr, file);
  if (!profile) return;
  TableLoadSectionFromINI(table, profile, section, 1, 0);
  dbDisposePrivateProfile(&profile);
}

HTABLE MakeTable(Measure m) {
  // Owned by no application: the tables are made again when the current application changes.
  HTABLE t = TableNewEx(SectionOf(m), 32, 0x0002, nullptr, 2, 2, 1);
  if (!t) return nullptr;
  LoadMeasureSection(t, SectionOf(m));
  if (TableCount(t) == 0) {
    for (const MeasureDefault& d : kDefaults) {
      char* data = CopyText(m == Measure::kArea ? d.area : d.volume);
      if (!data || !TableEntryNew(t, d.name, data, static_cast<DWORD>(std::strlen(data) + 1), 0))
        DBAPIDisposeEx(data);
    }
  }
  return t;
}

void DisposeLocked(State& s) {
  for (HTABLE& t : s.tables)
    if (t) TableDispose(&t, 1);
  s.app = nullptr;
}

}  // namespace

HTABLE MeasureTable(Measure measure) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  AppStruct* app = AppGetCurrentApp();
  if (app != s.app) DisposeLocked(s);
  s.app = app;
  HTABLE& t = s.tables[measure == Measure::kArea ? 0 : 1];
  if (!t) t = MakeTable(measure);
  return t;
}

bool MeasureUnitText(Measure measure, const std::string& linearName, std::string* text) {
  HTABLE t = MeasureTable(measure);
  DWORD cursor = 0;
  DWORD id = t ? TableEntryGetIDFirst(t, &cursor, linearName.c_str()) : 0;
  if (!id) return false;
  BOOL wide = 0;
  auto* data = static_cast<const char*>(TableEntryGetData(t, id, &wide));
  if (!data || wide) return false;
  *text = data;
  return true;
}

bool MeasureLinearName(Measure measure, const std::string& text, std::string* linearName) {
  HTABLE t = MeasureTable(measure);
  if (!t) return false;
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
}

}  // namespace drawbase::units
