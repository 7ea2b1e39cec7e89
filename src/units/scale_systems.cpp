// Scale systems of the application ("ScaleSystem_Table"): each entry names a table of scales
// ("1 : 100", 1/4" = 1'-0") kept for the user interface. A fresh install gets a metric and an
// imperial system.
#include <drawbase/app.h>
#include <drawbase/foundation.h>
#include <drawbase/table.h>
#include <drawbase/units.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/table_prefix.h"
#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_catalog.h"

namespace drawbase::units {

namespace {

// `value` is the first side of the scale over the second. "1 : 100" is 0.01, and 1/4" = 1'-0" is
// 0.25 in over 12 in, which is 1/48.
struct ScaleDefault {
  const char* text;
  double value;
};

constexpr ScaleDefault kMetric[] = {
    {"1 : 1", 1},       {"1 : 2", 0.5},      {"1 : 5", 0.2},      {"1 : 10", 0.1},
    {"1 : 20", 0.05},   {"1 : 25", 0.04},    {"1 : 50", 0.02},    {"1 : 100", 0.01},
    {"1 : 200", 0.005}, {"1 : 250", 0.004},  {"1 : 500", 0.002},  {"1 : 1000", 0.001},
    {"2 : 1", 2},       {"5 : 1", 5},        {"10 : 1", 10},
};

constexpr ScaleDefault kImperial[] = {
    {"12\" = 1'-0\"", 1},           {"6\" = 1'-0\"", 1.0 / 2},     {"3\" = 1'-0\"", 1.0 / 4},
    {"1 1/2\" = 1'-0\"", 1.0 / 8},  {"1\" = 1'-0\"", 1.0 / 12},    {"3/4\" = 1'-0\"", 1.0 / 16},
    {"1/2\" = 1'-0\"", 1.0 / 24},   {"3/8\" = 1'-0\"", 1.0 / 32},  {"1/4\" = 1'-0\"", 1.0 / 48},
    {"3/16\" = 1'-0\"", 1.0 / 64},  {"1/8\" = 1'-0\"", 1.0 / 96},  {"1/16\" = 1'-0\"", 1.0 / 192},
    {"1\" = 10'-0\"", 1.0 / 120},   {"1\" = 20'-0\"", 1.0 / 240},  {"1\" = 50'-0\"", 1.0 / 600},
    {"1\" = 100'-0\"", 1.0 / 1200},
};

char* CopyText(std::string_view text) {
  auto* copy = static_cast<char*>(DBAPINewEx(text.size() + 1));
  if (copy) std::memcpy(copy, text.data(), text.size());
  return copy;
}

// The copy is disposed here only when the entry could not be made.
bool AddEntry(HTABLE table, const char* name, std::string_view data) {
  char* copy = CopyText(data);
  if (copy && TableEntryNew(table, name, copy, static_cast<DWORD>(data.size() + 1), 0)) return true;
  DBAPIDisposeEx(copy);
  return false;
}

template <std::size_t N>
void AddSystem(AppStruct* app, HTABLE systems, const std::string& prefix, const char* name,
               const char* fields, const ScaleDefault (&scales)[N]) {
  // A scale table of that name is reused when it exists, else made for the application. The system
  // entry is added only when the scale table exists, and each scale's value is written with '.',
  // 14 decimals, trailing zeros stripped: 1/48 gives "0.02083333333333".
  std::string full = prefix + "_ScaleSystems_" + name;
  HTABLE t = TableGetHandle(full.c_str());
  if (!t) t = TableNewEx(full.c_str(), 32, DB_TABLE_NAMED | DB_TABLE_CAN_NOTIFY, app, DB_TABLE_DATA_STRING,
                          DB_TABLE_GEN_NARROW, 1);
  if (!t || !AddEntry(systems, name, fields)) return;
  char value[DB_NUMBER_TEXT_MAX];
  for (const ScaleDefault& s : scales) {
    DoubleToString('.', s.value, 14, value, nullptr, 0, 1);
    AddEntry(t, s.text, value);
  }
}

// Reads the integer or the text that follows the n-th comma of `data`.
std::string_view Field(std::string_view data, int n) {
  // Field 0 runs up to the first comma and the last field runs to the end. A missing field is
  // empty: in "Imperial,4,2,in,ft", field 3 is "in" and field 5 is empty.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = data.find(',', at);
    if (at == std::string_view::npos) return {};
    ++at;
  }
  std::size_t end = data.find(',', at);
  return data.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

}  // namespace

void SeedScaleSystems(AppStruct* app) {
  HTABLE systems = app ? AppGetScaleSystems(app) : nullptr;
  // Only a missing or empty table is left unseeded or seeded, so existing entries are never
  // overwritten. A table emptied later gets both systems again on the next call.
  if (!systems || TableCount(systems) != 0) return;
  std::string prefix = foundation::TablePrefix(app);
  AddSystem(app, systems, prefix, "Metric", "Metric,2,1,mm,mm", kMetric);
  AddSystem(app, systems, prefix, "Imperial", "Imperial,4,2,in,ft", kImperial);
}

}  // namespace drawbase::units

using namespace drawbase::units;

extern "C" DRAWBASE_API HTABLE AppGetScaleSystem(AppStruct* app, uint32_t entryId, uint16_t* number1,
                                                 uint16_t* number2, char* text1, char* text2) {
  // Outputs are cleared first so they read zero or empty on every failure return.
  if (number1) *number1 = 0;
  if (number2) *number2 = 0;
  if (text1) *text1 = 0;
  if (text2) *text2 = 0;
  if (!app) return nullptr;
  SeedScaleSystems(app);
  HTABLE systems = AppGetScaleSystems(app);
  BOOL wide = 0;
  auto* data = systems ? static_cast<const char*>(TableEntryGetData(systems, entryId, &wide)) : nullptr;
  if (!data || wide) {
    DB_TRACE("scale system %u not found", entryId);
    return nullptr;
  }
  std::string_view fields = data;
  std::string section(Field(fields, 0));
  // An empty field 0 falls back to the entry's name as the section.
  if (section.empty()) {
    char name[64];
    if (TableEntryGetName(systems, entryId, name, sizeof name) > 0) section = name;
  }
  auto number = [&](int n) {
    std::string f(Field(fields, n));
    // strtoul gives 0 for a field without digits, and the cast keeps the low 16 bits.
    return static_cast<uint16_t>(std::strtoul(f.c_str(), nullptr, 10));
  };
  if (number1) *number1 = number(1);
  if (number2) *number2 = number(2);
  // The texts have no size argument: at most DB_SCALE_SYSTEM_TEXT_MAX bytes are written.
  if (text1) CopyOut(Field(fields, 3), text1, DB_SCALE_SYSTEM_TEXT_MAX);
  if (text2) CopyOut(Field(fields, 4), text2, DB_SCALE_SYSTEM_TEXT_MAX);
  // The scale table is found by the section name, such as "_ScaleSystems_Imperial".
  return AppGetTable(app, ("_ScaleSystems_" + section).c_str());
}
