/* Redraw: painting a drawing's graphics into a viewport's device.
 *
 * A pass (DrawingRedraw, or CDrawingRedraw for a host that drives it itself) walks the graphics
 * of the drawing's current root and draws each into the viewport's device, or hands the same
 * device polylines to a vectorizer sink. Everything a graphic draws goes through one point
 * buffer of device points grouped into polylines, written to the device in batches (one
 * poly-polyline per pen change or per 5,000 points).
 *
 * Drawing routines draw lines with ViewportMoveTo and ViewportLineTo, which clip each segment
 * against the viewport's window (its extents, in the coordinates of the vertices) and cut it
 * into the dashes, gaps, dots and shapes of the graphic's line style, carrying the pattern's
 * phase from one segment to the next.
 *
 * World to device: a point (x, y) of the viewport's coordinates lands on the device point
 * ((x - originX) * scaleX, (y - originY) * scaleY), rounded to the nearest integer with halves
 * going to the even neighbour. Device coordinates are kept within +-2^30: a segment that leaves
 * that range is cut at its edge in doubles before it is rounded (never a point moved, which
 * would bend the line), and a point that is not a number breaks the polyline it was added to.
 *
 * Spatial sectors: every root container keeps a coarse index, an 8 x 8 grid over its extents;
 * each direct child keeps in its extents state word a 16-bit mask of the columns (low byte) and
 * rows (high byte) its extents cover. A pass compares those masks with the mask of the visible
 * area and skips the children that do not meet it.
 *
 * Threads: a pass runs on the thread that owns the drawing and uses its viewport and device
 * alone; passes over drawings of different applications may run on different threads at once.
 */
#ifndef DRAWBASE_REDRAW_H
#define DRAWBASE_REDRAW_H

#include <drawbase/device.h>
#include <drawbase/extents.h>
#include <drawbase/linestyle.h>
#include <drawbase/types.h>

/* ---- vectorizer sinks, highlight styles, filters ----------------------------------------- */

/* Capability bit of a vectorizer: it takes polylines. */
#define DB_VECTORIZE_POLYLINES 0x4u

/* A vectorizer receives the device polylines of a pass instead of the device: `points` holds
 * the device points of `polylines` polylines whose point counts are in `counts`, and `points3d`
 * the coordinates (x, y, z as floats) each device point came from. A zero result is ignored. */
typedef struct tagDBVECTORIZER {
  uint32_t capabilities; /* DB_VECTORIZE_* */
  void* data;            /* the sink's own */
  int (*polylines)(void* data, const POINT* points, const float* points3d, const uint32_t* counts,
                   int32_t polylines);
} tagDBVECTORIZER;

/* A highlight style applied to every graphic of a pass: the fields whose bit is in `flags`
 * replace those of each graphic's pen. */
#define DB_HILIGHT_COLOUR 0x1u
#define DB_HILIGHT_WIDTH 0x2u
#define DB_HILIGHT_PEN_STYLE 0x4u
typedef struct SHilightStyle {
  uint32_t flags;
  int32_t colour;   /* 0x00BBGGRR */
  int32_t width;    /* device units */
  int32_t penStyle; /* DB_PS_* */
} SHilightStyle;

/* A pass's filter: 0 skips the graphic with its subtree, 1 draws it and its whole subtree
 * without asking again, 2 draws it and asks again for each child. */
typedef int (*DbRedrawFilter)(GraphicStruct* graphic, void* data);

/* Bits of DrawingRedraw's `passes`. */
#define DB_REDRAW_LAYER_PASSES 0x1 /* the layer-ordered passes over the unselected graphics */

/* ---- spatial sectors ---------------------------------------------------------------------- */

/* The sector index of a root container (76 bytes): the grid's column and row bounds, x[0] and
 * y[0] the lower limits and x[8], y[8] the upper limits (each widened by one single-precision
 * step), and the state. */
#define DB_SECTORS_RESET_NEEDED 1 /* to be laid over the root's extents by the next pass */
#define DB_SECTORS_READY 4
typedef struct DbSectorIndex {
  float x[9];
  float y[9];
  uint16_t state; /* DB_SECTORS_* */
} DbSectorIndex;

/* The mask value that means "to be recomputed". */
#define DB_SECTOR_MASK_DIRTY 0x5555u

#ifdef __cplusplus
static_assert(sizeof(DbSectorIndex) == 76 && offsetof(DbSectorIndex, state) == 72, "sector index layout");
#endif

DRAWBASE_BEGIN_C

/* The sector index of a root container (a type 1 graphic made a root); null otherwise. */
DRAWBASE_API DbSectorIndex* GraphicGetSectorIndex(GraphicStruct* root);
/* Lays the grid over `extents`: 1, or 0 (the index unchanged) for a null argument or extents
 * that are not valid or not finite. The state is not changed. */
DRAWBASE_API int SectorsReset(DbSectorIndex* index, const ExtentsStruct* extents);
/* Marks the sector mask of every normal child of the root as to be recomputed; nothing for a
 * graphic without an index. */
DRAWBASE_API void GraphicRootSetSectorsDirty(GraphicStruct* root);
/* 1 when the graphic's sector mask meets `viewMask` in a column and in a row, else 0. The mask
 * is recomputed first when the graphic's extents or its mask are marked dirty. */
DRAWBASE_API int ListRecordInExtents(GraphicStruct* graphic, uint16_t viewMask);
/* The view mask of a box: the columns and rows it covers, with an empty byte when it lies
 * wholly beside the grid. 0 for a null argument or a box that is not valid. */
DRAWBASE_API uint16_t SectorsCheck(const DbSectorIndex* index, const ExtentsStruct* extents);

DRAWBASE_END_C

#ifdef __cplusplus

/* Members of an exported class that stay inside the library. */
#if defined(__GNUC__)
#define DRAWBASE_INTERNAL __attribute__((visibility("hidden")))
#else
#define DRAWBASE_INTERNAL
#endif

/* ---- the pass context --------------------------------------------------------------------- */

/* One redraw pass (built on the stack by its caller). The constructor attaches the viewport's
 * device; the destructor writes out what is still buffered and detaches it. */
class DRAWBASE_API CDrawingRedraw {
 public:
  /* Room of the point buffer: points, and polylines (each of at least two points). */
  static constexpr int32_t kPointRoom = 5006;
  static constexpr int32_t kPolylineRoom = 2503;

  /* Process-wide settings, read once from the profile section "Draw" of the first application
   * whose pass is constructed while m_bUsePolyPolyline is negative: "UsePolyPolyline" (default
   * 1: one poly-polyline call per batch, 0: one polyline call per polyline) and
   * "UseLineToWhileDragging" (default 0: 1 draws dragged graphics with MoveTo/LineTo). */
  static signed char m_bUsePolyPolyline;
  static unsigned char m_bUseLineToWhileDragging;

  CDrawingRedraw(DrawingStruct* drawing, ViewportStruct* viewport, RECT* rect, ExtentsStruct* extents,
                 SHilightStyle* hilight, tagDBVECTORIZER* vectorizer);
  ~CDrawingRedraw();
  CDrawingRedraw(const CDrawingRedraw&) = delete;
  CDrawingRedraw& operator=(const CDrawingRedraw&) = delete;

  void SetFilter(DbRedrawFilter filter, void* data);
  AppStruct* GetApp() const;
  bool IsVectorize() const;
  tagDBVECTORIZER* GetVectorizer() const;

  /* Draws one graphic and its subtree under `matrix` (null: none) into `viewport` (null: the
   * pass's). Returns 1 when drawn, 0 when skipped or for bad input. */
  int GraphicDrawEx2(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport, int drawMode);

  /* ---- point buffer ---------------------------------------------------------------------- */
  void InitPolyPolyline();
  /* Makes `viewport` current and empties the buffer; `keep` 0 switches clipping off for what
   * follows (points are added unchanged), non-zero keeps it on. */
  void NewPolyPolyline(ViewportStruct* viewport, int keep);
  /* A new polyline at the point (a null vertex opens an empty polyline). */
  void StartNewPolyline(VertexStruct* vertex);
  void StartNewPolyline(double x, double y, double z);
  /* Appends a point to the current polyline; a point equal on the device to the last one is
   * dropped. The integer form takes device coordinates. */
  void PolylineAddPoint(VertexStruct* vertex);
  void PolylineAddPoint(double x, double y, double z);
  void PolylineAddPoint(int x, int y);
  /* A single point, drawn as a point marker. */
  void AddPoint(double x, double y, double z);
  void AddPoint(int x, int y);
  /* For a styled run, advances the pattern to the vertex and moves the pen there; with
   * `startNew` a polyline starts there. */
  void SkipToVertex(VertexStruct* vertex, int startNew);
  void CompleteLastPolyline();
  /* Flushes: PurgeAll empties the buffer, PurgeExceptLastPoint keeps an open polyline's last
   * point to continue from. PushPolyPolyline(resetAll, force) is both: while output is deferred
   * a call that is not forced with fewer than 5,000 points buffered does nothing and answers
   * false; otherwise true. */
  bool PurgeAll();
  bool PurgeExceptLastPoint();
  bool PushPolyPolyline(int resetAll, bool force);

  /* ---- clipped and styled lines ---------------------------------------------------------- */
  void ViewportMoveTo(ViewportStruct* viewport, VertexStruct* vertex, uint32_t flags);
  void ViewportLineTo(ViewportStruct* viewport, VertexStruct* vertex, uint32_t flags);
  void LineToUnlimited(ViewportStruct* viewport, double x, double y, unsigned char outcode);
  void LineToStyledClipped(ViewportStruct* viewport, double dx, double dy, double t0, double t1, double dz);
  void SkipToStyled(ViewportStruct* viewport, VertexStruct* vertex, int align);
  /* Draws a pattern item's shape at `at`, turned towards `direction`. */
  void ShapeDraw(ViewportStruct* viewport, ShapeStruct* shape, VertexStruct* at, VertexStruct* direction);
  /* A device distance `d` (in inches of the pass's resolution) as a distance in the viewport's
   * coordinates: d * resolution / |scale| (0 for a scale of magnitude at most 1e-7); code 0 or 1
   * multiplies by the scale of the current graphic's matrix instead of dividing by the
   * viewport's scale. */
  double ViewportGetScaleSystemDistance(ViewportStruct* viewport, double d, int code);
  /* Loads a line style into the viewport's line run (the pattern set-up of a graphic): the
   * style's items scaled by `scale`, its alignment unless `alignOverride` is 0 (clear) or 1
   * (set). Returns the number of items loaded (0: the line is drawn solid). */
  int SetupLinePattern(ViewportStruct* viewport, const LineStyleStruct* style, double scale, int alignOverride);

  /* ---- what the pass holds (for hosts and tests) ----------------------------------------- */
  int32_t GetPointCount() const { return points_used_; }
  int32_t GetPolylineCount() const { return polylines_used_; }
  const POINT* GetPoints() const { return points_; }
  const uint32_t* GetCounts() const { return counts_; }
  uint32_t GetFlushCount() const { return flush_count_; }
  double GetResolution() const { return resolution_; }
  bool IsClean() const { return clean_; }

 private:
  // Device point of a viewport point (doubles, not rounded).
  DRAWBASE_INTERNAL void ToDevice(double x, double y, double* dx, double* dy) const;
  // Appends a device point (doubles) to the current polyline, cutting at the guard range.
  DRAWBASE_INTERNAL void AddDevicePoint(double dx, double dy, const double* p3);
  // Opens a polyline at a device point inside the guard range (finishing an open one).
  DRAWBASE_INTERNAL void OpenAt(POINT p, const double* p3);
  DRAWBASE_INTERNAL void Append(POINT p, const double* p3);
  // Starts a polyline at a device point; one beyond the guard range waits for the next point.
  DRAWBASE_INTERNAL void StartAt(double dx, double dy, const double* p3);
  // StartNewPolyline of a point, or of none (null coordinates).
  DRAWBASE_INTERNAL void StartNewPolylineAt(const double* x, const double* y, const double* z);
  DRAWBASE_INTERNAL void Marker(POINT p);
  // Per graphic: the pen (flushing what was drawn with another), the overlay, LineTo output,
  // the line run and whether it is clipped.
  DRAWBASE_INTERNAL void SetupGraphic(GraphicStruct* g, ViewportStruct* vp, int drawMode);
  // The drawing routines of the kinds whose geometry the vertices carry, under `m` (null: none).
  DRAWBASE_INTERNAL void DrawVertices(GraphicStruct* g, const MatrixStruct* m, ViewportStruct* vp);
  DRAWBASE_INTERNAL void DrawArc(GraphicStruct* g, const MatrixStruct* m, ViewportStruct* vp);

 public:
  /* Whether output waits for full batches across graphics (on for a pass over a drawing
   * without a vectorizer); a single graphic drawn alone writes as it goes. */
  DRAWBASE_INTERNAL void SetDeferred(bool on);

 private:
  DRAWBASE_INTERNAL void FlushIfFull(int32_t limit);
  DRAWBASE_INTERNAL void WritePolylines(int32_t polylines);
  // Moves the pattern on by a distance along the line (back for a negative one).
  DRAWBASE_INTERNAL void PhaseAdvance(ViewportStruct* viewport, double distance);
  // Lays the pattern over a segment so that it begins and ends with the same part of a dash.
  DRAWBASE_INTERNAL void AlignPattern(ViewportStruct* viewport, double length);

  DrawingStruct* drawing_;
  AppStruct* app_;
  ViewportStruct* viewport_;
  ViewportStruct* start_viewport_;
  DbPen overlay_pen_;
  bool overlay_on_ = false;

  POINT points_[kPointRoom];
  uint32_t counts_[kPolylineRoom];
  float* points3d_ = nullptr;  // three floats per point, with a vectorizer only
  int32_t points_used_ = 0;
  int32_t polylines_used_ = 0;
  int32_t completed_ = 0;  // polylines before this index are complete
  bool pending_duplicate_ = false;
  bool clean_ = true;
  bool point_markers_ = true;
  bool monochrome_ = false;
  bool metafile_ = false;
  bool lineto_mode_ = false;
  bool defer_ = false;
  uint32_t flush_count_ = 0;

  // The last point given to the current polyline, in device doubles, and whether it is the
  // last buffered point (false when it lay beyond the guard range).
  double last_x_ = 0, last_y_ = 0;
  double last3_[3] = {0, 0, 0};
  bool has_last_ = false;
  bool last_in_buffer_ = false;

  double resolution_ = 96;
  double standard_width_ = 0;
  double matrix_scale_ = 1;  // scale of the current graphic's matrix
  int32_t background_ = 0xFFFFFF;
  int32_t dimmed_background_ = 0;
  bool check_background_ = false;
  bool fill_mode_ = false;

  tagDBVECTORIZER* vectorizer_;
  DbRedrawFilter filter_ = nullptr;
  void* filter_data_ = nullptr;
  int ask_filter_ = 1;
  SHilightStyle* hilight_;
  ExtentsStruct* extents_;
  ExtentsStruct* saved_extents_ = nullptr;
  bool attached_ = false;
  bool had_clip_ = false;
  RECT saved_clip_{};
  VertexStruct* scratch_ = nullptr;
  int32_t invisible_style_ = 0;

  // The pen of the last graphic set up, resolved from its pen record and layer: graphics in a
  // row mostly share both, so the tables are read once per change.
  DRAWBASE_INTERNAL void ResolvePen(GraphicStruct* graphic);
  DRAWBASE_INTERNAL int32_t ColourToRgb(int32_t colour) const;
  DB_UINT_PTR pen_key_ = ~DB_UINT_PTR(0);
  int32_t layer_key_ = 0;
  DbPen resolved_pen_{0, DB_PS_SOLID, 0};
  const LineStyleStruct* resolved_style_ = nullptr;
  double resolved_scale_ = 1;
};

#endif /* __cplusplus */

DRAWBASE_BEGIN_C

/* ---- passes ------------------------------------------------------------------------------- */

/* Redraws the drawing's current root into the viewport: the layer-ordered passes over the
 * unselected graphics (`passes` bit 0), then the selected graphics (highlighted unless `passes`
 * is exactly 1). `filter` (may be null) is asked for each graphic; `noMeter` keeps the progress
 * meter of a large drawing (over 500 graphics) from being shown. `rect` (may be null) limits
 * the device area drawn. Returns the number of the root's children drawn; 0 when nothing was
 * drawn (a null drawing or viewport, no root, extents that are not valid). */
DRAWBASE_API int32_t DrawingRedraw(DrawingStruct* drawing, ViewportStruct* viewport, RECT* rect, int passes,
                                   DbRedrawFilter filter, void* data, int noMeter);
/* One graphic (and its subtree) drawn by a pass of its own: GraphicDrawEx2 writes its output
 * as it goes, GraphicDrawDelayed collects it and writes it when done (as few calls as the
 * buffer allows), GraphicDrawEx3 applies a highlight style, GraphicDrawVectorize hands the
 * polylines to a vectorizer instead of the device. 1 when drawn, 0 otherwise. */
DRAWBASE_API int GraphicDrawEx2(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport,
                                int drawMode);
DRAWBASE_API int GraphicDrawEx3(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport,
                                int drawMode, SHilightStyle* hilight);
DRAWBASE_API int GraphicDrawDelayed(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport,
                                    int drawMode);
DRAWBASE_API int GraphicDrawVectorize(GraphicStruct* graphic, MatrixStruct* matrix, ViewportStruct* viewport,
                                      tagDBVECTORIZER* vectorizer);

DRAWBASE_END_C

#endif /* DRAWBASE_REDRAW_H */
