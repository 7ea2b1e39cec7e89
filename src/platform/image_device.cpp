// The image device: draws line output with cairo into a picture that is written as PNG, SVG or
// PDF.
//
// PNG pictures are drawn into a raster surface of the device's size. SVG and PDF pictures are
// drawn into a recording surface and replayed into the file's own surface when written, so the
// device can be written any number of times and go on drawing in between. Pages are the
// device's size at its resolution (width / dpi inches).
//
// Lines are drawn at pixel centres (a point (x, y) covers the pixel from x to x + 1) with the
// pen's colour and width (at least one pixel); a pen of style DB_PS_DOT draws one pixel on, two
// off. Raster operations: DB_R2_NOTCOPYPEN draws the inverse of the pen's colour; DB_R2_NOTXORPEN
// is drawn as the difference with the inverse colour, which inverts under a black pen and
// leaves the picture as it is under a white one, as it does on a raster device.
//
// Cairo keeps coordinates in 24.8 fixed point, so a point farther than about 8 million units
// from the origin would wrap. Segments are therefore cut to a rectangle a little larger than
// the surface before they reach cairo (in doubles); what lies outside the surface is never
// visible, so the picture does not change.
#include "platform/device.h"

#include "platform/atomic_file.h"
#include "platform/memory.h"
#include "platform/segment_clip.h"
#include "platform/trace.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace drawbase::platform {
namespace {

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (const std::bad_alloc&) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

void SetColour(cairo_t* cr, uint32_t colour) {
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}

class ImageDevice final : public DbDevice {
 public:
  ImageDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind, int32_t format)
      : DbDevice(width, height, dpi, kind), format_(format) {}
  ~ImageDevice() override {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
  }

  // Makes the surface; the cairo status of the first step that failed.
  cairo_status_t Create() {
    if (format_ == DB_IMAGE_PNG) {
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width(), height());
    } else {
      cairo_rectangle_t extent{0, 0, double(width()), double(height())};
      surface_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extent);
    }
    if (cairo_status_t s = cairo_surface_status(surface_)) return s;
    cr_ = cairo_create(surface_);
    if (cairo_status_t s = cairo_status(cr_)) return s;
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    Fill(0x00FFFFFF);
    return cairo_status(cr_);
  }

  bool Pixel(int32_t x, int32_t y, uint32_t* colour) const override {
    if (format_ != DB_IMAGE_PNG || x < 0 || y < 0 || x >= width() || y >= height()) return false;
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    uint32_t rgb = *reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride) + size_t(x) * 4);
    *colour = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
  }

  bool WriteImage(const std::string& path, std::string* error) override {
    std::string bytes;
    if (!Encode(&bytes)) {
      *error = path + ": the picture could not be encoded";
      return false;
    }
    return WriteFileAtomically(path, bytes, error, FileAccess::kDocument);
  }

 protected:
  void Fill(int32_t colour) override {
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetColour(cr_, uint32_t(colour));
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void BeginOutput() override {
    const DbPen& p = pen();
    uint32_t colour = uint32_t(p.colour) & 0x00FFFFFFu;
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    if (rop2() == DB_R2_NOTCOPYPEN) {
      colour = ~colour & 0x00FFFFFFu;
    } else if (rop2() == DB_R2_NOTXORPEN) {
      colour = ~colour & 0x00FFFFFFu;
      op = CAIRO_OPERATOR_DIFFERENCE;
    }
    cairo_set_operator(cr_, op);
    SetColour(cr_, colour);
    double w = std::max(1, p.width);
    cairo_set_line_width(cr_, w);
    if (p.style == DB_PS_DOT) {
      const double dots[2] = {1.0, 2.0};
      cairo_set_dash(cr_, dots, 2, 0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    } else {
      cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_SQUARE);
    }
    RECT c = clip();
    cairo_reset_clip(cr_);
    cairo_rectangle(cr_, c.left, c.top, std::max(0, c.right - c.left), std::max(0, c.bottom - c.top));
    cairo_clip(cr_);
    // Points beyond this box are cut away before they reach cairo (see above).
    double margin = w + 16;
    box_[0] = -margin, box_[1] = -margin, box_[2] = width() + margin, box_[3] = height() + margin;
    cairo_new_path(cr_);
  }

  void DrawPolyline(const POINT* points, int32_t count, bool continued) override {
    if (!continued) at_end_ = false;
    for (int32_t i = 0; i + 1 < count; ++i) Segment(points[i], points[i + 1]);
  }

  void EndOutput() override {
    cairo_stroke(cr_);
    at_end_ = false;
  }

 private:
  // Adds the segment a -> b (cut to box_) to the path, joined to the previous one when the
  // path ends at a.
  void Segment(POINT a, POINT b) {
    double x0 = a.x + 0.5, y0 = a.y + 0.5, x1 = b.x + 0.5, y1 = b.y + 0.5;
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    if (!ClipSegment(x0, y0, dx, dy, box_[0], box_[1], box_[2], box_[3], &t0, &t1)) {
      at_end_ = false;
      return;
    }
    if (!at_end_ || t0 > 0) cairo_move_to(cr_, x0 + t0 * dx, y0 + t0 * dy);
    if (t1 >= 1)
      cairo_line_to(cr_, x1, y1);
    else
      cairo_line_to(cr_, x0 + t1 * dx, y0 + t1 * dy);
    at_end_ = t1 >= 1;
  }

  bool Encode(std::string* bytes) {
    if (format_ == DB_IMAGE_PNG) {
      cairo_surface_flush(surface_);
      return cairo_surface_write_to_png_stream(surface_, AppendToString, bytes) == CAIRO_STATUS_SUCCESS;
    }
    double points_per_unit = 72.0 / dpi();
    double w = width() * points_per_unit, h = height() * points_per_unit;
    cairo_surface_t* file = format_ == DB_IMAGE_SVG ? cairo_svg_surface_create_for_stream(AppendToString, bytes, w, h)
                                                    : cairo_pdf_surface_create_for_stream(AppendToString, bytes, w, h);
    unsigned int references = cairo_surface_get_reference_count(surface_);
    cairo_t* cr = cairo_create(file);
    cairo_scale(cr, points_per_unit, points_per_unit);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(file);
    ok = ok && cairo_surface_status(file) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(file);
    // The document is finished and gone, so nothing holds the picture for it any more; the SVG
    // writer of cairo 1.16 keeps one reference to its source all the same. Dropping what it
    // kept lets the picture be freed with the device.
    for (unsigned int now = cairo_surface_get_reference_count(surface_); now > references; --now)
      cairo_surface_destroy(surface_);
    return ok;
  }

  int32_t format_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double box_[4] = {0, 0, 0, 0};
  bool at_end_ = false;
};

}  // namespace

DbDevice* NewImageDevice(int32_t width, int32_t height, int32_t dpi, int32_t kind, int32_t format) {
  auto* device = new (std::nothrow) ImageDevice(width, height, dpi, kind, format);
  if (!device) {
    SetOutOfMemory();
    return nullptr;
  }
  if (cairo_status_t status = device->Create()) {
    DB_TRACE("no %dx%d picture: %s", width, height, cairo_status_to_string(status));
    if (status == CAIRO_STATUS_NO_MEMORY) SetOutOfMemory();
    device->Release();
    return nullptr;
  }
  return device;
}

}  // namespace drawbase::platform
