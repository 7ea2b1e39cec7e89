// Devices and windows: capabilities by kind, mapping modes, line output into a memory device
// (pen colour, raster operation, clip rectangle, far-away points), reference counting.
#include <drawbase/device.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <climits>

namespace {

struct DeviceFree {
  void operator()(DbDevice* d) const { DeviceRelease(d); }
};
using Device = std::unique_ptr<DbDevice, DeviceFree>;

uint32_t At(HDC dc, int x, int y) {
  uint32_t c = 0xDEADBEEF;
  EXPECT_EQ(DeviceGetPixel(dc, x, y, &c), 1) << x << "," << y;
  return c;
}

constexpr uint32_t kWhite = 0x00FFFFFF;

}  // namespace

TEST(Device, CapabilitiesByKind) {
  struct Case {
    int32_t kind;
    int32_t technology;
  } cases[] = {{DB_DEVICE_SCREEN, DB_DT_RASDISPLAY}, {DB_DEVICE_PRINTER, DB_DT_RASPRINTER},
               {DB_DEVICE_PREVIEW, DB_DT_METAFILE}};
  for (const Case& k : cases) {
    Device dc(DeviceNewMemory(800, 600, 200, k.kind));
    ASSERT_TRUE(dc);
    EXPECT_EQ(DeviceGetKind(dc.get()), k.kind);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_TECHNOLOGY), k.technology);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_HORZRES), 800);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_VERTRES), 600);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_HORZSIZE), 102);  // 800 / 200 inch
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_VERTSIZE), 76);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_LOGPIXELSX), 200);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_LOGPIXELSY), 200);
    EXPECT_EQ(DeviceGetCaps(dc.get(), DB_CAPS_BITSPIXEL), 32);
    EXPECT_EQ(DeviceGetCaps(dc.get(), 12345), 0);
  }
  for (auto args : {std::array<int32_t, 4>{0, 10, 96, 1}, {10, -1, 96, 1}, {10, 10, 0, 1}, {10, 10, 96, 4},
                    {40000, 10, 96, 1}})
    EXPECT_EQ(DeviceNewMemory(args[0], args[1], args[2], args[3]), nullptr);
  EXPECT_EQ(DeviceGetCaps(nullptr, DB_CAPS_TECHNOLOGY), 0);
}

TEST(Device, MappingModes) {
  Device dc(DeviceNewMemory(100, 100, 300, DB_DEVICE_PRINTER));
  struct Case {
    int32_t mode;
    POINT logical;
    POINT device;
  } cases[] = {
      {DB_MM_TEXT, {7, 9}, {7, 9}},
      {DB_MM_LOMETRIC, {254, -127}, {300, 150}},
      {DB_MM_HIMETRIC, {2540, 2540}, {300, -300}},
      {DB_MM_LOENGLISH, {100, -50}, {300, 150}},
      {DB_MM_HIENGLISH, {1000, 1}, {300, 0}},
      {DB_MM_TWIPS, {1440, -480}, {300, 100}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    DeviceSetMapMode(dc.get(), k.mode);
    POINT p = k.logical;
    EXPECT_EQ(DeviceLPtoDP(dc.get(), &p, 1), 1);
    EXPECT_EQ(p.x, k.device.x);
    EXPECT_EQ(p.y, k.device.y);
  }
  DeviceSetMapMode(dc.get(), DB_MM_LOMETRIC);
  POINT back{300, 150};
  DeviceDPtoLP(dc.get(), &back, 1);
  EXPECT_EQ(back.x, 254);
  EXPECT_EQ(back.y, -127);
  // Unknown modes are refused; huge values clamp to the 32-bit range.
  EXPECT_EQ(DeviceSetMapMode(dc.get(), 9), 0);
  EXPECT_EQ(DeviceGetMapMode(dc.get()), DB_MM_LOMETRIC);
  DeviceSetMapMode(dc.get(), DB_MM_TWIPS);
  POINT huge{INT_MIN, INT_MAX};
  DeviceDPtoLP(dc.get(), &huge, 1);
  EXPECT_EQ(huge.x, INT_MIN);
  EXPECT_EQ(huge.y, INT_MIN);
  EXPECT_EQ(DeviceDPtoLP(dc.get(), nullptr, 1), 0);
}

TEST(Device, LineOutputIntoMemory) {
  Device dc(DeviceNewMemory(20, 10, 96, DB_DEVICE_SCREEN));
  HDC h = dc.get();
  DeviceSelectPen(h, DbPen{0x0000FF, DB_PS_SOLID, 1});
  // A polyline leaves out its very last point, as line output does.
  POINT l[3] = {{1, 1}, {5, 1}, {5, 4}};
  ASSERT_EQ(DevicePolyline(h, l, 3), 1);
  for (int x = 1; x <= 5; ++x) EXPECT_EQ(At(h, x, 1), 0x0000FFu) << x;
  EXPECT_EQ(At(h, 5, 3), 0x0000FFu);
  EXPECT_EQ(At(h, 5, 4), kWhite);
  EXPECT_EQ(At(h, 0, 1), kWhite);

  // Clip rectangle, raster operations, and two polylines in one call.
  RECT clip{0, 5, 10, 10};
  DeviceSetClipRect(h, &clip);
  DeviceSetRop2(h, DB_R2_NOTCOPYPEN);
  POINT pp[4] = {{0, 2}, {0, 8}, {8, 7}, {12, 7}};
  uint32_t counts[2] = {2, 2};
  ASSERT_EQ(DevicePolyPolyline(h, pp, counts, 2), 1);
  EXPECT_EQ(At(h, 0, 4), kWhite);        // clipped away
  EXPECT_EQ(At(h, 0, 6), 0x00FFFF00u);   // the pen's colour inverted
  EXPECT_EQ(At(h, 9, 7), 0x00FFFF00u);
  EXPECT_EQ(At(h, 10, 7), kWhite);       // right of the clip
  DeviceSetRop2(h, DB_R2_NOTXORPEN);
  POINT again[2] = {{0, 6}, {0, 7}};
  DevicePolyline(h, again, 2);
  EXPECT_EQ(At(h, 0, 6), 0x00FFFF00u ^ 0x0000FFu ^ 0x00FFFFFFu);
  EXPECT_EQ(DeviceGetOutputCount(h), 3u);

  // A line between points far outside the surface is clipped before it is walked.
  DeviceSetClipRect(h, nullptr);
  DeviceSetRop2(h, DB_R2_COPYPEN);
  POINT far[2] = {{INT_MIN, 9}, {INT_MAX, 9}};
  auto start = std::chrono::steady_clock::now();
  DevicePolyline(h, far, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(At(h, x, 9), 0x0000FFu) << x;

  // A null pen draws nothing; bad arguments are refused.
  DeviceSelectPen(h, DbPen{0, DB_PS_NULL, 1});
  POINT diag[2] = {{0, 0}, {9, 9}};
  DevicePolyline(h, diag, 2);
  EXPECT_EQ(At(h, 3, 3), kWhite);
  EXPECT_EQ(DevicePolyline(h, nullptr, 2), 0);
  EXPECT_EQ(DevicePolyPolyline(h, pp, nullptr, 1), 0);
  uint32_t c;
  EXPECT_EQ(DeviceGetPixel(h, 20, 0, &c), 0);
}

TEST(Device, WindowsAndReferences) {
  HDC dc = DeviceNewMemory(4, 4, 96, DB_DEVICE_SCREEN);
  HWND w = WindowNew(dc);
  EXPECT_EQ(DeviceRelease(dc), 1u);  // the window keeps the device
  EXPECT_EQ(WindowIsWindow(w), 1);
  HDC got = WindowGetDC(w);
  EXPECT_EQ(got, dc);
  EXPECT_EQ(WindowAddRef(w), 2u);
  HWND kept = w;
  WindowDestroy(&w);
  EXPECT_EQ(w, nullptr);
  // Still referenced once, but no longer a window: it hands out no device.
  EXPECT_EQ(WindowIsWindow(kept), 0);
  EXPECT_EQ(WindowGetDC(kept), nullptr);
  EXPECT_EQ(WindowRelease(kept), 0u);  // frees the window and its device reference
  EXPECT_EQ(DeviceRelease(got), 0u);
  EXPECT_EQ(WindowNew(nullptr), nullptr);
  EXPECT_EQ(WindowIsWindow(nullptr), 0);
}
