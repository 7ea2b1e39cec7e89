// The device interface behind HDC and the window behind HWND.
//
// A device is a drawing surface with a pixel size, a resolution and a kind. The base class
// keeps what every back-end shares: the reference count, the mapping mode and the logical to
// device conversion, and the drawing state (pen, raster operation, text colour, clip
// rectangle), and the current position of MoveTo/LineTo. A back-end draws device-space
// polylines it is given (already mapped); it never computes dashes or clipping against a view,
// which the redraw does before. Every output call is first shown to Recorded() in the logical
// coordinates the caller gave, which the recording back-end keeps.
#pragma once

#include <drawbase/device.h>

#include <atomic>
#include <cstdint>
#include <string>

struct DbDevice {
 public:
  DbDevice(const DbDevice&) = delete;
  DbDevice& operator=(const DbDevice&) = delete;

  uint32_t AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t dpi() const { return dpi_; }
  int32_t kind() const { return kind_; }

  // GetDeviceCaps: answered from the size, resolution and kind.
  virtual int32_t Caps(int32_t index) const;

  int32_t map_mode() const { return map_mode_; }
  int32_t SetMapMode(int32_t mode);
  // Logical <-> device coordinates in the mapping mode.
  POINT ToDevice(POINT p) const;
  POINT ToLogical(POINT p) const;

  DbPen SelectPen(DbPen pen);
  const DbPen& pen() const { return pen_; }
  int32_t SetRop2(int32_t rop);
  int32_t rop2() const { return rop2_; }
  int32_t SetTextColor(int32_t colour);
  int32_t text_color() const { return text_color_; }
  void SetClip(const RECT* clip);
  // The clip rectangle in device coordinates (the whole surface without a clip).
  RECT clip() const;
  // The clip rectangle as it was set, null without one.
  const RECT* clip_rect() const { return has_clip_ ? &clip_ : nullptr; }

  // Output in logical coordinates; the base maps the points and passes them on.
  bool Polyline(const POINT* points, int32_t count);
  bool PolyPolyline(const POINT* points, const uint32_t* counts, int32_t polylines);
  void MoveTo(POINT p, POINT* previous);
  void LineTo(POINT p);
  // Fills the whole surface with a colour (0x00BBGGRR).
  void Erase(int32_t colour);
  uint32_t output_count() const { return output_count_; }
  // Completes pending output (a back-end that buffers writes it out).
  virtual void Flush() {}

  // Memory and raster image back-ends answer pixels; others answer false.
  virtual bool Pixel(int32_t x, int32_t y, uint32_t* colour) const;
  // Image back-ends write their picture to a file; others refuse.
  virtual bool WriteImage(const std::string& path, std::string* error);

 protected:
  DbDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind);
  virtual ~DbDevice() = default;
  // One device-space polyline of at least two points. A long polyline comes in slices that
  // share their end points; `continued` is set for every slice after the first.
  virtual void DrawPolyline(const POINT* points, int32_t count, bool continued) = 0;
  // Bracket the polylines of one output call (a back-end may draw them as one path).
  virtual void BeginOutput() {}
  virtual void EndOutput() {}
  virtual void Fill(int32_t colour) = 0;
  // Every output call as the caller gave it (logical points), before it is drawn.
  virtual void Recorded(const DbDeviceCall& call, const POINT* points, const uint32_t* counts);

 private:
  std::atomic<uint32_t> refs_{1};
  int32_t width_, height_, dpi_, kind_;
  int32_t map_mode_ = DB_MM_TEXT;
  DbPen pen_{0, DB_PS_SOLID, 1};
  int32_t rop2_ = DB_R2_COPYPEN;
  int32_t text_color_ = 0;
  bool has_clip_ = false;
  RECT clip_{};
  POINT position_{0, 0};
  uint32_t output_count_ = 0;

  DbDeviceCall Call(int32_t kind, int32_t polylines, int32_t points) const;
  // Maps and draws one polyline (no counting, no recording).
  void Output(const POINT* points, int32_t count);
};

struct DbWindow {
 public:
  explicit DbWindow(DbDevice* device) : device_(device) { device_->AddRef(); }
  DbWindow(const DbWindow&) = delete;
  DbWindow& operator=(const DbWindow&) = delete;

  uint32_t AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release();
  bool alive() const { return alive_.load(std::memory_order_acquire); }
  void Destroy() { alive_.store(false, std::memory_order_release); }
  // The device with a new reference, null once destroyed.
  DbDevice* GetDC();

 private:
  ~DbWindow();
  std::atomic<uint32_t> refs_{1};
  std::atomic<bool> alive_{true};
  DbDevice* device_;
};

namespace drawbase::platform {

// A memory device of the given size (checked by the caller) with white pixels.
DbDevice* NewMemoryDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind);
// A recording device (size checked by the caller).
DbDevice* NewRecordingDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind);
// An image device of a DB_IMAGE_* format (size checked by the caller); null when the picture
// cannot be made.
DbDevice* NewImageDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind, int32_t format);
// True for the sizes, resolutions and kinds every device accepts.
bool DeviceArgumentsValid(int32_t width, int32_t height, int32_t dpi, int32_t kind);

// Holders of a device or window reference: AddRef the new one, release the old one.
void ReplaceDevice(DbDevice** slot, DbDevice* device);
void ReplaceWindow(DbWindow** slot, DbWindow* window);

}  // namespace drawbase::platform
