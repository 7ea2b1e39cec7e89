// Redraw benchmarks, each against a baseline measured in the same run:
//   Clip     the clip of ViewportLineTo (outcodes, trivial accept and reject, the parametric
//            cut) over a polyline of 1,000,000 segments, against a plain Liang-Barsky clip of
//            the same segments: "Chords" joins random points of an area nine times the
//            window's (most segments cross or pass it: the hard case), "Zoomed" walks in short
//            steps over the same area (a drawing seen zoomed in: most segments lie wholly
//            inside or wholly beside the window);
//   Dashed   ViewportLineTo of 100,000 segments cut into a dashed pattern, against the same
//            segments drawn solid (output to a vectorizer that takes it and does nothing).
#include <benchmark/benchmark.h>

#include <drawbase/linestyle.h>
#include <drawbase/redraw.h>
#include <drawbase/vertex.h>
#include <drawbase/viewport.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "redraw/line_clip.h"

namespace {

constexpr std::size_t kSegments = 1000000;

struct Points {
  std::vector<double> x, y;
};

// Points over three times the window (0..100) in each direction: independent (chords) or a
// walk of short steps (zoomed).
const Points& Walk(bool chords) {
  static Points sets[2] = {[] {
                             Points w;
                             std::mt19937_64 rng(20);
                             std::uniform_real_distribution<double> d(-100, 200), step(-1, 1);
                             double x = 50, y = 50;
                             for (std::size_t i = 0; i <= kSegments; ++i) {
                               x = std::clamp(x + step(rng), -100.0, 200.0);
                               y = std::clamp(y + step(rng), -100.0, 200.0);
                               w.x.push_back(x), w.y.push_back(y);
                             }
                             return w;
                           }(),
                           [] {
                             Points w;
                             std::mt19937_64 rng(20);
                             std::uniform_real_distribution<double> d(-100, 200);
                             for (std::size_t i = 0; i <= kSegments; ++i) w.x.push_back(d(rng)), w.y.push_back(d(rng));
                             return w;
                           }()};
  return sets[chords ? 1 : 0];
}

void ClipOurs(benchmark::State& state, bool chords) {
  const Points& p = Walk(chords);
  const drawbase::redraw::Window w{0, 100, 0, 100};
  for (auto _ : state) {
    double sum = 0;
    uint8_t from = drawbase::redraw::Outcode(w, 0, p.x[0], p.y[0]);
    for (std::size_t i = 1; i <= kSegments; ++i) {
      uint8_t to = drawbase::redraw::Outcode(w, 0, p.x[i], p.y[i]);
      if ((from | to) == 0) {
        sum += 1;
      } else if (!(from & to)) {
        double t0, t1;
        drawbase::redraw::ClipParameters(w, 0, from, to, p.x[i - 1], p.y[i - 1], p.x[i] - p.x[i - 1],
                                         p.y[i] - p.y[i - 1], &t0, &t1);
        if (t1 > t0) sum += t0 + t1;
      }
      from = to;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kSegments));
}

// The textbook parametric clip: four edges, each narrowing [t0, t1].
inline bool LiangBarsky(double x0, double y0, double x1, double y1, double xmin, double xmax, double ymin,
                        double ymax, double* t0, double* t1) {
  double dx = x1 - x0, dy = y1 - y0;
  double p[4] = {-dx, dx, -dy, dy};
  double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  double a = 0, b = 1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double r = q[i] / p[i];
    if (p[i] < 0) {
      if (r > b) return false;
      if (r > a) a = r;
    } else {
      if (r < a) return false;
      if (r < b) b = r;
    }
  }
  *t0 = a, *t1 = b;
  return true;
}

void ClipBase(benchmark::State& state, bool chords) {
  const Points& p = Walk(chords);
  for (auto _ : state) {
    double sum = 0;
    for (std::size_t i = 1; i <= kSegments; ++i) {
      double t0, t1;
      if (LiangBarsky(p.x[i - 1], p.y[i - 1], p.x[i], p.y[i], 0, 100, 0, 100, &t0, &t1)) {
        if (t0 == 0 && t1 == 1)
          sum += 1;
        else if (t1 > t0)
          sum += t0 + t1;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kSegments));
}

void BM_ClipChords1M_Ours(benchmark::State& state) { ClipOurs(state, true); }
void BM_ClipChords1M_Base(benchmark::State& state) { ClipBase(state, true); }
void BM_ClipZoomed1M_Ours(benchmark::State& state) { ClipOurs(state, false); }
void BM_ClipZoomed1M_Base(benchmark::State& state) { ClipBase(state, false); }

// Styled against solid: 100,000 segments of 5 units inside the window, 10 device units per
// unit, a pattern of one unit (a dash of 0.6, a gap of 0.2, a dot, a gap of 0.2).
constexpr std::size_t kStyledSegments = 100000;

int Swallow(void*, const POINT*, const float*, const uint32_t*, int32_t) { return 1; }

void DrawSegments(benchmark::State& state, bool dashed) {
  ViewportStruct* vp = ViewportNewEx(0, 0);
  ViewportResetCoeffs(vp, 0, 10, 0, -10);
  ViewportSetLOGPIXELSX(vp, 96);
  ExtentsSet(ViewportGetExtents(vp), 0, 0, 0, 100, 100, 0);
  tagDBVECTORIZER sink{DB_VECTORIZE_POLYLINES, nullptr, Swallow};
  LineStyleStruct style{};
  style.count = 4;
  style.items[0] = 0.6, style.items[1] = -0.2, style.items[2] = 0, style.items[3] = -0.2;
  style.length = 1.0;
  std::vector<VertexStruct*> v;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> d(10, 90), a(0, 6.283185307179586);
  for (std::size_t i = 0; i < kStyledSegments; ++i) {
    double x = d(rng), y = d(rng), t = a(rng);
    v.push_back(VertexNewEx(x, y, 0));
    v.push_back(VertexNewEx(x + 5 * std::cos(t), y + 5 * std::sin(t), 0));
  }
  for (auto _ : state) {
    CDrawingRedraw r(nullptr, vp, nullptr, nullptr, nullptr, &sink);
    if (dashed) r.SetupLinePattern(vp, &style, 1.0, 0);
    for (std::size_t i = 0; i < v.size(); i += 2) {
      r.ViewportMoveTo(vp, v[i], 0);
      r.ViewportLineTo(vp, v[i + 1], 0);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations() * kStyledSegments));
  for (VertexStruct*& p : v) VertexDispose(&p);
  ViewportDispose(&vp);
}

void BM_StyledSegments_Ours(benchmark::State& state) { DrawSegments(state, true); }
void BM_StyledSegments_Base(benchmark::State& state) { DrawSegments(state, false); }

}  // namespace

BENCHMARK(BM_ClipChords1M_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipChords1M_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipZoomed1M_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipZoomed1M_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyledSegments_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyledSegments_Base)->Unit(benchmark::kMillisecond);
