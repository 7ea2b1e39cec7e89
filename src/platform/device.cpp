// The device base: reference counting, capabilities, mapping modes, drawing state, and the
// exported device and window functions.
#include "platform/device.h"

#include <drawbase/foundation.h>

#include "platform/memory.h"
#include "platform/trace.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Logical units per inch of the metric and English mapping modes (0: one unit per pixel).
double UnitsPerInch(int32_t mode) {
  // Only the five metric and English modes scale; every other mode, DB_MM_TEXT included, gets 0,
  // which ToDevice and ToLogical treat as one unit per pixel.
  switch (mode) {
    case DB_MM_LOMETRIC: return 254.0;
    case DB_MM_HIMETRIC: return 2540.0;
    case DB_MM_LOENGLISH: return 100.0;
    case DB_MM_HIENGLISH: return 1000.0;
    case DB_MM_TWIPS: return 1440.0;
    default: return 0.0;
  }
}

// NaN fails `v >= -2147483648.0` and so lands on INT32_MIN with the too-small values; e.g. 3e9
// gives INT32_MAX and 2.5 rounds by the current rounding mode (2 under the default
// round-to-nearest-even).
LONG Clamp32(double v) {
  if (!(v >= -2147483648.0)) return INT32_MIN;  // NaN too
  if (v > 2147483647.0) return INT32_MAX;
  return LONG(std::nearbyint(v));
}

}  // namespace

DbDevice::DbDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind)
    : width_(width), height_(height), dpi_(dpi), kind_(kind) {}

// Returns the count left after this release; acq_rel ordering lets the thread that reaches zero
// see the other threads' writes before it deletes.
uint32_t DbDevice::Release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

int32_t DbDevice::Caps(int32_t index) const {
  switch (index) {
    case DB_CAPS_TECHNOLOGY:
      return kind_ == DB_DEVICE_PRINTER ? DB_DT_RASPRINTER : kind_ == DB_DEVICE_PREVIEW ? DB_DT_METAFILE
                                                                                      : DB_DT_RASDISPLAY;
    // Millimetres from pixels and dpi, e.g. 800 pixels at 96 dpi give 800 * 25.4 / 96 = 211.67,
    // rounded to 212.
    case DB_CAPS_HORZSIZE: return int32_t(std::lround(width_ * 25.4 / dpi_));
    case DB_CAPS_VERTSIZE: return int32_t(std::lround(height_ * 25.4 / dpi_));
    case DB_CAPS_HORZRES: return width_;
    case DB_CAPS_VERTRES: return height_;
    case DB_CAPS_BITSPIXEL: return 32;
    case DB_CAPS_PLANES: return 1;
    case DB_CAPS_NUMPENS:
    case DB_CAPS_NUMCOLORS: return -1;
    case DB_CAPS_RASTERCAPS: return 0;  // no palette
    case DB_CAPS_LOGPIXELSX:
    case DB_CAPS_LOGPIXELSY: return dpi_;
    default: return 0;
  }
}

// A mode outside DB_MM_TEXT..DB_MM_TWIPS returns 0 and leaves the current mode unchanged;
// otherwise it returns the previous mode.
int32_t DbDevice::SetMapMode(int32_t mode) {
  if (mode < DB_MM_TEXT || mode > DB_MM_TWIPS) return 0;
  int32_t old = map_mode_;
  map_mode_ = mode;
  return old;
}

// In a scaled mode x is multiplied by dpi / units-per-inch and y also changes sign, e.g.
// DB_MM_HIMETRIC at 96 dpi maps (2540, 1270) to (96, -48).
POINT DbDevice::ToDevice(POINT p) const {
  double upi = UnitsPerInch(map_mode_);
  if (upi == 0) return p;
  double k = dpi_ / upi;
  return {Clamp32(p.x * k), Clamp32(-(p.y * k))};
}

// The inverse scale with the same sign change; both directions round to whole units, so a round
// trip through device pixels can lose precision.
POINT DbDevice::ToLogical(POINT p) const {
  double upi = UnitsPerInch(map_mode_);
  if (upi == 0) return p;
  double k = upi / dpi_;
  return {Clamp32(p.x * k), Clamp32(-(p.y * k))};
}

DbPen DbDevice::SelectPen(DbPen pen) {
  DbPen old = pen_;
  pen_ = pen;
  return old;
}

int32_t DbDevice::SetRop2(int32_t rop) {
  int32_t old = rop2_;
  rop2_ = rop;
  return old;
}

int32_t DbDevice::SetTextColor(int32_t colour) {
  int32_t old = text_color_;
  text_color_ = colour;
  return old;
}

// A null clip only clears the flag; the old rectangle stays in `clip_` but clip() and clip_rect()
// ignore it.
void DbDevice::SetClip(const RECT* clip) {
  has_clip_ = clip != nullptr;
  if (clip) clip_ = *clip;
}

// The intersection of the set clip with the surface; a clip lying outside the surface gives a
// rectangle with right < left or bottom < top.
RECT DbDevice::clip() const {
  RECT all{0, 0, width_, height_};
  if (!has_clip_) return all;
  return {std::max(all.left, clip_.left), std::max(all.top, clip_.top), std::min(all.right, clip_.right),
          std::min(all.bottom, clip_.bottom)};
}

// The colour field is 0 here; only Erase fills it in.
DbDeviceCall DbDevice::Call(int32_t kind, int32_t polylines, int32_t points) const {
  return DbDeviceCall{kind, polylines, points, pen_, rop2_, 0};
}

// Slices overlap by one point, e.g. 600 points draw as points 0-255, 255-510 and 510-599, and the
// loop stops once `done` reaches 599. A null pen or fewer than two points skips drawing, but
// callers have already counted and recorded the call.
void DbDevice::Output(const POINT* points, int32_t count) {
  if (count < 2 || pen_.style == DB_PS_NULL) return;
  // Mapped in slices so that long polylines need no allocation.
  POINT mapped[256];
  int32_t done = 0;
  while (done < count - 1) {
    int32_t n = std::min<int32_t>(256, count - done);
    for (int32_t i = 0; i < n; ++i) mapped[i] = ToDevice(points[done + i]);
    DrawPolyline(mapped, n, done > 0);
    done += n - 1;  // the last point starts the next slice
  }
}

// Zero or one point still counts as one output call, is recorded and returns true; only a null
// array or negative count fails.
bool DbDevice::Polyline(const POINT* points, int32_t count) {
  if (!points || count < 0) return false;
  ++output_count_;
  uint32_t n = uint32_t(count);
  Recorded(Call(DB_CALL_POLYLINE, 1, count), points, &n);
  BeginOutput();
  Output(points, count);
  EndOutput();
  return true;
}

// The summed counts are checked against INT32_MAX before anything is counted or recorded, so a
// rejected call leaves no trace. Each polyline then starts where the previous one's points end.
bool DbDevice::PolyPolyline(const POINT* points, const uint32_t* counts, int32_t polylines) {
  if (!points || !counts || polylines < 0) return false;
  uint64_t total = 0;
  for (int32_t i = 0; i < polylines; ++i) total += counts[i];
  if (total > uint64_t(INT32_MAX)) return false;
  ++output_count_;
  Recorded(Call(DB_CALL_POLYPOLYLINE, polylines, int32_t(total)), points, counts);
  BeginOutput();
  for (int32_t i = 0; i < polylines; ++i) {
    Output(points, int32_t(counts[i]));
    points += counts[i];
  }
  EndOutput();
  return true;
}

// Only moves the current position: it is recorded but neither drawn nor counted in the output
// count.
void DbDevice::MoveTo(POINT p, POINT* previous) {
  if (previous) *previous = position_;
  Recorded(Call(DB_CALL_MOVETO, 0, 1), &p, nullptr);
  position_ = p;
}

// The segment runs from the old position to `p`; the position moves to `p` even when a null pen
// draws nothing.
void DbDevice::LineTo(POINT p) {
  ++output_count_;
  Recorded(Call(DB_CALL_LINETO, 0, 1), &p, nullptr);
  POINT segment[2] = {position_, p};
  position_ = p;
  BeginOutput();
  Output(segment, 2);
  EndOutput();
}

// Recorded with its colour and handed to Fill, but not counted in the output count and not subject
// to the pen.
void DbDevice::Erase(int32_t colour) {
  DbDeviceCall call = Call(DB_CALL_ERASE, 0, 0);
  call.colour = colour;
  Recorded(call, nullptr, nullptr);
  Fill(colour);
}

// By default the recorded call is dropped; the recording back-end overrides this.
void DbDevice::Recorded(const DbDeviceCall&, const POINT*, const uint32_t*) {}

bool DbDevice::Pixel(int32_t, int32_t, uint32_t*) const { return false; }

bool DbDevice::WriteImage(const std::string& path, std::string* error) {
  *error = path + ": the device does not make pictures";
  return false;
}

uint32_t DbWindow::Release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Gives back the device reference the constructor took, so a window keeps its device alive until
// the window's last reference goes.
DbWindow::~DbWindow() { device_->Release(); }

// The caller owns the returned reference and must release it; a destroyed window returns null even
// while references to it remain.
DbDevice* DbWindow::GetDC() {
  if (!alive()) return nullptr;
  device_->AddRef();
  return device_;
}

namespace drawbase::platform {

bool DeviceArgumentsValid(int32_t width, int32_t height, int32_t dpi, int32_t kind) {
  return width >= 1 && height >= 1 && dpi >= 1 && width <= 32768 && height <= 32768 && kind >= DB_DEVICE_SCREEN &&
         kind <= DB_DEVICE_PREVIEW;
}

// Setting the pointer the slot already holds does nothing; otherwise the slot takes a reference to
// the new device before releasing the old one.
void ReplaceDevice(DbDevice** slot, DbDevice* device) {
  if (*slot == device) return;
  if (device) device->AddRef();
  DbDevice* old = *slot;
  *slot = device;
  if (old) old->Release();
}

void ReplaceWindow(DbWindow** slot, DbWindow* window) {
  if (*slot == window) return;
  if (window) window->AddRef();
  DbWindow* old = *slot;
  *slot = window;
  if (old) old->Release();
}

}  // namespace drawbase::platform

extern "C" {

DRAWBASE_API HDC DeviceNewMemory(int32_t width, int32_t height, int32_t dpi, int32_t kind) {
  if (!drawbase::platform::DeviceArgumentsValid(width, height, dpi, kind)) {
    DB_TRACE("bad memory device %dx%d at %d dpi, kind %d", width, height, dpi, kind);
    return nullptr;
  }
  return drawbase::platform::NewMemoryDevice(width, height, dpi, kind);
}

DRAWBASE_API HDC DeviceNewRecording(int32_t width, int32_t height, int32_t dpi, int32_t kind) {
  if (!drawbase::platform::DeviceArgumentsValid(width, height, dpi, kind)) {
    DB_TRACE("bad recording device %dx%d at %d dpi, kind %d", width, height, dpi, kind);
    return nullptr;
  }
  return drawbase::platform::NewRecordingDevice(width, height, dpi, kind);
}

DRAWBASE_API HDC DeviceNewImage(int32_t width, int32_t height, int32_t dpi, int32_t kind, int32_t format) {
  if (!drawbase::platform::DeviceArgumentsValid(width, height, dpi, kind) || format < DB_IMAGE_PNG ||
      format > DB_IMAGE_PDF) {
    DB_TRACE("bad image device %dx%d at %d dpi, kind %d, format %d", width, height, dpi, kind, format);
    return nullptr;
  }
  return drawbase::platform::NewImageDevice(width, height, dpi, kind, format);
}

// Only out of memory is caught here: it sets the result code 1, becomes a traced error and returns
// 0, like a refused write.
DRAWBASE_API int DeviceWriteImage(HDC dc, const char* path) {
  if (!dc || !path || !*path) return 0;
  std::string error;
  try {
    if (dc->WriteImage(path, &error)) return 1;
  } catch (const std::bad_alloc&) {
    drawbase::platform::SetOutOfMemory();
    error = std::string(path) + ": out of memory";
  }
  DB_TRACE("picture not written: %s", error.c_str());
  return 0;
}

DRAWBASE_API uint32_t DeviceAddRef(HDC dc) { return dc ? dc->AddRef() : 0; }
DRAWBASE_API uint32_t DeviceRelease(HDC dc) { return dc ? dc->Release() : 0; }
DRAWBASE_API int32_t DeviceGetCaps(HDC dc, int32_t index) { return dc ? dc->Caps(index) : 0; }
DRAWBASE_API int32_t DeviceGetKind(HDC dc) { return dc ? dc->kind() : 0; }
DRAWBASE_API int32_t DeviceGetMapMode(HDC dc) { return dc ? dc->map_mode() : 0; }
DRAWBASE_API int32_t DeviceSetMapMode(HDC dc, int32_t mode) { return dc ? dc->SetMapMode(mode) : 0; }

// A null array is accepted when `count` is 0 and returns 1; conversion happens in place, one point
// at a time.
DRAWBASE_API int DeviceDPtoLP(HDC dc, POINT* points, int32_t count) {
  if (!dc || (!points && count) || count < 0) return 0;
  for (int32_t i = 0; i < count; ++i) points[i] = dc->ToLogical(points[i]);
  return 1;
}

DRAWBASE_API int DeviceLPtoDP(HDC dc, POINT* points, int32_t count) {
  if (!dc || (!points && count) || count < 0) return 0;
  for (int32_t i = 0; i < count; ++i) points[i] = dc->ToDevice(points[i]);
  return 1;
}

DRAWBASE_API int DevicePolyline(HDC dc, const POINT* points, int32_t count) {
  return dc && dc->Polyline(points, count) ? 1 : 0;
}

DRAWBASE_API int DevicePolyPolyline(HDC dc, const POINT* points, const uint32_t* counts, int32_t polylines) {
  return dc && dc->PolyPolyline(points, counts, polylines) ? 1 : 0;
}

DRAWBASE_API int DeviceMoveTo(HDC dc, LONG x, LONG y, POINT* previous) {
  if (!dc) return 0;
  dc->MoveTo(POINT{x, y}, previous);
  return 1;
}

DRAWBASE_API int DeviceLineTo(HDC dc, LONG x, LONG y) {
  if (!dc) return 0;
  dc->LineTo(POINT{x, y});
  return 1;
}

DRAWBASE_API int DeviceErase(HDC dc, int32_t colour) {
  if (!dc) return 0;
  dc->Erase(colour);
  return 1;
}

// A null device gives back an all-zero pen instead of a previous one.
DRAWBASE_API DbPen DeviceSelectPen(HDC dc, DbPen pen) { return dc ? dc->SelectPen(pen) : DbPen{0, 0, 0}; }
DRAWBASE_API int32_t DeviceSetRop2(HDC dc, int32_t rop) { return dc ? dc->SetRop2(rop) : 0; }
DRAWBASE_API int32_t DeviceSetTextColor(HDC dc, int32_t colour) { return dc ? dc->SetTextColor(colour) : 0; }
DRAWBASE_API int DeviceSetClipRect(HDC dc, const RECT* clip) {
  if (!dc) return 0;
  dc->SetClip(clip);
  return 1;
}

DRAWBASE_API int DeviceGetPixel(HDC dc, int32_t x, int32_t y, uint32_t* colour) {
  return dc && colour && dc->Pixel(x, y, colour) ? 1 : 0;
}

DRAWBASE_API uint32_t DeviceGetOutputCount(HDC dc) { return dc ? dc->output_count() : 0; }

// The window takes its own reference on `device`, so the caller keeps and must still release its
// own; a failed allocation sets the result code 1 and returns null.
DRAWBASE_API HWND WindowNew(HDC device) {
  if (!device) return nullptr;
  auto* w = new (std::nothrow) DbWindow(device);
  if (!w) drawbase::platform::SetOutOfMemory();
  return w;
}

// Marks the window dead first, so holders of other references get null from GetDC, then releases
// the caller's reference and clears the caller's handle.
DRAWBASE_API void WindowDestroy(HWND* window) {
  if (!window || !*window) return;
  (*window)->Destroy();
  (*window)->Release();
  *window = nullptr;
}

DRAWBASE_API uint32_t WindowAddRef(HWND window) { return window ? window->AddRef() : 0; }
DRAWBASE_API uint32_t WindowRelease(HWND window) { return window ? window->Release() : 0; }
DRAWBASE_API int WindowIsWindow(HWND window) { return window && window->alive() ? 1 : 0; }
DRAWBASE_API HDC WindowGetDC(HWND window) { return window ? window->GetDC() : nullptr; }

}  // extern "C"
