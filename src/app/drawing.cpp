// The drawing's creation (DrawingNewEx) and disposal (DrawingDispose), and its plain fields.
//
// Creation runs its steps in a fixed order. A drawing that lacks any of its tables, maps or
// its notification manager is never handed out: whatever failed, what was made is disposed
// and the result is null with result code 1. A result code the caller had pending before the
// call is left as it was.
#include "app/app_state.h"
#include "app/drawing_maps.h"
#include "app/drawing_tables.h"
#include "app/notify_bridge.h"
#include "platform/boundary.h"
#include "platform/module.h"
#include "app/app_internal.h"
#include "foundation/companions.h"
#include "foundation/host_automation.h"
#include "foundation/map_blocks.h"
#include "graphics/property_trees.h"
#include "graphics/root_links.h"
#include "notify/subscriptions.h"
#include "platform/memory.h"
#include "platform/record_pool.h"
#include "platform/text.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/undo.h>
#include <drawbase/foundation.h>
#include <drawbase/graphic.h>
#include <drawbase/vertex.h>

#include <cstring>
#include <new>
#include <type_traits>

using drawbase::platform::Guarded;

namespace drawbase::app {

namespace {

bool RunStep(DrawingStruct* d, DrawingStep step) {
  const DrawingStepHooks& h = DrawingStepAt(step);
  if (!h.init) return true;
  if (!h.init(d)) {
    DB_TRACE("drawing creation step %d failed", int(step));
    return false;
  }
  d->steps_started |= 1u << int(step);
  return true;
}

void StopStep(DrawingStruct* d, DrawingStep step) {
  const DrawingStepHooks& h = DrawingStepAt(step);
  bool started = d->steps_started & (1u << int(step));
  if (h.done && (started || !h.init)) h.done(d);
  d->steps_started &= ~(1u << int(step));
}

// The snap data record: all zero except a -1.0 and a flag 1.
struct SnapData {
  double distance;
  uint32_t flags;
  uint32_t reserved[5];
  void* graphic;
};

// A disposal that gave this much pool memory back also returns the heap's free pages.
constexpr std::size_t kTrimAfterReleasing = std::size_t(32) << 20;

// Everything of the drawing, in the disposal order; every field may be missing (a drawing
// whose creation failed part way comes here too).
void Destroy(DrawingStruct* d) {
  // First of all the undo module drops the drawing's history: nothing it holds (records,
  // counted graphics, sinks) may outlive the drawing or be replayed into a later drawing made
  // at the same address.
  UndoEngineDispose(d);
  const std::size_t pools_held = platform::PoolHeldBytes();
  FlushOwnerRecords(d);
  for (DbWrapper*& c : d->companions) ReleaseWrapper(c);
  DB_UINT_PTR cursor = DBAPIWaitCursor();
  if (d->app) AppDeleteDrawing(d->app, d);
  d->custom_interface = nullptr;
  ReleaseWrapper(d->wrapper);

  VertexDispose(&d->working_vertex);
  DBAPIDisposeEx(d->path_name);
  DBAPIDisposeEx(d->title);
  DBAPIDisposeEx(d->version);
  d->path_name = d->title = nullptr;
  d->version = nullptr;

  // The model tree and the work graphics; the paper root belongs to its print space, and goes
  // with the drawing only when no print space took it.
  d->current_root = nullptr;
  if (d->model_root) {
    if (d->paper_root == d->model_root) d->paper_root = nullptr;
    GraphicDumpAll(&d->model_root);
  }
  if (d->work_graphic) GraphicDispose(&d->work_graphic);
  if (d->scratch_graphic) GraphicDispose(&d->scratch_graphic);
  StopStep(d, DrawingStep::PrintSpaces);
  if (d->paper_root) GraphicDumpAll(&d->paper_root);
  // Other graphics the drawing made roots (a current root set apart, replaced roots) outlive
  // it: they lose their link to it.
  graphics::DetachRoots(d);
  graphics::DisposePropertyTrees(d);
  DisposeDrawingTable(d, DB_DWG_TABLE_PROPERTYTREES);
  d->property_trees = nullptr;
  StopStep(d, DrawingStep::Blocks);
  DisposeDrawingTable(d, DB_DWG_TABLE_PROPERTYSTYLES);
  StopStep(d, DrawingStep::Layers);
  StopStep(d, DrawingStep::LineStyles);
  DisposeDrawingTable(d, DB_DWG_TABLE_LINESTYLES);
  StopStep(d, DrawingStep::Shapes);
  DisposeDrawingTable(d, DB_DWG_TABLE_SHAPES);
  StopStep(d, DrawingStep::CustomTables);
  StopStep(d, DrawingStep::BrushStyles);
  DisposeDrawingTable(d, DB_DWG_TABLE_BRUSHSTYLES);
  StopStep(d, DrawingStep::Views);
  StopStep(d, DrawingStep::CoordinateSystems);
  DisposeDrawingTable(d, DB_DWG_TABLE_DEFAULTS);
  DisposeDrawingTable(d, DB_DWG_TABLE_TEMPLATEMACROS);
  DisposeDrawingTable(d, DB_DWG_TABLE_APPIDS);

  DisposeOwnerManager(d);
  d->notify_manager = nullptr;
  if (d->snap_data) {
    DBAPIDisposeEx(d->snap_data);
    d->snap_data = nullptr;
  }
  StopStep(d, DrawingStep::BlueprintStyles);
  StopStep(d, DrawingStep::Ties);

  DisposeDrawingMaps(d);
  platform::DestroyDynamicObject(d->calculator_module, "ZRExprCalculatorEx", d->calculator);

  // Anything a subsystem left in a slot is released with the slot's table.
  for (int i = 0; i < kTableSlots; ++i) DisposeDrawingTable(d, i);

  notify::DropSubscriptions(d);
  UnregisterDrawing(d);
  d->mark = 0;
  DBAPIDisposeEx(d);
  // The records released above wait in this thread's pool caches; back in their pools, the
  // chunks they emptied go back to the system.
  platform::FlushPoolCaches();
  // A large drawing also left its map entries and tables spread over the heap, and its maps'
  // blocks in the maps' cache: those go back too, so that a host closing it gets its memory
  // back at once. (Small drawings skip this: heap and cache keep their memory for the next.)
  const std::size_t pools_now = platform::PoolHeldBytes();
  if (pools_held > pools_now && pools_held - pools_now >= kTrimAfterReleasing) {
    foundation::ReleaseKeptMapBlocks();
    platform::TrimHeap();
  }
  DBAPIEndWaitCursor(cursor);
}

DrawingStruct* Create(DB_UINT_PTR hookArg1, DB_UINT_PTR hookArg2) {
  // 1. The record, registered as live at once so that every step (and the host hook) may
  // call the drawing's functions with it.
  auto* d = static_cast<DrawingStruct*>(DBAPINewEx(sizeof(DrawingStruct)));
  if (!d) return nullptr;
  if (!RegisterDrawing(d)) {
    DBAPIDisposeEx(d);
    return nullptr;
  }
  d->working_vertex = VertexNewFromEx(nullptr);
  if (!d->working_vertex) {
    UnregisterDrawing(d);
    DBAPIDisposeEx(d);
    return nullptr;
  }
  // 2. Prefix, mark and counters.
  foundation::FormatTablePrefix(d, d->table_prefix);
  d->mark = kDrawingMark;
  d->next_graphic_id = 1;
  d->next_vertex_id = 1;

  bool ok =
      // 3 and 4. Defaults, views and the first named view.
      CreateDrawingTable(d, DB_DWG_TABLE_DEFAULTS) && RunStep(d, DrawingStep::Views) &&
      // 5. Property styles. 6. Line styles. 7. Shapes.
      CreateDrawingTable(d, DB_DWG_TABLE_PROPERTYSTYLES) &&
      CreateDrawingTable(d, DB_DWG_TABLE_LINESTYLES) && RunStep(d, DrawingStep::LineStyles) &&
      CreateDrawingTable(d, DB_DWG_TABLE_SHAPES) && RunStep(d, DrawingStep::Shapes) &&
      // 8. Layers and layer sets. 9. Brush styles. 10. Template macros and application IDs.
      RunStep(d, DrawingStep::Layers) && CreateDrawingTable(d, DB_DWG_TABLE_BRUSHSTYLES) &&
      RunStep(d, DrawingStep::BrushStyles) && CreateDrawingTable(d, DB_DWG_TABLE_TEMPLATEMACROS) &&
      CreateDrawingTable(d, DB_DWG_TABLE_APPIDS) &&
      // 11. Blocks, property trees, blueprint styles, coordinate systems.
      RunStep(d, DrawingStep::Blocks) && CreateDrawingTable(d, DB_DWG_TABLE_PROPERTYTREES) &&
      RunStep(d, DrawingStep::BlueprintStyles) && RunStep(d, DrawingStep::CoordinateSystems);
  if (ok) d->property_trees = d->tables[DB_DWG_TABLE_PROPERTYTREES];

  // 13. The identifier maps, then the ties module's graph of the drawing.
  ok = ok && CreateDrawingMaps(d);
  if (ok) {
    using TieGraphInit = void (*)(DrawingStruct*);
    if (auto init = reinterpret_cast<TieGraphInit>(
            foundation::CompanionEntry(foundation::kCompanionTies, "TieGraphInit")))
      init(d);
    ok = RunStep(d, DrawingStep::Ties);
  }
  // 14. Print spaces and parameter symbols.
  ok = ok && RunStep(d, DrawingStep::PrintSpaces);
  // 15. Remaining fields, the notification manager, the snap data.
  if (ok) {
    d->unnamed_double = -1.0;
    d->last_id_time = 0;
    d->numeric_state[0] = 0;
    d->numeric_state[1] = -1;
    d->notify_manager = CreateOwnerManager(d);
    ok = d->notify_manager != nullptr;
  }
  if (ok) {
    auto* snap = static_cast<SnapData*>(DBAPINewEx(sizeof(SnapData)));
    if (snap) {
      snap->distance = -1.0;
      snap->flags = 1;
    }
    d->snap_data = snap;
    ok = snap != nullptr;
  }
  // 16. Custom tables and the layers filter table.
  ok = ok && RunStep(d, DrawingStep::CustomTables);
  if (!ok) {
    Destroy(d);
    DBAPISetResult(1);
    return nullptr;
  }
  // 17. The host hook.
  HRESULT hr = foundation::RunDrawingHook(d, hookArg1, hookArg2);
  if (hr < 0) {
    DB_TRACE("\"DwgHook\" failed with 0x%08X", unsigned(hr));
    Destroy(d);
    return nullptr;
  }
  return d;
}

}  // namespace

}  // namespace drawbase::app

using namespace drawbase;
using namespace drawbase::app;

extern "C" DRAWBASE_API DrawingStruct* DrawingNewEx(DB_UINT_PTR hookArg1, DB_UINT_PTR hookArg2) {
  uint16_t pending = DBAPIResult(1);
  DrawingStruct* d = nullptr;
  d = Guarded<DrawingStruct*>(nullptr, [&] { return Create(hookArg1, hookArg2); });
  if (d) {
    // The drawing's own bookkeeping leaves the caller's pending code as it was.
    DBAPIResult(1);
    if (pending) DBAPISetResult(pending);
  }
  return d;
}

extern "C" DRAWBASE_API void DrawingDispose(DrawingStruct** handle) {
  if (!handle) return;
  DrawingStruct* d = LiveDrawing(*handle);
  if (!d) {
    if (*handle) DB_TRACE("DrawingDispose: not a live drawing");
    *handle = nullptr;
    return;
  }
  Destroy(d);
  *handle = nullptr;
}

extern "C" DRAWBASE_API int DrawingIsValid(const DrawingStruct* drawing) {
  return LiveDrawing(drawing) ? 1 : 0;
}

extern "C" DRAWBASE_API AppStruct* DrawingGetApp(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->app : nullptr;
}

extern "C" DRAWBASE_API uint32_t DrawingGetStateFlags(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->state_flags : 0;
}

extern "C" DRAWBASE_API void DrawingSetModified(DrawingStruct* drawing, int modified) {
  if (DrawingStruct* d = LiveDrawing(drawing)) {
    if (modified) d->state_flags |= DB_DWG_MODIFIED;
    else d->state_flags &= uint16_t(~DB_DWG_MODIFIED);
  }
}

extern "C" DRAWBASE_API int DrawingMakeDefaults(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  int ok = 1;
  for (int i = 0; i < int(DrawingDefaultsStep::Count); ++i) {
    if (auto apply = DrawingDefaultsAt(DrawingDefaultsStep(i)))
      if (!apply(d)) ok = 0;
  }
  return ok;
}

// ---- names ------------------------------------------------------------------------------------

namespace {
// Replaces a wide or narrow text field; an empty or null text clears it. 0 when memory ran out.
template <typename Char>
int SetTextField(Char*& field, const Char* text) {
  if (!text || !*text) {
    DBAPIDisposeEx(field);
    field = nullptr;
    return 1;
  }
  Char* copy;
  if constexpr (std::is_same_v<Char, char16_t>) copy = CopyWide(text);
  else copy = CopyNarrow(text);
  if (!copy) return 0;
  DBAPIDisposeEx(field);
  field = copy;
  return 1;
}

int SetTitle(DrawingStruct* d, const char16_t* title) {
  const char16_t* old = d->title ? d->title : u"";
  const char16_t* now = title ? title : u"";
  if (platform::CompareNoCase(std::u16string_view(old), std::u16string_view(now)) == 0) return 1;
  return SetTextField(d->title, title);
}

int SetPathName(DrawingStruct* d, const char16_t* path) { return SetTextField(d->path_name, path); }

using WideField = char16_t* DrawingStruct::*;

// The narrow setters take UTF-8 and store the wide form through the wide setter.
int SetFromUtf8(DrawingStruct* drawing, const char* text, int (*set)(DrawingStruct*, const char16_t*)) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return 0;
  return Guarded<int>(0, [&]() -> int {
    std::u16string w = platform::Utf8ToUtf16(text ? text : "");
    return set(d, w.c_str());
  });
}

// The getters copy the field out (the copied length is returned); a dead drawing gives an
// empty text and 0.
template <typename Char>
int GetField(DrawingStruct* drawing, WideField field, Char* buffer, int length) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) {
    if (buffer && length > 0) buffer[0] = 0;
    return 0;
  }
  if constexpr (std::is_same_v<Char, char16_t>) {
    return CopyOutCopied(d->*field ? d->*field : u"", buffer, length);
  } else {
    return Guarded(0, [&] { return CopyOutCopied(ToUtf8(d->*field).c_str(), buffer, length); });
  }
}
}  // namespace

extern "C" DRAWBASE_API int DrawingSetTitle_w(DrawingStruct* drawing, const WCHAR* title) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? SetTitle(d, title) : 0;
}

extern "C" DRAWBASE_API int DrawingSetTitle(DrawingStruct* drawing, const char* title) {
  return SetFromUtf8(drawing, title, &SetTitle);
}

extern "C" DRAWBASE_API int DrawingGetTitle_w(DrawingStruct* drawing, WCHAR* buffer, int length) {
  return GetField(drawing, &DrawingStruct::title, buffer, length);
}

extern "C" DRAWBASE_API int DrawingGetTitle(DrawingStruct* drawing, char* buffer, int length) {
  return GetField(drawing, &DrawingStruct::title, buffer, length);
}

extern "C" DRAWBASE_API int DrawingSetPathName_w(DrawingStruct* drawing, const WCHAR* path) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? SetPathName(d, path) : 0;
}

extern "C" DRAWBASE_API int DrawingSetPathName(DrawingStruct* drawing, const char* path) {
  return SetFromUtf8(drawing, path, &SetPathName);
}

extern "C" DRAWBASE_API int DrawingGetPathName_w(DrawingStruct* drawing, WCHAR* buffer,
                                                 int length) {
  return GetField(drawing, &DrawingStruct::path_name, buffer, length);
}

extern "C" DRAWBASE_API int DrawingGetPathName(DrawingStruct* drawing, char* buffer, int length) {
  return GetField(drawing, &DrawingStruct::path_name, buffer, length);
}

extern "C" DRAWBASE_API int DrawingSetVersion(DrawingStruct* drawing, const char* version) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? SetTextField(d->version, version) : 0;
}

extern "C" DRAWBASE_API int DrawingGetVersion(DrawingStruct* drawing, char* buffer, int length) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) {
    if (buffer && length > 0) buffer[0] = 0;
    return 0;
  }
  return CopyOutCopied(d->version ? d->version : "", buffer, length);
}

// ---- interfaces, snap data, calculator -------------------------------------------------------

extern "C" DRAWBASE_API DbWrapper* DrawingGetWrapper(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->wrapper : nullptr;
}

extern "C" DRAWBASE_API void DrawingSetWrapper(DrawingStruct* drawing, DbWrapper* wrapper) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (d) ReplaceWrapper(d->wrapper, wrapper);
}

extern "C" DRAWBASE_API DbWrapper* DrawingGetCustomInterface(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || !d->custom_interface) return nullptr;
  AddRefWrapper(d->custom_interface);
  return d->custom_interface;
}

extern "C" DRAWBASE_API void DrawingSetCustomInterface(DrawingStruct* drawing, DbWrapper* custom) {
  if (DrawingStruct* d = LiveDrawing(drawing)) d->custom_interface = custom;
}

extern "C" DRAWBASE_API void* DrawingGetSnapData(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  return d ? d->snap_data : nullptr;
}

extern "C" DRAWBASE_API void DrawingSetSnapData(DrawingStruct* drawing, void* snapData) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d || d->snap_data == snapData) return;
  DBAPIDisposeEx(d->snap_data);
  d->snap_data = snapData;
}

extern "C" DRAWBASE_API void* DrawingGetCalculator(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  if (!d) return nullptr;
  if (!d->calculator)
    d->calculator = platform::CreateDynamicObject(d->calculator_module, "dbCalculator.dll",
                                     "ZRExprCalculatorEx", d);
  return d->calculator;
}
