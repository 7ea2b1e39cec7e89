// World-to-device conversion of 1,000,000 points through a viewport (CSystemWorldToViewportDC
// on a rotated view) against the same transform written directly: the point times the view
// matrix's elements (the MatrixStruct product), then origin and scale. The ratio is the
// viewport's overhead per point.
#include <benchmark/benchmark.h>

#include <drawbase/camera.h>
#include <drawbase/matrix.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <cmath>
#include <vector>

namespace {

constexpr std::size_t kPoints = 1000000;

std::vector<VertexStruct> Points() {
  std::vector<VertexStruct> pts(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    pts[i].x = std::fmod(i * 0.37, 100.0);
    pts[i].y = std::fmod(i * 0.71, 50.0);
    pts[i].z = std::fmod(i * 0.13, 10.0);
  }
  return pts;
}

// A viewport looking at the points from above and aside, fitted to an 800 x 600 device.
ViewportStruct* View() {
  ViewportStruct* vp = ViewportNewEx(0, 0);
  RECT r{0, 0, 800, 600};
  ViewportSetRect(vp, &r);
  CameraStruct* cam = CameraNewEx();
  VertexStruct eye{}, target{}, up{};
  eye.x = 150, eye.y = -100, eye.z = 80;
  target.x = 50, target.y = 25;
  up.z = 1;
  CameraSetParameters(cam, &eye, &target, &up);
  CameraMoveZ(cam, 0);
  ViewportSetCamera(vp, cam);
  ViewportUpdateCameraMatrix(vp);
  ViewportSetExtentsEx(vp, -80, -60, 0, 80, 60, 0, 3);
  return vp;
}

void BM_WorldToDevice1M_Ours(benchmark::State& state) {
  std::vector<VertexStruct> pts = Points();
  ViewportStruct* vp = View();
  VertexStruct out{};
  for (auto _ : state) {
    double sum = 0;
    for (const VertexStruct& p : pts) {
      CSystemWorldToViewportDC(vp, &p, &out);
      sum += out.x + out.y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  ViewportDispose(&vp);
}

void BM_WorldToDevice1M_Base(benchmark::State& state) {
  std::vector<VertexStruct> pts = Points();
  ViewportStruct* vp = View();
  const double* m = ViewportGetMatrix(vp)->m;
  double ox, sx, oy, sy;
  ViewportGetCoeffs(vp, &ox, &sx, &oy, &sy);
  for (auto _ : state) {
    double sum = 0;
    for (const VertexStruct& p : pts) {
      double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
      double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
      sum += (x - ox) * sx + (y - oy) * sy;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  ViewportDispose(&vp);
}

}  // namespace

BENCHMARK(BM_WorldToDevice1M_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldToDevice1M_Base)->Unit(benchmark::kMillisecond);
