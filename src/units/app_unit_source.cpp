// The application's unit table ("LUnit_Table", application table 18) as the source of unit
// names. An application whose profile has no units gets the built-in ones, so that a fresh
// install reads and writes lengths; they go back to the profile with the table.
#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>

#include <cstring>

#include "foundation/current_app.h"
#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_catalog.h"

using namespace drawbase::units;
using drawbase::foundation::CurrentApp;

namespace drawbase::units {

namespace {

bool IsPunctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// Fills an empty unit table with the built-in units.
void Seed(HTABLE table) {
  for (const UnitDefault& d : DefaultUnits()) {
    std::size_t n = std::strlen(d.data) + 1;
    auto* copy = static_cast<char*>(DBAPINewEx(n));
    if (!copy) return;
    std::memcpy(copy, d.data, n);
    if (!TableEntryNew(table, d.name, copy, static_cast<DWORD>(n), 0)) DBAPIDisposeEx(copy);
  }
}

}  // namespace

HTABLE AppUnitTable(AppStruct* app) {
  HTABLE table = app ? AppGetLUnits(app) : nullptr;
  if (table && TableCount(table) == 0) {
    Seed(table);
    SeedScaleSystems(app);
  }
  return table;
}

HTABLE UnitTableOf(const CurrentApp& app) {
  if (!app) return nullptr;
  // Only the application's own thread fills its tables; another thread that borrows it as
  // the process's current application reads the built-in units from an empty table.
  if (app.own()) return AppUnitTable(app.get());
  HTABLE table = AppGetLUnits(app.get());
  return table && TableCount(table) != 0 ? table : nullptr;
}

namespace {

bool LookupIn(HTABLE table, std::string_view name, UnitInfo* info) {
  if (!table) return DefaultUnitSource().Lookup(name, info);
  char key[64];
  if (name.size() >= sizeof key) return false;
  std::memcpy(key, name.data(), name.size());
  key[name.size()] = 0;
  DWORD cursor = 0;
  DWORD id = TableEntryGetIDFirst(table, &cursor, key);
  if (!id) return false;
  BOOL wide = 0;
  auto* data = static_cast<const char*>(TableEntryGetData(table, id, &wide));
  if (!data || wide) return false;
  return ParseUnitData(data, info);
}

// The calling thread's current application is pinned for each lookup, so that another thread
// cannot dispose it (and its unit table) in the middle.
class AppSource final : public UnitSource {
 public:
  bool Lookup(std::string_view name, UnitInfo* info) const override {
    CurrentApp app;
    return LookupIn(UnitTableOf(app), name, info);
  }
  bool PunctuationStartsName(unsigned char c) const override {
    CurrentApp app;
    HTABLE table = UnitTableOf(app);
    if (!table) return DefaultUnitSource().PunctuationStartsName(c);
    DWORD cursor = 0;
    for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) {
      char name[4];
      if (TableEntryGetName(table, id, name, sizeof name) > 0 &&
          static_cast<unsigned char>(name[0]) == c && IsPunctuation(c))
        return true;
    }
    return false;
  }
};

}  // namespace

bool LookupUnitName(AppStruct* app, std::string_view name, UnitInfo* info) {
  if (!app) {
    CurrentApp current;
    return LookupIn(UnitTableOf(current), name, info);
  }
  return LookupIn(AppUnitTable(app), name, info);
}

const UnitSource& ApplicationUnitSource() {
  static const AppSource source;
  return source;
}

}  // namespace drawbase::units
