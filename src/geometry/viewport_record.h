// The viewport record and the helpers the viewport files share.
#pragma once

#include <drawbase/linestyle.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include "geometry/camera_record.h"
#include "geometry/matrix_math.h"

#include <cstdint>

// Clipped and styled line output state, per viewport, kept for the redraw: the pen position,
// the outcode of the last point, the clip margin and the loaded line-style pattern with its
// phase. The redraw resets it with every move.
struct ViewportLineRun {
  double pen[3];
  uint16_t last_vertex_flags;
  uint8_t outcode;
  double clip_margin;
  int32_t styled;
  int32_t aligned;
  uint16_t item_count;
  double pattern_length;
  double items[32];
  double phase;
  uint16_t item_index;
  ShapeStruct shapes[DB_LS_MAX_ITEMS];  // one per item, sizes and offsets scaled
  double shape_extent;
};

struct ViewportStruct {
  // View mapping.
  ExtentsStruct* extents;  // owned; corners in the extents header's order
  RECT rect;
  DbDevice* dc;            // a reference held while set
  int32_t caller_owned;    // the caller supplied dc: it is never obtained or released here
  DbWindow* window;        // a reference held while set
  uint16_t view_flags;
  int32_t map_mode;
  DrawingStruct* drawing;
  int32_t attach_count;
  double origin_x, origin_y;
  double scale_x, scale_y;
  MatrixStruct* matrix;    // owned; world to view, null for a plan view
  // Perspective data.
  double far_distance;
  double near_limit;
  double view_width, view_height;
  double middle_distance;
  double projection_scale;  // 0: out of date
  // Owned state.
  CameraStruct* camera;
  DB_UINT_PTR* entries;     // owned array of pointer-sized entries
  uint32_t entry_count;
  uint32_t space_flags;     // DB_VPT_*
  double floating_aspect;   // height / width of a floating viewport's record, 0 when unknown
  DbWrapper* wrapper;
  // Device state while attached.
  int32_t technology;       // DB_CAPS_TECHNOLOGY of dc, -1 without one
  DbPen saved_pen;
  int32_t saved_rop2;
  int32_t saved_text_color;
  int32_t saved_map_mode;
  bool obtained_dc;         // dc came from the window at attachment
  HTABLE line_styles;       // cached at attachment
  uint32_t continuous_id;
  // State kept for the redraw.
  int32_t color;
  int32_t background_color;
  int32_t print_preview;
  int32_t check_bg_mode;
  int32_t log_pixels_x;
  int32_t pen_color, pen_style;
  double pen_width;
  uint8_t draw_state;
  uint8_t draw_everything;
  uint8_t ignore_layer_order;
  uint8_t inside;
  double greeking_size;
  ViewportLineRun line_run;
};

namespace drawbase::geometry {

// v / s, or v * 1e10 for a zero scale: no conversion ever divides by zero.
inline double DivScale(double v, double s) { return s == 0 ? v * 1e10 : v / s; }

inline bool Finite(double a) { return std::isfinite(a); }
inline bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline Vec3 PointOf(const VertexStruct* v) { return {v->x, v->y, v->z}; }
inline void Store(VertexStruct* v, Vec3 p) { v->x = p.x, v->y = p.y, v->z = p.z; }

// The extents corners (x1, y1, z1, x2, y2, z2) of a box in the header's order.
inline void Corners(const double* box, double c[6]) {
  c[0] = box[0], c[1] = box[2], c[2] = box[4], c[3] = box[1], c[4] = box[3], c[5] = box[5];
}

bool IsModelSpaceView(const ViewportStruct* vp);
// A perspective view: the camera has the perspective flag (read here directly, since every
// conversion asks).
inline bool IsPerspectiveView(const ViewportStruct* vp) {
  return vp->camera && (vp->camera->flags & DB_CAMERA_PERSPECTIVE);
}
void SetPerspectiveDirty(ViewportStruct* vp);
// Fits the box (already checked finite) with `flags`; see ViewportSetExtentsEx.
bool Fit(ViewportStruct* vp, double x1, double y1, double z1, double x2, double y2, double z2, uint16_t flags);
// Releases the device context the viewport obtained itself, whatever the attach count.
void DetachCompletely(ViewportStruct* vp);

}  // namespace drawbase::geometry
