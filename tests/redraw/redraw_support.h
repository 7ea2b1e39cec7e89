// Shared fixture of the redraw tests: a viewport on a recording device whose mapping is easy to
// read (device = world * scale, y not flipped), and the polylines the device received.
#pragma once

#include <drawbase/device.h>
#include <drawbase/graphic.h>
#include <drawbase/extents.h>
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

inline bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& o, POINT p) { return o << "(" << p.x << "," << p.y << ")"; }

using Polyline = std::vector<POINT>;

// A viewport of `scale` device units per world unit, window (0, 0)-(100, 100), on a recording
// device at `dpi`.
struct RecordingView {
  HDC dc = nullptr;
  ViewportStruct* vp = nullptr;
  explicit RecordingView(int32_t dpi = 300, double scale = 1, int32_t kind = DB_DEVICE_SCREEN) {
    dc = DeviceNewRecording(2000, 2000, dpi, kind);
    vp = ViewportNewEx(0, 0);
    ViewportSetGDIStuff(vp, nullptr, dc, DB_MM_TEXT, 1);
    ViewportSetLOGPIXELSX(vp, dpi);
    ViewportResetCoeffs(vp, 0, scale, 0, scale);
    Window(0, 0, 100, 100);
  }
  ~RecordingView() {
    ViewportDispose(&vp);
    DeviceRelease(dc);
  }
  RecordingView(const RecordingView&) = delete;
  RecordingView& operator=(const RecordingView&) = delete;

  void Window(double x1, double y1, double x2, double y2) { ExtentsSet(ViewportGetExtents(vp), x1, y1, 0, x2, y2, 0); }

  // Every polyline drawn so far, in order, over all output calls.
  std::vector<Polyline> Polylines() const {
    std::vector<Polyline> out;
    for (uint32_t i = 0; i < DeviceRecordGetCallCount(dc); ++i) {
      DbDeviceCall call{};
      DeviceRecordGetCall(dc, i, &call);
      if (call.kind != DB_CALL_POLYLINE && call.kind != DB_CALL_POLYPOLYLINE) continue;
      std::vector<POINT> points(size_t(call.points));
      std::vector<uint32_t> counts(size_t(call.polylines));
      DeviceRecordGetPoints(dc, i, points.data(), call.points);
      DeviceRecordGetCounts(dc, i, counts.data(), call.polylines);
      size_t at = 0;
      for (uint32_t c : counts) {
        out.emplace_back(points.begin() + long(at), points.begin() + long(at + c));
        at += c;
      }
    }
    return out;
  }
  // The output calls of one kind.
  uint32_t Calls(int32_t kind) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < DeviceRecordGetCallCount(dc); ++i) {
      DbDeviceCall call{};
      DeviceRecordGetCall(dc, i, &call);
      n += call.kind == kind;
    }
    return n;
  }
};

inline Polyline Line(std::initializer_list<POINT> points) { return Polyline(points); }

// Vertices made for a test, disposed with it; `extra` adds vertex flags.
struct Vertices {
  std::vector<VertexStruct*> all;
  VertexStruct* operator()(double x, double y, uint16_t extra = 0) {
    VertexStruct* v = VertexNewEx(x, y, 0);
    v->flags |= extra;
    all.push_back(v);
    return v;
  }
  ~Vertices() {
    for (VertexStruct*& v : all) VertexDispose(&v);
  }
};

// A run through the points: a move to the first (with `move_flags`), lines to the others; every
// vertex gets the flags `flags`.
inline void Path(CDrawingRedraw& r, ViewportStruct* vp, Vertices& at, std::vector<std::array<double, 2>> points,
                 uint16_t flags = 0, uint32_t move_flags = 0) {
  for (size_t i = 0; i < points.size(); ++i) {
    VertexStruct* v = at(points[i][0], points[i][1], flags);
    if (i == 0)
      r.ViewportMoveTo(vp, v, move_flags);
    else
      r.ViewportLineTo(vp, v, 0);
  }
}

// A new graphic of `type` in the drawing (not yet in a tree) with a vertex at each point.
inline HGRAPHIC NewShape(HDRAWING drawing, int type, std::vector<std::array<double, 2>> points) {
  HGRAPHIC g = GraphicNewEx(drawing, 0, type, nullptr, 0);
  VertexStruct v{};
  v.flags = DB_VRT_FLAGS_NEW;
  for (auto p : points) {
    v.x = p[0], v.y = p[1];
    GraphicVertexAdd(g, &v);
  }
  return g;
}
