// What the notification engine needs from the graphic module: the notification reference
// count of a graphic (held by counted parameter cells) and the operations with which a
// record closed in reverse mode undoes graphic changes.
//
// The graphic module fills a GraphicHooks table once, at load, with SetGraphicHooks(&table);
// every member may be null. Without `add_ref`/`release` the count is kept in the record's
// `notify_refs` field (a cosmetic graphic is traced); without a reversal member that step of
// the reversal is skipped.
#pragma once

#include <drawbase/dbnfapi.h>

namespace drawbase::notify {

struct GraphicHooks {
  // Raises the graphic's 16-bit notification reference count. Called for every counted cell
  // that is made or copied. May trace a cosmetic graphic as a caller error.
  void (*add_ref)(GraphicStruct* graphic);
  // Lowers the count by one; returns 0 when it was already 0 (the count is left at 0).
  int (*release)(GraphicStruct* graphic);

  // Reversal of NFE_DWG_GRF_ADD / NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD: non-zero when the drawing's
  // graphic map holds exactly one reference to the graphic's identifier (the engine then
  // disposes it, once every parameter copy that names it has been released).
  int (*single_reference)(void* drawing, GraphicStruct* graphic);
  // Disposes the graphic (GraphicDispose).
  void (*dispose)(GraphicStruct* graphic);
  // GraphicSetNormal(graphic, normal).
  void (*set_normal)(GraphicStruct* graphic, int normal);
  // Deletes the property `id` of the graphic (reversal of NFE_GRF_PROP_ADD).
  void (*delete_property)(GraphicStruct* graphic, DWORD id);
  // GraphicSetProperty(graphic, id, VT_VARIANT, value) (reversal of NFE_GRF_PROP_CHANGE).
  void (*set_property)(GraphicStruct* graphic, DWORD id, const VARIANT* value);
  // Transforms the graphic by the 4x4 matrix in the drawing's active viewport and marks its
  // regeneration and extents dirty (reversal of NFE_GRF_TFM_CSFIX).
  void (*transform)(void* drawing, GraphicStruct* graphic, const double* matrix16);
  // GraphicSetMatrix(graphic, matrix) (reversal of NFE_GRF_TFM_CS).
  void (*set_matrix)(GraphicStruct* graphic, const double* matrix16);
  // Sets the reference point to (x, y, z) when `xyz` is non-null, else clears it (reversal of
  // NFE_GRF_RPT_CHANGE).
  void (*set_reference_point)(GraphicStruct* graphic, const double* xyz);
};

// Installs the graphic module's hooks (null restores the empty table). The table must outlive
// its use; the graphic module passes a static one.
void SetGraphicHooks(const GraphicHooks* hooks);
const GraphicHooks& Hooks();

// The process-wide change-notification switch that tables consult (DBAPISetGlobalNotify).
int GlobalNotifyFlag();

}  // namespace drawbase::notify
