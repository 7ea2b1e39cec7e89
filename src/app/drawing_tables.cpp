// The drawing's tables: the slots DrawingNewEx makes itself, the defaults table (slot 0), the
// maps table (slot 25), the profile defaults of a new drawing, and the table accessors of
// drawings and applications.
#include "app/drawing_tables.h"

#include "app/app_internal.h"
#include "app/app_state.h"
#include "app/drawing_maps.h"
#include "app/resources.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using drawbase::platform::Guarded;

namespace {
// The scale system names: "$SCALESYS" of model space, "$PSCALESYS" of paper space (a setting
// that travels with the print spaces).
constexpr DWORD kVarScaleSystemModel = 20417;
// Chosen by DrawingGetSpaceMode below: a nonzero mode, which is also its answer when the mode
// cannot be read, picks the model variable.
constexpr DWORD kVarScaleSystemPaper = 20535;
}  // namespace

namespace drawbase::app {

namespace {

// One row per slot that CreateDrawingTable makes: the table's name is the drawing's table prefix
// followed by `name`, and the other fields go to TableNewEx unchanged.
struct TableDef {
  int slot;
  const char* name;
  LONG max_name;
  WORD flags;
  BYTE kind;
  BYTE generation;
  BOOL dispose_data;  // entry data belongs to the table
};

constexpr WORD kNamed = DB_TABLE_NAMED;
constexpr BYTE kShared = DB_TABLE_DATA_SHARED;
constexpr BYTE kText = DB_TABLE_DATA_STRING;
constexpr BYTE kNarrow = DB_TABLE_GEN_NARROW;
constexpr BYTE kWide = DB_TABLE_GEN_WIDE;

// Searched linearly, so the first row for a slot wins; the defaults slot has no row because the
// create and dispose functions handle it themselves.
constexpr TableDef kTableDefs[] = {
    {DB_DWG_TABLE_LINESTYLES, "_LineStyles_", 0x104, kNamed, kShared, kWide, 1},
    {DB_DWG_TABLE_BRUSHSTYLES, "_BrushStyles_", 0x104, kNamed, kShared, kWide, 0},
    {DB_DWG_TABLE_PROPERTYSTYLES, "_PropertyStyles_", 0x104, kNamed, kText, kNarrow, 1},
    {DB_DWG_TABLE_PROPERTYTREES, "_PropertyTrees_", 0x104, kNamed | DB_TABLE_NO_REUSE, kShared, kNarrow, 0},
    {DB_DWG_TABLE_TEMPLATEMACROS, "_TemplateMacros_", 0x20, kNamed, kText, kNarrow, 1},
    {DB_DWG_TABLE_APPIDS, "_AppIDs_", 0x20, kNamed, kShared, kNarrow, 1},
    {DB_DWG_TABLE_MAPS, "_Maps_", 0x104, kNamed, kShared, kNarrow, 0},
    {DB_DWG_TABLE_SHAPES, "_Shapes_", 0x104, kNamed, kShared, kNarrow, 0},
};

const TableDef* TableDefOf(int slot) {
  for (const TableDef& s : kTableDefs)
    if (s.slot == slot) return &s;
  return nullptr;
}

// No range check: the caller must keep `slot` inside the drawing's table array, as
// DrawingGetTableEx does with kTableSlots.
HTABLE T(DrawingStruct* d, int slot) { return static_cast<HTABLE>(d->tables[slot]); }

// Drawing variables: identifiers 20358 to 20849, each the identifier of its name.
constexpr uint32_t kFirstVariable = 20358;
// Inclusive; the variable identifiers read below (20569, 20536, 20581 and the two scale systems)
// all fall in this range.
constexpr uint32_t kLastVariable = 20849;

// Also used by DrawingDefaultsNew, whose table goes to the caller instead of into slot 0.
HTABLE MakeDefaultsTable(DrawingStruct* d) {
  return NewDefaultsTable(d->table_prefix, "_Defaults_", d, kFirstVariable, kLastVariable,
                          "$VAR", DB_PROPINFO_DRAWING_DEFAULTS);
}

}  // namespace

// A slot other than defaults needs a row in kTableDefs or the call fails; the slot is overwritten
// without disposing an earlier table.
bool CreateDrawingTable(DrawingStruct* d, int slot) {
  if (slot == DB_DWG_TABLE_DEFAULTS) {
    d->tables[slot] = MakeDefaultsTable(d);
    return d->tables[slot] != nullptr;
  }
  const TableDef* s = TableDefOf(slot);
  if (!s) return false;
  // Example: prefix "P" and the maps row give the table "P_Maps_" with name limit 0x104.
  std::string full = std::string(d->table_prefix) + s->name;
  d->tables[slot] = TableNewEx(full.c_str(), s->max_name, s->flags, d, s->kind, s->generation, 1);
  if (!d->tables[slot]) DB_TRACE("cannot make table \"%s\"", full.c_str());
  return d->tables[slot] != nullptr;
}

void DisposeDrawingTable(DrawingStruct* d, int slot) {
  HTABLE t = T(d, slot);
  if (t) {
    const TableDef* s = TableDefOf(slot);
    // Entry data is freed always for the defaults slot, per dispose_data for a listed slot (line
    // styles yes, brush styles no) and never for an unlisted slot.
    BOOL data = slot == DB_DWG_TABLE_DEFAULTS ? 1 : s ? s->dispose_data : 0;
    TableDispose(&t, data);
  }
  // Cleared here because TableDispose only sees the local copy `t`, not the slot.
  d->tables[slot] = nullptr;
}

void SetDrawingTable(DrawingStruct* d, int slot, HTABLE table) {
  // An index outside 0..kTableSlots-1 is ignored, and the table already in the slot is not
  // disposed here.
  if (slot >= 0 && slot < kTableSlots) d->tables[slot] = table;
}

// Example: word 0x0005, bits 0x0004 and `on` false give 0x0001 and return 0x0005, which a caller
// can put back later.
uint16_t ChangeDrawingState(DrawingStruct* d, uint16_t bits, bool on) {
  uint16_t before = d->state_flags;
  d->state_flags = on ? uint16_t(before | bits) : uint16_t(before & ~bits);
  return before;
}

bool CreateMapsTable(DrawingStruct* d) { return CreateDrawingTable(d, DB_DWG_TABLE_MAPS); }

void DisposeMapsTable(DrawingStruct* d) { DisposeDrawingTable(d, DB_DWG_TABLE_MAPS); }

// The map pointer is the entry's data; the entry identifier kept in n->table_id serves the update
// and remove calls, and 0 means the entry was not made.
bool MapsTableAdd(DrawingStruct* d, NamedMap* n) {
  HTABLE t = T(d, DB_DWG_TABLE_MAPS);
  if (!t) return true;  // the drawing's maps table is being taken down
  n->table_id = TableEntryNew(t, n->name, n->map, 0, 0);
  return n->table_id != 0;
}

void MapsTableUpdate(DrawingStruct* d, NamedMap* n) {
  HTABLE t = T(d, DB_DWG_TABLE_MAPS);
  if (t && n->table_id) TableEntrySetData(t, n->table_id, n->map, 0);
}

// Reset even without a table, so a later update or remove on this map does nothing.
void MapsTableRemove(DrawingStruct* d, NamedMap* n) {
  HTABLE t = T(d, DB_DWG_TABLE_MAPS);
  if (t && n->table_id) TableEntryDelete(t, n->table_id, 0);
  n->table_id = 0;
}

// Runs the steps in order and returns false at the first one that fails, skipping the rest.
bool LoadDrawingDefaults(AppStruct* app, DrawingStruct* d) {
  auto profile = static_cast<HPROFILE>(app->profile);
  // A profile whose file cannot be read has no sections to give: the drawing keeps its
  // built-in defaults rather than being refused (the damaged file is kept for the user).
  int state = profile ? dbProfileGetState(profile) : -1;
  // A null profile gives -1, which fails both tests, so that drawing also keeps its built-in
  // defaults.
  if (state != DB_PROFILE_STATE_LOADED && state != DB_PROFILE_STATE_NEW) {
    DB_TRACE("the profile cannot be read: the drawing keeps its built-in defaults");
    return true;
  }
  struct Step {
    DrawingSection owner;  // loaded by the table's own code when it has a loader
    int slot;              // else by the table framework into this slot (-1: owner only)
    const char* section;
    BOOL suspend;
  };
  // Held in a named string so the pointer stored in `steps` stays valid through the loop.
  const std::string scripts = ResourceText(21908, "Script_Table");
  // The defaults section runs last and is the only one loaded with suspend set.
  const Step steps[] = {
      {DrawingSection::LineStyles, -1, "LineStyle_Table", 0},
      {DrawingSection::BrushStyles, -1, "BrushStyle_Table", 0},
      {DrawingSection::Layers, -1, "Layer_Table", 0},
      {DrawingSection::Count, DB_DWG_TABLE_TEMPLATEMACROS, scripts.c_str(), 0},
      {DrawingSection::Count, DB_DWG_TABLE_APPIDS, "_AppIDs_", 0},
      {DrawingSection::Count, DB_DWG_TABLE_PROPERTYSTYLES, "_PropertyStyles_", 0},
      {DrawingSection::Count, DB_DWG_TABLE_DEFAULTS, "Drawing_Defaults", 1},
  };
  for (const Step& s : steps) {
    int32_t got = 0;
    if (s.slot < 0) {
      DrawingSectionLoader load = DrawingSectionLoaderAt(s.owner);
      if (!load) continue;  // the table's code is not part of this library
      got = load(app, d, profile, s.section);
    } else {
      HTABLE t = T(d, s.slot);
      // An empty slot fails the whole load, unlike a missing section loader, which is skipped.
      if (!t) {
        DB_TRACE("drawing table %d is missing", s.slot);
        return false;
      }
      got = TableLoadSectionFromINI(t, profile, s.section, s.suspend, 0);
    }
    // Only a negative count fails; zero is accepted.
    if (got < 0) {
      DB_TRACE("section \"%s\" could not be loaded", s.section);
      return false;
    }
  }
  return true;
}

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

extern "C" DRAWBASE_API HTABLE DrawingGetTableEx(DrawingStruct* drawing, int32_t index) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || index < 0 || index >= kTableSlots) return nullptr;
  return T(d, index);
}

extern "C" DRAWBASE_API HTABLE MapGetHandle(DrawingStruct* drawing) {
  return DrawingGetTableEx(drawing, DB_DWG_TABLE_MAPS);
}

// The second argument is ignored, and the new table belongs to the caller.
extern "C" DRAWBASE_API HTABLE DrawingDefaultsNew(DrawingStruct* drawing, int32_t) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? MakeDefaultsTable(d) : nullptr;
}

// Falls back to 1 for a dead drawing, a missing defaults table or an unreadable variable;
// otherwise returns the stored value as it is.
extern "C" DRAWBASE_API int32_t DrawingGetSpaceMode(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  LONG mode = 1;
  if (d && T(d, DB_DWG_TABLE_DEFAULTS) && TableGetIntVar(T(d, DB_DWG_TABLE_DEFAULTS), 20569, &mode))
    return mode;
  return 1;
}

// Mode 1, which is also the fallback, gives 0; mode 0 gives 1.
extern "C" DRAWBASE_API int32_t DrawingGetCoordSpace(DrawingStruct* drawing) {
  return DrawingGetSpaceMode(drawing) ? 0 : 1;
}

extern "C" DRAWBASE_API int DrawingSetCoordSpace(DrawingStruct* drawing, int32_t space) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !T(d, DB_DWG_TABLE_DEFAULTS)) return 0;
  return TableSetIntVar(T(d, DB_DWG_TABLE_DEFAULTS), 20536, space ? 1 : 0);
}

extern "C" DRAWBASE_API int DrawingReplaceDuplicates(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  LONG v = 0;
  if (!d || !T(d, DB_DWG_TABLE_DEFAULTS)) return 0;
  // 1 only when variable 20581 reads back nonzero; an unreadable variable counts as 0.
  return TableGetIntVar(T(d, DB_DWG_TABLE_DEFAULTS), 20581, &v) && v != 0 ? 1 : 0;
}

extern "C" DRAWBASE_API LONG DrawingGetScaleSystem(DrawingStruct* drawing, char* buffer, LONG size) {
  DrawingStruct* d = LiveDrawing(drawing);
  // Emptied before any check, so every early return leaves an empty string.
  if (buffer && size > 0) buffer[0] = 0;
  if (!d || !T(d, DB_DWG_TABLE_DEFAULTS)) return 0;
  DWORD id = DrawingGetSpaceMode(d) ? kVarScaleSystemModel : kVarScaleSystemPaper;
  LONG n = TableGetStringVar(T(d, DB_DWG_TABLE_DEFAULTS), id, buffer, size, 1);
  return n < 0 ? 0 : n;
}

extern "C" DRAWBASE_API int DrawingSetScaleSystem(DrawingStruct* drawing, const char* name) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !T(d, DB_DWG_TABLE_DEFAULTS)) return 0;
  DWORD id = DrawingGetSpaceMode(d) ? kVarScaleSystemModel : kVarScaleSystemPaper;
  return TableSetStringVar(T(d, DB_DWG_TABLE_DEFAULTS), id, name ? name : "");
}

// ---- application tables ---------------------------------------------------------------------

extern "C" DRAWBASE_API HTABLE AppGetTable(AppStruct* handle, const char* name) {
  AppStruct* app = LiveApp(handle);
  if (!app || !name) return nullptr;
  // Looked up by the full name, the application's prefix followed by `name`, not through
  // app->tables.
  std::string full = std::string(app->table_prefix) + name;
  return TableGetHandle(full.c_str());
}

extern "C" DRAWBASE_API HTABLE AppGetTableEx(AppStruct* handle, int32_t index) {
  AppStruct* app = LiveApp(handle);
  if (!app || index < 0 || index >= kTableSlots) return nullptr;
  return static_cast<HTABLE>(app->tables[index]);
}

extern "C" DRAWBASE_API HTABLE AppGetLUnits(AppStruct* app) { return AppGetTableEx(app, 18); }
extern "C" DRAWBASE_API HTABLE AppGetScaleSystems(AppStruct* app) { return AppGetTableEx(app, 19); }
extern "C" DRAWBASE_API HTABLE NamedColorsGetHandle(AppStruct* app) { return AppGetTableEx(app, 21); }

extern "C" DRAWBASE_API HTABLE AppGetInfoTableHandle(AppStruct* handle) {
  AppStruct* app = LiveApp(handle);
  return app ? static_cast<HTABLE>(app->info_table) : nullptr;
}

// Returns the full listing's length in characters, whatever `length` is.
extern "C" DRAWBASE_API int AppGetInfoTable(AppStruct* handle, char* buffer, int length) {
  AppStruct* app = LiveApp(handle);
  if (buffer && length > 0) buffer[0] = 0;
  if (!app) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::string text = "InfoTable:\n";
    auto t = static_cast<HTABLE>(app->info_table);
    DWORD cursor = 0;
    // Without an info table the text is only the header line, 11 characters with its newline.
    for (DWORD id = t ? TableEntryFirst(t, &cursor) : 0; id; id = TableEntryNext(t, &cursor)) {
      LONG n = TableEntryGetName(t, id, nullptr, 0);
      // The null-buffer call gives the length; one extra byte leaves room for a terminator, and
      // resizing to strlen drops the trailing zero bytes.
      std::string name(size_t(n > 0 ? n : 0) + 1, '\0');
      TableEntryGetName(t, id, name.data(), LONG(name.size()));
      name.resize(std::strlen(name.c_str()));
      char line[64];
      // Example: id 7 named "A" gives "   7 A" and a newline.
      std::snprintf(line, sizeof line, "%4d ", int(id));
      text += line + name + "\n";
    }
    CopyOutFull(text.c_str(), buffer, length);
    return int(text.size());
  });
}
