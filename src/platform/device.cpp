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
  switch (mode) {
    case DB_MM_LOMETRIC: return 254.0;
    case DB_MM_HIMETRIC: return 2540.0;
    case DB_MM_LOENGLISH: return 100.0;
    case DB_MM_HIENGLISH: return 1000.0;
    case DB_MM_TWIPS: return 1440.0;
    default: return 0.0;
  }
}

LONG Clamp32(double v) {
  if (!(v >= -2147483648.0)) return INT32_MIN;  // NaN too
  if (v > 2147483647.0) return INT32_MAX;
  return LONG(std::nearbyint(v));
}

}  // namespace

DbDevice::DbDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind)
    : width_(width), height_(height), dpi_(dpi), kind_(kind) {}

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

int32_t DbDevice::SetMapMode(int32_t mode) {
  if (mode < DB_MM_TEXT || mode > DB_MM_TWIPS) return 0;
  int32_t old = map_mode_;
  map_mode_ = mode;
  return old;
}

POINT DbDevice::ToDevice(POINT p) const {
  double upi = UnitsPerInch(map_mode_);
  if (upi == 0) return p;
  double k = dpi_ / upi;
  return {Clamp32(p.x * k), Clamp32(-(p.y * k))};
}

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

void DbDevice::SetClip(const RECT* clip) {
  has_clip_ = clip != nullptr;
  if (clip) clip_ = *clip;
}

RECT DbDevice::clip() const {
  RECT all{0, 0, width_, height_};
  if (!has_clip_) return all;
  return {std::max(all.left, clip_.left), std::max(all.top, clip_.top), std::min(all.right, clip_.right),
          std::min(all.bottom, clip_.bottom)};
}

bool DbDevice::Polyline(const POINT* points, int32_t count) {
  if (!points || count < 0) return false;
  ++output_count_;
  if (count < 2 || pen_.style == DB_PS_NULL) return true;
  // Mapped in slices so that long polylines need no allocation.
  POINT mapped[256];
  int32_t done = 0;
  while (done < count - 1) {
    int32_t n = std::min<int32_t>(256, count - done);
    for (int32_t i = 0; i < n; ++i) mapped[i] = ToDevice(points[done + i]);
    DrawPolyline(mapped, n);
    done += n - 1;  // the last point starts the next slice
  }
  return true;
}

bool DbDevice::PolyPolyline(const POINT* points, const uint32_t* counts, int32_t polylines) {
  if (!points || !counts || polylines < 0) return false;
  uint32_t calls = output_count_;
  for (int32_t i = 0; i < polylines; ++i) {
    if (counts[i] > uint32_t(INT32_MAX)) return false;
    Polyline(points, int32_t(counts[i]));
    points += counts[i];
  }
  output_count_ = calls + 1;
  return true;
}

bool DbDevice::Pixel(int32_t, int32_t, uint32_t*) const { return false; }

uint32_t DbWindow::Release() {
  uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

DbWindow::~DbWindow() { device_->Release(); }

DbDevice* DbWindow::GetDC() {
  if (!alive()) return nullptr;
  device_->AddRef();
  return device_;
}

namespace drawbase::platform {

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
  if (width < 1 || height < 1 || dpi < 1 || width > 32768 || height > 32768 || kind < DB_DEVICE_SCREEN ||
      kind > DB_DEVICE_PREVIEW) {
    DB_TRACE("bad memory device %dx%d at %d dpi, kind %d", width, height, dpi, kind);
    return nullptr;
  }
  return drawbase::platform::NewMemoryDevice(width, height, dpi, kind);
}

DRAWBASE_API uint32_t DeviceAddRef(HDC dc) { return dc ? dc->AddRef() : 0; }
DRAWBASE_API uint32_t DeviceRelease(HDC dc) { return dc ? dc->Release() : 0; }
DRAWBASE_API int32_t DeviceGetCaps(HDC dc, int32_t index) { return dc ? dc->Caps(index) : 0; }
DRAWBASE_API int32_t DeviceGetKind(HDC dc) { return dc ? dc->kind() : 0; }
DRAWBASE_API int32_t DeviceGetMapMode(HDC dc) { return dc ? dc->map_mode() : 0; }
DRAWBASE_API int32_t DeviceSetMapMode(HDC dc, int32_t mode) { return dc ? dc->SetMapMode(mode) : 0; }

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

DRAWBASE_API HWND WindowNew(HDC device) {
  if (!device) return nullptr;
  auto* w = new (std::nothrow) DbWindow(device);
  if (!w) drawbase::platform::SetOutOfMemory();
  return w;
}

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
