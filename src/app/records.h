// The application and drawing records. Both are allocated with DBAPINewEx, zero-filled, and
// handed out as opaque handles; both begin with their record mark byte (1 application,
// 2 drawing; a graphic record carries 3).
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/graphic.h>

#include "foundation/table_prefix.h"

#include <cstdint>
#include <sys/types.h>

class CZRNotifyManager;
namespace drawbase::platform {
class Module;
}

namespace drawbase::app {

inline constexpr uint8_t kAppMark = DB_MARK_APP;
inline constexpr uint8_t kDrawingMark = DB_MARK_DRAWING;
inline constexpr uint8_t kGraphicMark = DB_MARK_GRAPHIC;
// The marks tell the records apart by their first byte: distinct, and never the zero of a
// disposed record.
static_assert(kAppMark != 0 && kDrawingMark != 0 && kGraphicMark != 0);
static_assert(kAppMark != kDrawingMark && kDrawingMark != kGraphicMark && kAppMark != kGraphicMark);
inline constexpr int kTableSlots = 37;
inline constexpr int kPrefixSize = foundation::kTablePrefixSize;

// Opaque table handle of the table framework.
using TableRef = void*;

struct AppStruct_;
struct DrawingStruct_;

// One named map of the drawing (an entry of its maps table).
struct NamedMap {
  char* name;  // DBAPINewEx block
  CZrwMap* map;
  uint8_t role;
  uint32_t table_id;  // entry of the maps table, 0 when the drawing has none
  NamedMap* next;
};

// The drawing's references to its identifier maps.
struct MapRefs {
  CZrwMap* graphic_map;  // current graphic map ("Graphic_Map")
  CZrwMap* vertex_map;   // current vertex map ("Vertex_Map")
  CZrwMap* owned;        // owning CZrwMap(111, 0, 1) for values of its users
  NamedMap* named;       // every named map, newest first
};

}  // namespace drawbase::app

struct AppStruct {
  uint8_t mark;
  DbWrapper* wrapper;
  DbWrapper* custom_interface;
  void* instance;
  pid_t process;
  void* window;
  DB_UINT_PTR message_bar;
  AppStruct* next_app;
  char16_t* profile_name;  // DBAPINewEx block
  void* profile;           // profile handle of the profile store
  DrawingStruct* first_drawing;
  char table_prefix[drawbase::app::kPrefixSize];
  DbMeterStartProc meter_start;
  DbMeterIncProc meter_inc;
  DbMeterKillProc meter_kill;
  int meter_count;
  drawbase::app::TableRef tables[drawbase::app::kTableSlots];
  char16_t* app_name;  // DBAPINewEx block
  drawbase::app::TableRef info_table;
  uint32_t flags;
  float unnamed_float;
  DbGuid identity;
  drawbase::platform::Module* hook_module;  // host automation module, kept after a good "AppHook"
  DbGetClassObjectProc class_object_entry;
  int drawing_counter;
  uint32_t intrinsic_regen;  // entry of the "ZRW50IntProp" regeneration method, 0 if none
  drawbase::platform::Module* modeler_module;  // 3D modeler bridge, loaded on demand
  void* modeler;
  int modeler_available;
  DbWrapper* automation_registry;
  CZRNotifyManager* notify_manager;
  DbWrapper* companions[drawbase::app::kTableSlots];
  uint32_t settings_flags;
  void* aux_record;
  drawbase::platform::Module* calculator_module;  // expression calculator, loaded on demand
  void* calculator;
  char16_t* fonts_location;  // DBAPINewEx block, null until first read
  int fonts_location_read;
  char16_t* fonts_default;   // DBAPINewEx block returned by AppGetFontsLocation(app, 1)
  int32_t selection_colors[10];
  char selection_line_style[32];  // "GENERAL_SelLS"
  char selection_brush[32];       // "GENERAL_SelSB"
  int32_t selection_setting;      // "GENERAL_SelBT", -1 when unset
  uint32_t services_started;  // bit per start-up service whose init ran (for disposal)
  // Threads (guarded by the application chain's lock): the thread that made the application,
  // the thread that is disposing it (0 while none), and how many other threads hold it pinned.
  uint64_t owner_thread;
  uint64_t closing_thread;
  int pins;
  DbAppCallbackProc host_callback;  // the host's callback (AppSetCallback), null when none
};

struct DrawingStruct {
  uint8_t mark;
  DbWrapper* wrapper;
  DbWrapper* custom_interface;
  uint16_t state_flags;
  GraphicStruct* current_root;
  GraphicStruct* model_root;
  GraphicStruct* paper_root;
  DrawingStruct* next_drawing;
  AppStruct* app;
  void* block_state;
  char table_prefix[drawbase::app::kPrefixSize];
  drawbase::app::TableRef tables[drawbase::app::kTableSlots];
  drawbase::app::TableRef property_trees;
  uint32_t next_graphic_id;
  uint32_t next_vertex_id;
  ExtentsStruct* previous_extents;
  CameraStruct* previous_camera;
  VertexStruct* working_vertex;
  double unnamed_double;
  uint32_t last_id_time;
  GraphicStruct* work_graphic;
  char16_t* path_name;  // DBAPINewEx blocks
  char16_t* title;
  CZRNotifyManager* notify_manager;
  DbWrapper* companions[drawbase::app::kTableSlots];
  void* snap_data;
  char* version;
  drawbase::platform::Module* calculator_module;
  void* calculator;
  drawbase::app::MapRefs* maps;
  GraphicStruct* scratch_graphic;
  int32_t numeric_state[4];
  int in_scale_setter;
  uint32_t steps_started;  // bit per creation step whose init ran (for disposal)
  MatrixStruct* work_plane;  // the work plane (local to world), null for the world xy plane
  // Print spaces: the active one (0 for none), and where the last print-order walk stood (the
  // order and identifier it returned), so that print spaces of equal order follow one another.
  void* print_space_table;  // "<prefix>_PrintSpace_"
  uint32_t active_print_space;
  uint32_t print_walk_order;
  uint32_t print_walk_id;
};
