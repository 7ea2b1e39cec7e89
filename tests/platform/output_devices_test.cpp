// The recording and image devices: every call kept exactly; pictures written whole as PNG, SVG
// and PDF and read back; failed writes leave nothing behind.
#include <drawbase/device.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "common/files.h"
#include "common/pictures.h"

namespace fs = std::filesystem;

namespace {

// Deleter that lets Device release the device through DeviceRelease when the unique_ptr goes out
// of scope.
struct DeviceFree {
  void operator()(DbDevice* d) const { DeviceRelease(d); }
};
using Device = std::unique_ptr<DbDevice, DeviceFree>;

constexpr uint32_t kWhite = 0x00FFFFFF;

// First asks with no buffer for the number of points, then fetches that many. Call 0 of the
// recording test gives a vector of three.
std::vector<POINT> PointsOf(HDC dc, uint32_t call) {
  std::vector<POINT> p(size_t(DeviceRecordGetPoints(dc, call, nullptr, 0)));
  DeviceRecordGetPoints(dc, call, p.data(), int32_t(p.size()));
  return p;
}

// mkdtemp makes a fresh folder with a unique name, and the destructor removes it and everything in
// it. Entries counts what is inside, so a test can check that no temporary file stayed.
struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/drawbase-pictures-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const char* name) const { return (path / name).string(); }
  size_t Entries() const { return size_t(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
};

}  // namespace

TEST(RecordingDevice, KeepsEveryCallWithPenAndPoints) {
  Device dc(DeviceNewRecording(100, 50, 96, DB_DEVICE_SCREEN));
  ASSERT_TRUE(dc);
  HDC h = dc.get();
  EXPECT_EQ(DeviceGetCaps(h, DB_CAPS_TECHNOLOGY), DB_DT_RASDISPLAY);
  DeviceSelectPen(h, DbPen{0x123456, DB_PS_SOLID, 3});
  POINT line[3] = {{1, 2}, {3, 4}, {INT_MIN, INT_MAX}};
  DevicePolyline(h, line, 3);
  DeviceSetRop2(h, DB_R2_NOTXORPEN);
  POINT pp[5] = {{0, 0}, {1, 0}, {5, 5}, {6, 6}, {7, 7}};
  uint32_t counts[2] = {2, 3};
  DevicePolyPolyline(h, pp, counts, 2);
  DeviceSetRop2(h, DB_R2_COPYPEN);
  POINT before{};
  DeviceMoveTo(h, 10, 11, &before);
  DeviceLineTo(h, 12, 13);
  DeviceErase(h, 0x00ABCDEF);

  // Five calls are expected: polyline, poly-polyline, MoveTo, LineTo and Erase. The pen and the
  // raster operation are kept with the call that follows them, not as calls of their own.
  ASSERT_EQ(DeviceRecordGetCallCount(h), 5u);
  DbDeviceCall c{};
  ASSERT_EQ(DeviceRecordGetCall(h, 0, &c), 1);
  EXPECT_EQ(c.kind, DB_CALL_POLYLINE);
  EXPECT_EQ(c.points, 3);
  EXPECT_EQ(c.polylines, 1);
  EXPECT_EQ(c.pen.colour, 0x123456);
  EXPECT_EQ(c.pen.width, 3);
  // No raster operation had been set before the first polyline, so it carries the copy mode that
  // the later reset also uses.
  EXPECT_EQ(c.rop2, DB_R2_COPYPEN);
  auto p0 = PointsOf(h, 0);
  ASSERT_EQ(p0.size(), 3u);
  EXPECT_EQ(p0[2].x, INT_MIN);  // kept as given, however far away
  EXPECT_EQ(p0[2].y, INT_MAX);

  DeviceRecordGetCall(h, 1, &c);
  EXPECT_EQ(c.kind, DB_CALL_POLYPOLYLINE);
  EXPECT_EQ(c.polylines, 2);
  EXPECT_EQ(c.points, 5);
  EXPECT_EQ(c.rop2, DB_R2_NOTXORPEN);
  uint32_t got[2] = {};
  EXPECT_EQ(DeviceRecordGetCounts(h, 1, got, 2), 2);
  EXPECT_EQ(got[0], 2u);
  EXPECT_EQ(got[1], 3u);
  POINT first{};
  // The full count of 5 is returned even though only the first point was written.
  EXPECT_EQ(DeviceRecordGetPoints(h, 1, &first, 1), 5);  // a short buffer takes what fits
  EXPECT_EQ(first.x, 0);

  DeviceRecordGetCall(h, 2, &c);
  EXPECT_EQ(c.kind, DB_CALL_MOVETO);
  EXPECT_EQ(PointsOf(h, 2)[0].y, 11);
  DeviceRecordGetCall(h, 3, &c);
  EXPECT_EQ(c.kind, DB_CALL_LINETO);
  EXPECT_EQ(PointsOf(h, 3)[0].x, 12);
  // A LineTo has no per-line counts, so none are copied.
  EXPECT_EQ(DeviceRecordGetCounts(h, 3, got, 2), 0);
  DeviceRecordGetCall(h, 4, &c);
  EXPECT_EQ(c.kind, DB_CALL_ERASE);
  EXPECT_EQ(c.colour, 0x00ABCDEF);
  EXPECT_EQ(DeviceGetOutputCount(h), 3u);  // polyline, poly-polyline, LineTo

  // Index 5 is one past the last call: it gives no call, and -1 instead of a point count.
  EXPECT_EQ(DeviceRecordGetCall(h, 5, &c), 0);
  EXPECT_EQ(DeviceRecordGetPoints(h, 5, nullptr, 0), -1);
  EXPECT_EQ(DeviceRecordClear(h), 1);
  EXPECT_EQ(DeviceRecordGetCallCount(h), 0u);

  // Other devices keep nothing.
  Device memory(DeviceNewMemory(4, 4, 96, DB_DEVICE_SCREEN));
  EXPECT_EQ(DeviceRecordGetCallCount(memory.get()), 0u);
  EXPECT_EQ(DeviceRecordGetCall(memory.get(), 0, &c), 0);
  EXPECT_EQ(DeviceRecordClear(memory.get()), 0);
  // A zero width is refused.
  EXPECT_EQ(DeviceNewRecording(0, 10, 96, DB_DEVICE_SCREEN), nullptr);
}

TEST(ImageDevice, PngIsDrawnAndReadsBack) {
  TempDir dir;
  Device dc(DeviceNewImage(40, 20, 96, DB_DEVICE_SCREEN, DB_IMAGE_PNG));
  ASSERT_TRUE(dc);
  HDC h = dc.get();
  DeviceSelectPen(h, DbPen{0x0000FF, DB_PS_SOLID, 1});  // red
  POINT row[2] = {{2, 5}, {30, 5}};
  DevicePolyline(h, row, 2);
  // A line between points far beyond cairo's coordinate range still lands where it should.
  DeviceSelectPen(h, DbPen{0xFF0000, DB_PS_SOLID, 1});  // blue
  POINT far[2] = {{INT_MIN, 15}, {INT_MAX, 15}};
  DevicePolyline(h, far, 2);
  uint32_t c = 0;
  // The red line at row 5 reads back in the same byte order the pen was given in.
  ASSERT_EQ(DeviceGetPixel(h, 10, 5, &c), 1);
  EXPECT_EQ(c, 0x0000FFu);

  std::string path = dir / "out.png";
  ASSERT_EQ(DeviceWriteImage(h, path.c_str()), 1);
  Picture pic;
  ASSERT_TRUE(ReadPng(path, &pic));
  EXPECT_EQ(pic.width, 40);
  EXPECT_EQ(pic.height, 20);
  EXPECT_EQ(pic.At(10, 5), 0x0000FFu);
  EXPECT_EQ(pic.At(10, 10), kWhite);
  // The far line fills the whole row 15, at both edges and in the middle.
  for (int x : {0, 20, 39}) EXPECT_EQ(pic.At(x, 15), 0xFF0000u) << x;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A newly made file gets mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Erase fills everything; writing again replaces the file and keeps its permissions.
  chmod(path.c_str(), 0640);
  DeviceErase(h, 0x00000000);
  ASSERT_EQ(DeviceWriteImage(h, path.c_str()), 1);
  ASSERT_TRUE(ReadPng(path, &pic));
  EXPECT_EQ(pic.CountOther(0), 0u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only out.png remains, so the rewrite left no temporary file beside it.
  EXPECT_EQ(dir.Entries(), 1u);
}

// Each case pairs a vector format with a checker that decides whether the file is a whole document
// of that kind.
TEST(ImageDevice, SvgAndPdfAreWholeDocuments) {
  TempDir dir;
  struct Case {
    int32_t format;
    const char* name;
    bool (*check)(const std::string&);
  } cases[] = {{DB_IMAGE_SVG, "out.svg", IsSvgFile}, {DB_IMAGE_PDF, "out.pdf", IsPdfFile}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Device dc(DeviceNewImage(200, 100, 96, DB_DEVICE_PRINTER, k.format));
    ASSERT_TRUE(dc);
    DeviceSelectPen(dc.get(), DbPen{0, DB_PS_DOT, 2});
    POINT diag[2] = {{0, 0}, {199, 99}};
    DevicePolyline(dc.get(), diag, 2);
    uint32_t c;
    EXPECT_EQ(DeviceGetPixel(dc.get(), 1, 1, &c), 0);  // vector pictures have no pixels
    std::string path = dir / k.name;
    ASSERT_EQ(DeviceWriteImage(dc.get(), path.c_str()), 1);
    EXPECT_TRUE(k.check(path));
    // The device goes on drawing and can be written again.
    DevicePolyline(dc.get(), diag, 2);
    ASSERT_EQ(DeviceWriteImage(dc.get(), path.c_str()), 1);
    EXPECT_TRUE(k.check(path));
  }
  if (std::string svg = ReadWholeFile(dir / "out.svg"); !svg.empty()) {
    EXPECT_NE(svg.find("width=\"150pt\""), std::string::npos) << "200 pixels at 96 dpi";
  }
  // One file per format; each was written twice under the same name, leaving nothing else.
  EXPECT_EQ(dir.Entries(), 2u);
}

TEST(ImageDevice, BadInputAndFailedWritesLeaveNothing) {
  TempDir dir;
  // Formats 0 and 4, a zero width and a zero resolution are each refused at creation.
  EXPECT_EQ(DeviceNewImage(10, 10, 96, DB_DEVICE_SCREEN, 0), nullptr);
  EXPECT_EQ(DeviceNewImage(10, 10, 96, DB_DEVICE_SCREEN, 4), nullptr);
  EXPECT_EQ(DeviceNewImage(0, 10, 96, DB_DEVICE_SCREEN, DB_IMAGE_PNG), nullptr);
  EXPECT_EQ(DeviceNewImage(10, 10, 0, DB_DEVICE_SCREEN, DB_IMAGE_PDF), nullptr);

  Device dc(DeviceNewImage(10, 10, 96, DB_DEVICE_SCREEN, DB_IMAGE_PNG));
  ASSERT_TRUE(dc);
  // A null or empty path is refused before any file is touched.
  EXPECT_EQ(DeviceWriteImage(dc.get(), nullptr), 0);
  EXPECT_EQ(DeviceWriteImage(dc.get(), ""), 0);
  // A folder where the file should go, and a folder that does not exist.
  fs::create_directory(dir / "taken");
  // A directory standing at the path makes the write fail, and it is still a directory afterwards.
  EXPECT_EQ(DeviceWriteImage(dc.get(), (dir / "taken").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
  EXPECT_EQ(DeviceWriteImage(dc.get(), (dir / "missing/out.png").c_str()), 0);
  EXPECT_EQ(dir.Entries(), 1u);  // no temporary file left behind
  // A device that makes no pictures refuses.
  Device memory(DeviceNewMemory(4, 4, 96, DB_DEVICE_SCREEN));
  // A memory device draws but makes no picture, so writing it fails and no file appears.
  EXPECT_EQ(DeviceWriteImage(memory.get(), (dir / "m.png").c_str()), 0);
  EXPECT_FALSE(fs::exists(dir / "m.png"));
}
