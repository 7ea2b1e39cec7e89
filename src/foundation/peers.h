// Every seam of the library: the peer tables through which a layer reaches a higher layer or a
// subsystem that is not built yet (foundation/seam.h says how to fill and call them).
//
// Each table names the subsystem that fills it and the callers that read it. An empty slot
// gives the neutral answer written beside it, which is what the library does while the
// subsystem is missing. A subsystem that lands fills its slots from its own source file and
// changes no caller; a new seam is a new table here, with the same kind of comments.
//
// Slots take the library's opaque record handles and the types of the public headers only, so
// that any layer can fill or call them.
#pragma once

#include <drawbase/automation.h>
#include <drawbase/graphic.h>
#include <drawbase/profile.h>
#include <drawbase/table.h>
#include <drawbase/types.h>

#include <cstdint>
#include <string>

namespace drawbase::seam {

// ---- Filled by src/app (the application chain) -- read by src/units ------------------------
// The calling thread's current application, pinned while a lower layer reads its records
// (foundation/current_app.h wraps the pair). Empty: there is no current application.
struct CurrentAppLink {
  // Pins the current application and returns it, or null. Sets `own` when the application was
  // made on the calling thread (only then may the caller change its records) and `counted`
  // when the pin must be given back with `unpin`.
  AppStruct* (*pin)(bool* own, bool* counted);
  void (*unpin)(AppStruct* app);
};

// ---- Filled by src/app (the drawing record) -- read by src/graphics ------------------------
// What the graphic module needs of the drawing that holds a graphic. Empty: graphics are not
// entered in any identifier map and no drawing is marked modified.
struct DrawingLink {
  // The drawing's application, or null.
  AppStruct* (*app_of)(DrawingStruct* drawing);
  // Enters the graphic and every normal graphic and vertex below it in the drawing's graphic
  // and vertex maps (DrawingMapAddGraphic).
  void (*enter_maps)(DrawingStruct* drawing, GraphicStruct* graphic);
  // Removes the subtree from the maps (DrawingMapDeleteGraphicEx); with `drop_ties` the ties of
  // an identifier that leaves the maps are dropped.
  void (*leave_maps)(DrawingStruct* drawing, GraphicStruct* graphic, int drop_ties);
  // Sets or clears the normal mark of the subtree's map entries (DrawingMapGraphicSetNormal).
  void (*set_maps_normal)(DrawingStruct* drawing, GraphicStruct* graphic, int on);
  // Enters one vertex in, or removes it from, the drawing's vertex map.
  void (*enter_vertex)(DrawingStruct* drawing, VertexStruct* vertex);
  void (*leave_vertex)(DrawingStruct* drawing, VertexStruct* vertex);
  // Sets the drawing's modified bit (kept as it is with `keep_bit`) and stamps the last change.
  void (*mark_modified)(DrawingStruct* drawing, int keep_bit);
};

// ---- Filled by src/app (the application record) -- read by the style tables (src/tables) ------
// What the style tables need from the application that owns a drawing. Empty: a drawing has no
// profile (no style presets) and no fonts folder.
struct StyleHost {
  // The profile of the drawing's application, or null.
  HPROFILE (*drawing_profile)(DrawingStruct* drawing);
  // The folder of the drawing's shape fonts (UTF-8), or empty; `app` (when not null) is the
  // application the drawing is being made for, before it joins that application.
  std::string (*font_folder)(DrawingStruct* drawing, void* app);
};

// ---- Filled by src/graphics (and the property system) -- read by src/notify -----------------
// What the notification engine needs of graphics: the notification reference count held by
// counted parameter cells, and the operations that undo graphic changes when a notify record is
// closed in reverse mode. Empty: the count is kept in the record's `notify_refs` field (a
// cosmetic graphic is traced) and that step of the reversal is skipped.
struct GraphicReversal {
  // Raises the graphic's 16-bit notification reference count (every counted cell made or copied).
  void (*add_ref)(GraphicStruct* graphic);
  // Lowers it by one; 0 when it was already 0 (it stays 0).
  int (*release)(GraphicStruct* graphic);
  // Non-zero when the drawing's graphic map holds exactly one reference to the graphic's
  // identifier: reversing NFE_DWG_GRF_ADD then disposes the graphic, once no copy names it.
  int (*single_reference)(void* drawing, GraphicStruct* graphic);
  // GraphicDispose.
  void (*dispose)(GraphicStruct* graphic);
  // GraphicSetNormal(graphic, normal).
  void (*set_normal)(GraphicStruct* graphic, int normal);
  // Deletes the property `id` (reversal of NFE_GRF_PROP_ADD). Property system.
  void (*delete_property)(GraphicStruct* graphic, DWORD id);
  // GraphicSetProperty(graphic, id, VT_VARIANT, value) (reversal of NFE_GRF_PROP_CHANGE). Property system.
  void (*set_property)(GraphicStruct* graphic, DWORD id, const VARIANT* value);
  // Transforms by the 4x4 matrix in the drawing's active viewport and marks regeneration and
  // extents dirty (reversal of NFE_GRF_TFM_CSFIX). Transformations of the property system.
  void (*transform)(void* drawing, GraphicStruct* graphic, const double* matrix16);
  // GraphicSetMatrix(graphic, matrix) (reversal of NFE_GRF_TFM_CS).
  void (*set_matrix)(GraphicStruct* graphic, const double* matrix16);
  // Sets the reference point to (x, y, z), or clears it for a null `xyz` (NFE_GRF_RPT_CHANGE).
  void (*set_reference_point)(GraphicStruct* graphic, const double* xyz);
};

// ---- Filled by src/regen (regeneration dispatch) -- read by src/graphics --------------------
// Empty: graphics have no method; requests answer -1 and nothing is regenerated through one.
// The requests the graphic module puts to a graphic's regeneration method.
enum RegenRequestCode : uint32_t {
  kRegenAskChildSelectable = 38,  // may this child of the graphic be selected (0: no)
  kRegenAskSelectable = 44,       // may the graphic be selected in the viewport (0: no)
  kRegenAskCopyVertices = 273,    // may a copy take the graphic's vertices (0: no)
  kRegenAskCopyChildren = 274,    // may a copy take the graphic's children (0: no)
};

struct RegenDispatch {
  // RegenMethodOnNewGraphic / RegenMethodOnDisposeGraphic for the graphic's method `method`.
  int32_t (*on_new_graphic)(AppStruct* app, uint32_t method, GraphicStruct* graphic);
  int32_t (*on_dispose_graphic)(AppStruct* app, uint32_t method, GraphicStruct* graphic);
  // RegenMethodOnCopyGraphic: the method of `copy` is told of the copy of `source`.
  int32_t (*on_copy_graphic)(AppStruct* app, uint32_t method, GraphicStruct* copy, GraphicStruct* source);
  // RegenMethodRequestEx: the method's answer to `request`; -1 when not handled.
  int32_t (*request)(AppStruct* app, uint32_t method, GraphicStruct* graphic, uint32_t request,
                     void* data);
  // Regenerates through the graphic's method; the application's intrinsic-property method
  // stands in for a graphic without one.
  int32_t (*regen)(AppStruct* app, GraphicStruct* graphic);

  // The properties of a method, read by the property system (src/graphics). Each slot has the
  // signature of the exported function it names, so regen fills it with that function.
  // RegenMethodPropertyCount: the number of the method's properties. Empty: 0.
  int32_t (*property_count)(AppStruct* app, uint32_t method, GraphicStruct* graphic);
  // RegenMethodPropertyMap: writes the method's property IDs to `ids` (room for
  // property_count of them) and returns how many it wrote. Empty: 0, nothing written.
  int32_t (*property_map)(AppStruct* app, uint32_t method, GraphicStruct* graphic, DWORD* ids);
  // RegenMethodGetPropertyName: the name of `property` (at most size - 1 characters and a
  // terminator; size 0 writes nothing) and its length; 0 when unknown. Empty: 0.
  int32_t (*property_name)(AppStruct* app, uint32_t method, GraphicStruct* graphic, DWORD property,
                           char* buffer, int32_t size, DWORD flags);
  // RegenMethodGetPropertyType: the value type of `property`, or its text type when `as_text`
  // is non-zero. Empty: VT_EMPTY (unknown).
  VARTYPE (*property_type)(AppStruct* app, uint32_t method, GraphicStruct* graphic, DWORD property,
                           int as_text);
  // RegenMethodGetIDsOfNames: the IDs of `count` names (an unknown name keeps -1); 1 when all
  // were resolved. Empty: 0, `ids` untouched.
  int (*ids_of_names)(AppStruct* app, uint32_t method, GraphicStruct* graphic,
                      const char* const* names, uint32_t count, DWORD locale, int32_t* ids);
  // RegenMethodGetPropertyEx: reads `property` into `value` converted to `type` (VT_VARIANT:
  // as stored); 1 read, 0 failed, -1 "not set" (the graphic follows its object style). Empty: 0.
  int32_t (*get_property)(AppStruct* app, uint32_t method, GraphicStruct* graphic, DWORD property,
                          int as_text, VARTYPE type, VARIANT* value);
  // RegenMethodSetProperty: writes `property` from `value`, data of VARTYPE `type` (VT_VARIANT:
  // a VARIANT); 1 only when the value was stored. Empty: 0.
  int (*set_property)(AppStruct* app, uint32_t method, GraphicStruct* graphic, DWORD property,
                      VARTYPE type, const void* value, DWORD flags);
  // RegenMethodGetBaseID: the first property ID of the method's block. Empty: 0.
  DWORD (*base_id)(AppStruct* app, uint32_t method, GraphicStruct* graphic);
  // RegenMethodFromName: the ID of the method called `name`; 0 for "Internal" and for an
  // unknown name. Empty: 0.
  uint32_t (*from_name)(AppStruct* app, const char* name);
  // RegenMethodName: the method's name (at most size - 1 characters and a terminator) and its
  // length; method 0 is "Internal". Empty: 0, nothing written.
  int32_t (*name)(AppStruct* app, uint32_t method, char* buffer, int32_t size);

  // The regeneration lock follows its graphics (GraphicRegenLock): `lock_moved` after a subtree
  // was linked into a tree, or unlinked or detached from one; `lock_disposed` when a graphic
  // whose lock count is positive is disposed. Empty: nothing to follow.
  void (*lock_moved)(GraphicStruct* subtree);
  void (*lock_disposed)(GraphicStruct* graphic);
};

// ---- Filled by src/tables (the layer table) -- read by src/graphics, the line styles, src/redraw ---
// Empty: every layer is shown, thawed and writable, and draws with line style 1.
struct LayerQueries {
  // LayersGetInvisibleOrFrozen: non-zero when the graphic's layer is invisible or frozen.
  int (*hidden)(GraphicStruct* graphic);
  // LayersGetInvisibleOrFrozenOrReadOnly: the same, or read-only.
  int (*hidden_or_read_only)(GraphicStruct* graphic);
  // LayerIsVisibleInViewport: non-zero when layer `layer` is shown in the viewport.
  int (*visible_in_viewport)(uint32_t layer, ViewportStruct* viewport);
  // LayerGetType: the line style of layer `layer` of the drawing (read by the line styles for
  // BYLAYER); the neutral answer is style 1.
  LONG (*line_style)(DrawingStruct* drawing, DWORD layer);
  // LayerGetOrder: the drawing order (0 ... 65535, lowest drawn first) of layer `layer` of the
  // drawing (read by the redraw's layer-ordered passes); the neutral answer is order 0, so one
  // walk draws everything in the order of the tree.
  int32_t (*order)(DrawingStruct* drawing, int32_t layer);
};

// ---- Filled by the style tables (pens) -- read by src/graphics -------------------------------
// Empty: no pen makes extents flexible.
struct PenQueries {
  // Non-zero when the graphic's pen makes its extents flexible (scale system 2 or 4, width 0).
  int (*is_flexible)(GraphicStruct* graphic);
};

// ---- Filled by src/blocks (blocks and inserts) -- read by src/graphics -----------------------
// Empty: an insert has no block, so no insert can contain itself and no block is updated.
struct BlockQueries {
  // InsertGetBlockGraphic: the block graphic of an insert, or null.
  GraphicStruct* (*block_of_insert)(GraphicStruct* insert);
  // BlockUpdate: brings a block graphic up to date before it regenerates.
  int (*update_block)(GraphicStruct* block);
  // The picture extents of an insert (x min, x max, y min, y max, z min, z max): its block's
  // extents placed by the insert's transformation. 0 when the insert has no block or the block
  // is empty; the insert's extents are then those of its vertices.
  int (*insert_extents)(GraphicStruct* insert, double* box);
};

// ---- Kind-specific updates before regeneration -- read by src/graphics ----------------------
// Each slot is filled by the subsystem that builds the kind. Empty: the kind has no update.
struct KindUpdates {
  // ArcUpdate(graphic, regenerate): arcs (the graphic kinds of the regeneration work).
  int (*arc)(GraphicStruct* graphic, int regenerate);
  // TextUpdate: texts (the text engine).
  int (*text)(GraphicStruct* graphic);
  // ViewportGraphicUpdate: viewport graphics of print spaces (src/app print spaces).
  int (*viewport_graphic)(GraphicStruct* graphic);
  // OleGraphicUpdate: OLE items (other drawing content).
  int (*ole)(GraphicStruct* graphic);
};

// ---- Filled by the print spaces (src/app) -- read by src/units ------------------------------
// Empty: a print space uses the drawing's own settings.
struct PrintSpaceQueries {
  // DrawingGetPrintSpaceTable: the settings table of print space `print_space`, or null.
  HTABLE (*settings_table)(DrawingStruct* drawing, uint32_t print_space);
};

// ---- Filled by the ties forwarders (companion slot 0) -- read by src/app identifier maps ------
// Empty: there are no ties to drop.
struct TieLinks {
  // dbTieDeleteGraphic: drops the ties of a graphic whose identifier left the drawing's maps.
  void (*delete_graphic)(DrawingStruct* drawing, GraphicStruct* graphic);
};

}  // namespace drawbase::seam
