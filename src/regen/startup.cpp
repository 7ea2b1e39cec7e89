// The regeneration methods in the life of an application and its drawings: registration and
// opening at start-up, each method's own drawing defaults, the release at shut-down, and the
// calls the graphic and property modules make through the regeneration seam.
#include "regen/registry.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "foundation/steps.h"
#include "platform/boundary.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include <mutex>
#include <unordered_map>

namespace drawbase::regen {

namespace {

// The method table of each application, kept from start-up to shut-down: at shut-down the
// application is already out of the chain, and its table is the one kept here.
std::mutex g_tables_lock;
std::unordered_map<const AppStruct*, HTABLE>& Tables() {
  static auto* tables = new std::unordered_map<const AppStruct*, HTABLE>;
  return *tables;
}

// Registers the methods of every "Regens" folder, then opens each method in table order. A
// module that cannot be used is skipped; running out of memory on the way fails the step (the
// application is not made) and leaves nothing behind.
int StartMethods(AppStruct* app, int) {
  HTABLE table = AppGetTableEx(app, kMethodTableSlot);
  if (!table) return 0;
  uint16_t pending = DBAPIResult(1);
  bool ran = platform::GuardedRun([&] {
    {
      std::lock_guard<std::mutex> guard(g_tables_lock);
      Tables()[app] = table;
    }
    DB_TRACE("Zendrake starts to register %s ...", "RegenMethods");
    for (const std::string& folder : MethodFolders()) ScanFolder(table, folder);
    CompleteRegistration(table);
    DB_TRACE("Zendrake finished registration of %s ...", "RegenMethods");
  });
  if (!ran || DBAPIResult(1) == 1) {
    {
      std::lock_guard<std::mutex> guard(g_tables_lock);
      Tables().erase(app);
    }
    ReleaseTable(table, false);
    DBAPISetResult(1);
    return 0;
  }
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor)) RegenMethodOpen(app, id);
  if (pending) DBAPISetResult(pending);
  return 1;
}

void StopMethods(AppStruct* app, int) {
  HTABLE table = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_tables_lock);
    auto it = Tables().find(app);
    if (it == Tables().end()) return;
    table = it->second;
    Tables().erase(it);
  }
  ReleaseTable(table, true);
}

// Every method of the drawing's application makes its own defaults in the drawing.
int MethodDefaults(DrawingStruct* drawing) {
  HAPP app = DrawingGetApp(drawing);
  HTABLE table = app ? AppGetTableEx(app, kMethodTableSlot) : nullptr;
  if (!table) return 1;
  DbRegenDrawingDefaults block{drawing};
  DWORD cursor = 0;
  for (DWORD id = TableEntryFirst(table, &cursor); id; id = TableEntryNext(table, &cursor))
    RegenMethodRequestEx(app, id, nullptr, DB_REGEN_REQ_DRAWING_DEFAULTS, &block);
  return 1;
}

// Regenerates through the graphic's method; a graphic without one goes to the application's
// intrinsic-property method, when it has one.
int32_t RegenGraphic(AppStruct* app, GraphicStruct* graphic) {
  uint32_t method = GraphicGetRegenMethod(graphic);
  if (!method) method = RegenMethodFromName(app, "ZRW50IntProp");
  return method ? RegenMethodRegen(app, method, graphic) : 0;
}

const bool registered = seam::RegisterAppStep(seam::AppStep::RegenMethods, {StartMethods, StopMethods}) &&
                        seam::RegisterDrawingDefaults(seam::DrawingDefaultsStep::RegenMethods, &MethodDefaults);

using seam::RegenDispatch;
const bool filled = seam::Fill<&RegenDispatch::on_new_graphic>(&RegenMethodOnNewGraphic) &&
                    seam::Fill<&RegenDispatch::on_dispose_graphic>(&RegenMethodOnDisposeGraphic) &&
                    seam::Fill<&RegenDispatch::on_copy_graphic>(&RegenMethodOnCopyGraphic) &&
                    seam::Fill<&RegenDispatch::request>(&RegenMethodRequestEx) &&
                    seam::Fill<&RegenDispatch::regen>(&RegenGraphic) &&
                    seam::Fill<&RegenDispatch::property_count>(&RegenMethodPropertyCount) &&
                    seam::Fill<&RegenDispatch::property_map>(&RegenMethodPropertyMap) &&
                    seam::Fill<&RegenDispatch::property_name>(&RegenMethodGetPropertyName) &&
                    seam::Fill<&RegenDispatch::property_type>(&RegenMethodGetPropertyType) &&
                    seam::Fill<&RegenDispatch::ids_of_names>(&RegenMethodGetIDsOfNames) &&
                    seam::Fill<&RegenDispatch::get_property>(&RegenMethodGetPropertyEx) &&
                    seam::Fill<&RegenDispatch::set_property>(&RegenMethodSetProperty) &&
                    seam::Fill<&RegenDispatch::base_id>(&RegenMethodGetBaseID) &&
                    seam::Fill<&RegenDispatch::from_name>(&RegenMethodFromName) &&
                    seam::Fill<&RegenDispatch::name>(&RegenMethodName);

}  // namespace

}  // namespace drawbase::regen
