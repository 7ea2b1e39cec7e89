/* Viewports: one view of a drawing in a window.
 *
 * A viewport maps the visible part of the world (its view extents) onto a device rectangle.
 * Coordinate systems:
 *   world   drawing coordinates;
 *   view    world coordinates after the view matrix (world to view); for a plan view (no
 *           matrix) equal to world;
 *   device  view coordinates mapped by origin and scale:
 *           device x = (view x - originX) * scaleX, device y = (view y - originY) * scaleY
 *           (scaleY is negative for a y axis pointing up on a device whose y grows downward);
 *   work plane  the drawing's work plane (DrawingGetWorkPlaneMatrix: local to world);
 *   user    a coordinate system given by the caller (local to view).
 * A perspective viewport (its camera has the perspective flag) projects view points with
 * ViewportNormalizeVertexProjection onto the plane at the projection scale's distance.
 *
 * Extents corners: the extents record (extents.h) holds x min, x max, y min, y max, z min,
 * z max; the functions here take corners as (x1, y1, z1) and (x2, y2, z2).
 *
 * A viewport owns its extents record, its view matrix, its camera, its entry array and the
 * references it holds on its device and window; ViewportDispose releases all of them.
 *
 * Bad input: a null viewport gives 0 (or null); no scale of zero is ever divided by (a device
 * distance or coordinate under a zero scale is multiplied by 1e10 instead); values that are
 * not finite are refused and never stored.
 */
#ifndef DRAWBASE_VIEWPORT_H
#define DRAWBASE_VIEWPORT_H

#include <drawbase/camera.h>
#include <drawbase/device.h>
#include <drawbase/extents.h>
#include <drawbase/types.h>

/* View flags (ViewportGetViewFlags). The low byte is set by fitting. */
#define DB_VIEW_KEEP_CENTER 0x0001u /* fitting keeps the center (else the lower-left corner) */
#define DB_VIEW_ISOTROPIC 0x0002u   /* equal scales on x and y */
#define DB_VIEW_WIDEN 0x0004u       /* fitting argument only: widen the box by 1% */
#define DB_VIEW_RECORD 0x0100u      /* fitting records the box in the drawing's view variables */
#define DB_VIEW_COPIED_FLAG 0x1000u /* taken over by copies */
#define DB_VIEW_FLAGS_NEW 0x0E03u

/* Space flags (ViewportGetSpaceFlags). */
#define DB_VPT_ACTIVE 0x1u       /* the drawing's active viewport */
#define DB_VPT_PAPER_SPACE 0x2u  /* shows paper space */
#define DB_VPT_MODEL_SPACE 0x4u  /* shows model space */
#define DB_VPT_FLOATING 0x8u     /* a floating viewport (a viewport graphic's view) */

/* Results of the perspective-data functions. */
#define DB_PERSPECTIVE_BEHIND 0 /* the whole scene lies at or behind the eye */
#define DB_PERSPECTIVE_EMPTY 2  /* no scene (invalid extents, not model space) */
#define DB_PERSPECTIVE_DONE 4

/* Identifiers of the drawing variables fitting writes with DB_VIEW_RECORD (vertex values:
 * the fitted box's lower and upper corners) in model space and in paper space. */
#define DB_VAR_VIEWMIN 20700
#define DB_VAR_VIEWMAX 20701
#define DB_VAR_PVIEWMIN 20702
#define DB_VAR_PVIEWMAX 20703

/* A named view of the drawing's views table (slot DB_DWG_TABLE_VIEWS, drawing.h): the view's extents,
 * flags and space, and a copy of its camera's state. The entry's data block is this record,
 * followed by the camera's render style name (UTF-16, terminated) when it has one. */
typedef struct DbNamedView {
  uint32_t size;          /* bytes of the whole block */
  uint16_t viewFlags;
  uint16_t spaceFlags;    /* DB_VPT_* */
  double box[6];          /* x min, x max, y min, y max, z min, z max */
  int32_t hasCamera;
  uint16_t cameraFlags;
  uint16_t cameraFlagsEx;
  double eye[3];
  double target[3];
  double up[3];
  double stepCoefficient;
  double angle;
  DbCameraRenderSettings render;
  uint32_t renderStyleOffset; /* byte offset of the render style name, 0 when none */
} DbNamedView;

DRAWBASE_BEGIN_C

/* ---- lifetime ------------------------------------------------------------------------------ */

/* A new viewport: empty extents, rectangle 0, no device, view flags 0x0E03, map mode
 * DB_MM_TEXT, scales and origin 0, no view matrix, no camera, perspective data out of date.
 * When both arguments are non-zero and the host automation module is loaded, its "VptHook" is
 * called with the new viewport and them (its result is ignored). Null (result code 1) when
 * memory is exhausted. */
DRAWBASE_API ViewportStruct* ViewportNewEx(DB_UINT_PTR hookArg1, DB_UINT_PTR hookArg2);
/* Detaches a device context the viewport obtained itself, releases everything the viewport
 * owns (extents, view matrix, camera, entry array, device and window references, wrapper),
 * frees the record and clears *vp. Null or a cleared handle is a no-op. */
DRAWBASE_API void ViewportDispose(ViewportStruct** vp);
/* A new viewport equal to vp (rectangle, extents, mapping, device or window, space flags, view
 * matrix and camera copies, entry array, perspective data, view flag 0x1000); null for a null
 * vp or when memory is exhausted. */
DRAWBASE_API ViewportStruct* ViewportCopy(const ViewportStruct* vp);
/* `to` made equal to `from` the same way; its previous view matrix and camera are disposed.
 * 1; 0 with `to` unchanged for a null argument or when memory is exhausted. Copying a
 * viewport onto itself does nothing and returns 1. */
DRAWBASE_API int ViewportCopyFrom(const ViewportStruct* from, ViewportStruct* to);
/* Copies the six perspective-data doubles. */
DRAWBASE_API int ViewportCopyPerspectiveDataFrom(const ViewportStruct* from, ViewportStruct* to);

/* ---- device context ---------------------------------------------------------------------- */

/* When the viewport is attached to a device context it obtained itself, detaches it
 * completely (later detaches do nothing); then stores the window, the device context, the
 * mapping mode and whether the caller owns the context, and the device's technology
 * (DB_CAPS_TECHNOLOGY, -1 without a context). The viewport keeps a reference of the window
 * and the device. 1, or 0 for a null viewport. */
DRAWBASE_API int ViewportSetGDIStuff(ViewportStruct* vp, HWND window, HDC dc, int mapMode, int callerOwnsDC);
/* Nested attachment. The first attachment obtains the window's device context (unless the
 * context is the caller's), sets the mapping mode, selects a black pen (keeping the previous
 * one), the text colour, raster operation DB_R2_COPYPEN, and caches the drawing's line-style
 * table and the identifier of "CONTINUOUS". Answers the new count; 0 (nothing attached) when
 * there is no device context to attach. ViewportDetachDC undoes it when the count returns to
 * 0 (restoring the pen, flushing, releasing a context the viewport obtained) and answers the
 * new count; detaching an unattached viewport does nothing. */
DRAWBASE_API int ViewportAttachDC(ViewportStruct* vp);
DRAWBASE_API int ViewportDetachDC(ViewportStruct* vp);
DRAWBASE_API int ViewportGetAttachCount(const ViewportStruct* vp);
DRAWBASE_API HDC ViewportGetDC(const ViewportStruct* vp);
DRAWBASE_API HWND ViewportGetWindow(const ViewportStruct* vp);
/* The device technology stored by ViewportSetGDIStuff (-1 without a context). */
DRAWBASE_API int32_t ViewportGetTechnology(const ViewportStruct* vp);
/* Device <-> logical conversion of points through the device context (attached for the
 * call); 0 without a device context. */
DRAWBASE_API int ViewportDPtoLP(ViewportStruct* vp, POINT* points, int count);
DRAWBASE_API int ViewportLPtoDP(ViewportStruct* vp, POINT* points, int count);

/* ---- mapping state ------------------------------------------------------------------------ */

/* The view matrix (world to view; null for a plan view). The setter takes over m and disposes
 * the previous matrix unless it is the same handle. */
DRAWBASE_API MatrixStruct* ViewportGetMatrix(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetMatrix(ViewportStruct* vp, MatrixStruct* m);
/* The camera. The setter takes over cam and disposes the previous camera unless it is the
 * same handle; it does not change the view matrix (ViewportUpdateCameraMatrix does). */
DRAWBASE_API CameraStruct* ViewportGetCamera(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetCamera(ViewportStruct* vp, CameraStruct* cam);
/* The view matrix becomes a copy of the camera's matrix (disposed and cleared without a
 * camera). 1, or 0 for a null viewport or when memory is exhausted. */
DRAWBASE_API int ViewportUpdateCameraMatrix(ViewportStruct* vp);
DRAWBASE_API int ViewportGetRect(const ViewportStruct* vp, RECT* out);
/* Takes a new device rectangle (a zero width or height is widened to one unit) and adapts the
 * extents and origin to it at the same scales: a model-space viewport keeps the extents'
 * centre, any other keeps their lower-left corner; the rectangle's top-left corner then shows
 * (x1, y2). A floating viewport ignores the call (0). With a scale of 0, or without valid
 * extents, only the rectangle changes. */
DRAWBASE_API int ViewportSetRect(ViewportStruct* vp, const RECT* rect);
DRAWBASE_API ExtentsStruct* ViewportGetExtents(const ViewportStruct* vp);
/* Fits the box (x1, y1, z1)-(x2, y2, z2) (corners ordered first) into the device rectangle
 * with the view flags `flags` (DB_VIEW_*): scales, origin and the extents record follow. 1
 * when fitted; 0 and nothing changes without a rectangle, for a box that is too large or too
 * small for it, for values that are not finite, or when no scale can be formed. */
DRAWBASE_API int ViewportSetExtentsEx(ViewportStruct* vp, double x1, double y1, double z1, double x2, double y2,
                                      double z2, uint16_t flags);
/* ViewportSetExtentsEx with the box of `extents` and the viewport's own view flags. */
DRAWBASE_API int ViewportSetExtents(ViewportStruct* vp, const ExtentsStruct* extents);
/* Sets the mapping directly; 0 and nothing changes for values that are not finite. */
DRAWBASE_API int ViewportResetCoeffs(ViewportStruct* vp, double originX, double scaleX, double originY,
                                     double scaleY);
/* Reads the mapping; null outputs are skipped. */
DRAWBASE_API int ViewportGetCoeffs(const ViewportStruct* vp, double* originX, double* scaleX, double* originY,
                                   double* scaleY);
DRAWBASE_API uint16_t ViewportGetViewFlags(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetViewFlags(ViewportStruct* vp, uint16_t flags);
/* The drawing shown (used for the work plane and the view variables). */
DRAWBASE_API DrawingStruct* ViewportGetDrawing(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetDrawing(ViewportStruct* vp, DrawingStruct* drawing);
/* Space flags (DB_VPT_*). ViewportSetSpaceMode(vp, 1) puts the viewport in model space (model
 * flag set, paper flag clear), 0 in paper space; ViewportGetSpaceMode answers 1 for model
 * space, 0 otherwise. ViewportSetFloating marks a floating viewport whose viewport record has
 * the given size (its aspect ratio, height / width, is kept when both exceed 1e-7). */
DRAWBASE_API uint32_t ViewportGetSpaceFlags(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetSpaceFlags(ViewportStruct* vp, uint32_t flags);
DRAWBASE_API int ViewportGetSpaceMode(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetSpaceMode(ViewportStruct* vp, int mode);
DRAWBASE_API int ViewportSetFloating(ViewportStruct* vp, int floating, double width, double height);
/* The viewport's array of pointer-sized entries (copied with the viewport). The setter copies
 * `count` entries (0 clears); 0 and the array unchanged when memory is exhausted. */
DRAWBASE_API int ViewportSetEntries(ViewportStruct* vp, const DB_UINT_PTR* entries, uint32_t count);
DRAWBASE_API const DB_UINT_PTR* ViewportGetEntries(const ViewportStruct* vp, uint32_t* count);

/* ---- zoom ----------------------------------------------------------------------------- */

/* Zoom by 1.5 in or out: the device point (x, y) comes to the center of the rectangle. 0 and
 * nothing changes when a scale is 0. */
DRAWBASE_API int ViewportZoomIn(ViewportStruct* vp, int32_t x, int32_t y);
DRAWBASE_API int ViewportZoomOut(ViewportStruct* vp, int32_t x, int32_t y);

/* ---- conversions ------------------------------------------------------------------------ */

/* View to device; with useWorkPlane (and a drawing) `in` is a work-plane point first taken to
 * view coordinates. out.z = 0. 1, or 0 when a result is not finite or the work-plane step
 * failed. */
DRAWBASE_API int ViewportEVtoWV(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out,
                                int useWorkPlane);
/* Device to view (z = the projection scale in a perspective view); with useWorkPlane (and a
 * drawing) the point is projected onto the work plane and given in work-plane coordinates. */
DRAWBASE_API int ViewportWVtoEV(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out,
                                int useWorkPlane);
/* The device rectangle of an extents box: left and top rounded to the nearest unit, right and
 * bottom one unit further (exclusive); values outside `clip` (or, without one, outside
 * -32000..32000) are clamped to the edge. 1 when nothing was clamped, else 0. */
DRAWBASE_API int ViewportExtentsToLP(const ViewportStruct* vp, const ExtentsStruct* extents, RECT* out,
                                     const RECT* clip, int useWorkPlane);
/* World distance to device distance: |d * scaleX| for axis 'X' or 'x', else |d * scaleY|. */
DRAWBASE_API double ViewportDistanceEtoW(const ViewportStruct* vp, double d, char axis);
/* Device distance to world distance: |d / scale|, or |d * 1e10| when the scale is 0. */
DRAWBASE_API double ViewportDistanceWtoE(const ViewportStruct* vp, double d, char axis);
/* World to device through the view matrix (and the perspective projection); 1 for parallel
 * views, the projection's result in perspective. */
DRAWBASE_API int CSystemWorldToViewportDC(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out);
/* Device to world: the device point on the projection plane taken back through the inverse
 * view matrix. 1 (also for a plan view without a matrix). */
DRAWBASE_API int CSystemViewportDCToWorld(const ViewportStruct* vp, const VertexStruct* in, VertexStruct* out);
/* Work-plane point to world (and through `matrix`, usually the view matrix); 0 without a
 * drawing; in a perspective viewport the projection's result. */
DRAWBASE_API int WorkPlaneToWorld(DrawingStruct* drawing, const VertexStruct* in, VertexStruct* out,
                                  const MatrixStruct* matrix, const ViewportStruct* vp);
/* A point (in the coordinates `matrix` leads to) projected onto the work plane along the
 * view direction (from the eye in a perspective viewport), given in work-plane coordinates
 * with z = 0. 0 without a drawing, when the view direction runs along the plane or the plane
 * is singular; 1 when there is no plane (out = in with z = 0). */
DRAWBASE_API int WorldToWorkPlane(DrawingStruct* drawing, const VertexStruct* in, VertexStruct* out,
                                  const MatrixStruct* matrix, const ViewportStruct* vp);
/* View <-> user coordinates (null matrices are the identity). */
DRAWBASE_API int ViewportCStoUserCS(const MatrixStruct* viewMatrix, const MatrixStruct* userMatrix,
                                    const VertexStruct* in, VertexStruct* out);
DRAWBASE_API int UserCStoViewportCS(const MatrixStruct* viewMatrix, const MatrixStruct* userMatrix,
                                    const VertexStruct* in, VertexStruct* out);
DRAWBASE_API int CSystemViewportToUser(const ViewportStruct* vp, const MatrixStruct* userMatrix,
                                       const VertexStruct* in, VertexStruct* out);
DRAWBASE_API int CSystemUserToViewport(const ViewportStruct* vp, const MatrixStruct* userMatrix,
                                       const VertexStruct* in, VertexStruct* out);

/* ---- perspective ------------------------------------------------------------------------- */

/* 1 when the viewport has a camera with the perspective flag. The setter sets the camera's
 * perspective and wire-frame perspective flags together (0 without a camera). */
DRAWBASE_API int ViewportIsPerspective(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetPerspective(ViewportStruct* vp, int on);
/* Projects a view point in place: (x*s/z, y*s/z, s) with s the projection scale. 0 for a
 * point at or behind the eye (z < 1e-6) or an out-of-date projection scale; 1 without a
 * camera (the point stays); otherwise 1 when the point lies beyond the near limit. */
DRAWBASE_API int ViewportNormalizeVertexProjection(const ViewportStruct* vp, VertexStruct* point);
/* Perspective data from a scene box in view coordinates, from one graphic's extents (under
 * `matrix`), or from the drawing's model root. DB_PERSPECTIVE_* results. */
DRAWBASE_API int ViewportUpdatePerspectiveDataEx(ViewportStruct* vp, const ExtentsStruct* extents);
DRAWBASE_API int ViewportUpdatePerspectiveData(ViewportStruct* vp, GraphicStruct* graphic,
                                               const MatrixStruct* matrix);
DRAWBASE_API int ViewportUpdatePerspectiveDataEx2(ViewportStruct* vp, DrawingStruct* drawing);
/* 1 when the projection scale is 0 (the data are out of date). */
DRAWBASE_API int ViewportPerspectiveDataGetDirty(const ViewportStruct* vp);
/* Far distance, near limit, view width, view height and middle distance become HUGE_VAL,
 * the projection scale 0. */
DRAWBASE_API int ViewportPerspectiveDataSetDirty(ViewportStruct* vp);
/* The six doubles: far distance, near limit, view width, view height, middle distance,
 * projection scale. */
DRAWBASE_API int ViewportGetPerspectiveData(const ViewportStruct* vp, double data[6]);

/* ---- re-centring -------------------------------------------------------------------------- */

/* Re-centre the camera on the view extents (model-space viewports only): a viewport without
 * a camera gets a default one, the view matrix follows the camera, and unless the extents are
 * already centred the camera moves by the extents' centre along its X and Y axes and the
 * centred box is fitted (flags 3). ViewportNormalizeEx does nothing for centred extents and
 * sets the extents record to the centred box itself. 1 when done, 0 otherwise. */
DRAWBASE_API int ViewportNormalize(ViewportStruct* vp);
DRAWBASE_API int ViewportNormalizeEx(ViewportStruct* vp);

/* ---- state kept for the redraw --------------------------------------------------------- */

/* Print-preview mode, check-background-colour mode (0 off, 1 on, 2 from the drawing), logical
 * pixels per inch (0: ask the device), background colour and the viewport's text colour. */
DRAWBASE_API int ViewportGetPrintPreviewMode(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetPrintPreviewMode(ViewportStruct* vp, int on);
DRAWBASE_API int ViewportGetEnableCheckBGColorMode(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetEnableCheckBGColorMode(ViewportStruct* vp, int mode);
DRAWBASE_API int32_t ViewportGetLOGPIXELSX(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetLOGPIXELSX(ViewportStruct* vp, int32_t dpi);
DRAWBASE_API int32_t ViewportGetBackgroundColor(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetBackgroundColor(ViewportStruct* vp, int32_t colour);
DRAWBASE_API int32_t ViewportGetColor(const ViewportStruct* vp);
DRAWBASE_API int ViewportSetColor(ViewportStruct* vp, int32_t colour);

/* ---- the drawing's work plane ------------------------------------------------------------ */

/* The drawing's work-plane matrix (local to world; null: the world xy plane). The setter
 * stores a copy (null clears it); 0 for a null drawing or when memory is exhausted. */
DRAWBASE_API const MatrixStruct* DrawingGetWorkPlaneMatrix(DrawingStruct* drawing);
DRAWBASE_API int DrawingSetWorkPlaneMatrix(DrawingStruct* drawing, const MatrixStruct* matrix);

DRAWBASE_END_C

#endif /* DRAWBASE_VIEWPORT_H */
