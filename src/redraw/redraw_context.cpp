// The pass context: what a pass reads once at construction (device class, resolution, widths,
// background and overlay pen, the process-wide settings) and what it puts back at the end.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/foundation.h>
#include <drawbase/linestyle.h>
#include <drawbase/redraw.h>
#include <drawbase/table.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include "app/app_internal.h"
#include "geometry/viewport_record.h"
#include "platform/device.h"
#include "platform/memory.h"

#include <cmath>
#include <mutex>
#include <new>

signed char CDrawingRedraw::m_bUsePolyPolyline = -1;
unsigned char CDrawingRedraw::m_bUseLineToWhileDragging = 0;

namespace drawbase::redraw {
namespace {

constexpr uint32_t kVarFillMode = 20493;
constexpr uint32_t kVarGreekingSize = 20579;
constexpr uint32_t kVarStandardWidth = 20727;
constexpr uint32_t kVarBackgroundCheck = 20843;

std::once_flag g_settings_read;

// The drawing's defaults variable, or `def` when the drawing or the variable is missing.
double NumericVar(DrawingStruct* drawing, uint32_t id, double def) {
  double v = def;
  if (drawing && TableGetNumericVar(DrawingGetTableEx(drawing, 0), id, &v) && std::isfinite(v)) return v;
  return def;
}

int32_t IntVar(DrawingStruct* drawing, uint32_t id, int32_t def) {
  LONG v = def;
  if (drawing && TableGetIntVar(DrawingGetTableEx(drawing, 0), id, &v)) return v;
  return def;
}

// The process-wide settings, read once, by the first pass constructed while the polyline
// setting is still unset (a host may set both before).
void ReadSettings(AppStruct* app) {
  std::call_once(g_settings_read, [app] {
    if (CDrawingRedraw::m_bUsePolyPolyline >= 0) return;
    CDrawingRedraw::m_bUsePolyPolyline = app ? (drawbase::app::ProfileInt(app, "Draw", "UsePolyPolyline", 1) ? 1 : 0) : 1;
    if (app) CDrawingRedraw::m_bUseLineToWhileDragging =
        drawbase::app::ProfileInt(app, "Draw", "UseLineToWhileDragging", 0) ? 1 : 0;
  });
}

}  // namespace
}  // namespace drawbase::redraw

using namespace drawbase::redraw;

CDrawingRedraw::CDrawingRedraw(DrawingStruct* drawing, ViewportStruct* viewport, RECT* rect, ExtentsStruct* extents,
                               SHilightStyle* hilight, tagDBVECTORIZER* vectorizer)
    : drawing_(drawing),
      app_(drawing ? DrawingGetApp(drawing) : AppGetCurrentApp()),
      viewport_(viewport),
      start_viewport_(viewport),
      overlay_pen_{0, DB_PS_DASH, 1},
      vectorizer_(vectorizer),
      hilight_(hilight),
      extents_(extents) {
  ReadSettings(app_);
  // Output waits for full batches across graphics, unless a vectorizer takes it as it comes.
  defer_ = drawing != nullptr && vectorizer == nullptr;
  if (vectorizer_) {
    points3d_ = new (std::nothrow) float[size_t(kPointRoom) * 3];
    if (!points3d_) drawbase::platform::SetOutOfMemory();
  }
  if (!viewport_) return;
  attached_ = ViewportAttachDC(viewport_) > 0;
  HDC dc = viewport_->dc;

  // Background: tested when the viewport says so (or, in mode 2, the drawing does).
  int32_t mode = viewport_->check_bg_mode;
  check_background_ = mode == 1 || (mode == 2 && IntVar(drawing_, kVarBackgroundCheck, 0) != 0);
  background_ = viewport_->background_color;
  uint32_t rgb = uint32_t(background_) & 0x00FFFFFFu;
  overlay_pen_.colour = rgb == 0 ? 0x00FFFFFF : 0;
  auto dim = [](uint32_t channel) { return uint32_t(channel * 0.8); };
  dimmed_background_ =
      int32_t(dim(rgb & 0xFF) | (dim((rgb >> 8) & 0xFF) << 8) | (dim((rgb >> 16) & 0xFF) << 16));

  // Device class.
  int32_t technology = dc ? DeviceGetCaps(dc, DB_CAPS_TECHNOLOGY) : DB_DT_RASDISPLAY;
  int32_t bits = dc ? DeviceGetCaps(dc, DB_CAPS_BITSPIXEL) : 32, planes = dc ? DeviceGetCaps(dc, DB_CAPS_PLANES) : 1;
  int32_t pens = dc ? DeviceGetCaps(dc, DB_CAPS_NUMPENS) : -1, colours = dc ? DeviceGetCaps(dc, DB_CAPS_NUMCOLORS) : -1;
  auto few = [](int32_t n, int32_t limit) { return n >= 0 && n < limit; };  // -1: more than counted
  switch (technology) {
    case DB_DT_PLOTTER: monochrome_ = bits < 2 && planes < 2 && few(pens, 2) && few(colours, 3); break;
    case DB_DT_RASDISPLAY: monochrome_ = bits * planes < 2; break;
    case DB_DT_RASPRINTER: monochrome_ = bits < 2 && planes < 2 && few(colours, 3); break;
    case DB_DT_METAFILE: metafile_ = true; break;
    default: monochrome_ = bits < 2; break;
  }

  // Resolution, standard width, fill mode, greeking.
  int32_t dpi = viewport_->log_pixels_x > 0 ? viewport_->log_pixels_x : dc ? DeviceGetCaps(dc, DB_CAPS_LOGPIXELSX) : 0;
  resolution_ = dpi > 0 ? double(dpi) : double(viewport_->rect.right - viewport_->rect.left) / 11.0;
  standard_width_ = resolution_ * NumericVar(drawing_, kVarStandardWidth, 0.0067);
  fill_mode_ = IntVar(drawing_, kVarFillMode, 0) == 1;
  viewport_->greeking_size =
      app_ && AppGetGraphicGreeking(app_) ? NumericVar(drawing_, kVarGreekingSize, 0.025) * resolution_ : 0;

  // The pen starts solid, black, of device width 0 (the pass sets it up per graphic).
  viewport_->pen_color = 0;
  viewport_->pen_style = DB_PS_SOLID;
  viewport_->pen_width = 0;

  // The window of the pass: given extents replace the viewport's for its duration.
  if (extents_ && ExtentsIsValid(extents_)) {
    ExtentsStruct* copy = ExtentsNewEx();
    if (copy) {
      const double* b = extents_->box;
      ExtentsSet(copy, b[0], b[2], b[4], b[1], b[3], b[5]);
      saved_extents_ = viewport_->extents;
      viewport_->extents = copy;
    }
  }
  if (dc) {
    const RECT* old = dc->clip_rect();
    had_clip_ = old != nullptr;
    if (old) saved_clip_ = *old;
    if (rect) DeviceSetClipRect(dc, rect);
  }
  scratch_ = VertexNewEx(0, 0, 0);
  if (drawing_) {
    HTABLE styles = LineStyleGetHandle(drawing_);
    invisible_style_ = styles ? LineStyleGetID(styles, u"$INVISIBLE") : 0;
  }
}

CDrawingRedraw::~CDrawingRedraw() {
  if (points_used_ > 0 || !clean_) {
    viewport_ = start_viewport_;
    if (viewport_) PushPolyPolyline(1, true);
  }
  if (start_viewport_) {
    HDC dc = start_viewport_->dc;
    if (dc) DeviceSetClipRect(dc, had_clip_ ? &saved_clip_ : nullptr);
    if (saved_extents_) {
      ExtentsDispose(&start_viewport_->extents);
      start_viewport_->extents = saved_extents_;
    }
    if (attached_) ViewportDetachDC(start_viewport_);
  }
  VertexDispose(&scratch_);
  delete[] points3d_;
}

void CDrawingRedraw::SetFilter(DbRedrawFilter filter, void* data) {
  filter_ = filter;
  filter_data_ = data;
  ask_filter_ = 1;
}

AppStruct* CDrawingRedraw::GetApp() const { return app_; }
bool CDrawingRedraw::IsVectorize() const { return vectorizer_ != nullptr; }
tagDBVECTORIZER* CDrawingRedraw::GetVectorizer() const { return vectorizer_; }
