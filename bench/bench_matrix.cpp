// Matrix products, inversion and point transforms against Eigen's Matrix4d, same data, same
// run. Our side goes through the exported functions (each product or inverse is a new pool
// record that is disposed again) and, for points, through the transform the library applies
// to its vertex records; the baseline keeps its matrices as stack values.
#include <benchmark/benchmark.h>

#include <drawbase/matrix.h>
#include <drawbase/vertex.h>

#include "../src/geometry/matrix_math.h"

#include <Eigen/Dense>

#include <vector>

namespace {

// A rotation, scale and translation: a typical placement matrix, invertible and affine.
MatrixStruct* Placement(double angle, double s, double tx) {
  MatrixStruct* m = MatrixRotateZEx(nullptr, angle, nullptr);
  MatrixStruct* tilt = MatrixRotateXEx(nullptr, angle / 3, nullptr);
  MatrixMultiplyLeft(tilt, &m);
  for (int i = 0; i < 12; ++i) m->m[i] *= (i % 4 == 3) ? 1 : s;
  m->m[12] = tx, m->m[13] = -2 * tx, m->m[14] = 0.5;
  MatrixDispose(&tilt);
  return m;
}

// The same matrix for Eigen. Eigen's natural convention is column vectors (p' = M p), so the
// baseline keeps the transpose: its products and inverses are the same arithmetic.
Eigen::Matrix4d ToEigen(const MatrixStruct* m) {
  Eigen::Matrix4d e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(c, r) = m->m[4 * r + c];
  return e;
}

void BM_Multiply_Ours(benchmark::State& state) {
  MatrixStruct* a = Placement(0.3, 1.5, 2);
  MatrixStruct* b = Placement(-1.1, 0.5, -7);
  for (auto _ : state) {
    MatrixStruct* c = MatrixMatrixMultiplyEx(a, b);
    benchmark::DoNotOptimize(c);
    MatrixDispose(&c);
    std::swap(a, b);
  }
  MatrixDispose(&a);
  MatrixDispose(&b);
}

void BM_Multiply_Base(benchmark::State& state) {
  MatrixStruct* ma = Placement(0.3, 1.5, 2);
  MatrixStruct* mb = Placement(-1.1, 0.5, -7);
  Eigen::Matrix4d a = ToEigen(ma), b = ToEigen(mb);
  for (auto _ : state) {
    Eigen::Matrix4d c = a * b;
    benchmark::DoNotOptimize(c.data());
    benchmark::ClobberMemory();
    std::swap(a, b);
  }
  MatrixDispose(&ma);
  MatrixDispose(&mb);
}

// In place, as the library composes a graphic's matrix: no record is made.
void BM_MultiplyInPlace_Ours(benchmark::State& state) {
  MatrixStruct* a = Placement(0.3, 1.0, 2);
  MatrixStruct* m = Placement(-1.1, 1.0, -7);
  for (auto _ : state) {
    MatrixMultiplyLeft(a, &m);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
  MatrixDispose(&a);
  MatrixDispose(&m);
}

void BM_MultiplyInPlace_Base(benchmark::State& state) {
  MatrixStruct* ma = Placement(0.3, 1.0, 2);
  MatrixStruct* mm = Placement(-1.1, 1.0, -7);
  Eigen::Matrix4d a = ToEigen(ma), m = ToEigen(mm);
  for (auto _ : state) {
    m = a * m;
    benchmark::DoNotOptimize(m.data());
    benchmark::ClobberMemory();
  }
  MatrixDispose(&ma);
  MatrixDispose(&mm);
}

void BM_Invert_Ours(benchmark::State& state) {
  MatrixStruct* a = Placement(0.3, 1.5, 2);
  for (auto _ : state) {
    MatrixStruct* inv = MatrixInvert(a);
    benchmark::DoNotOptimize(inv);
    MatrixDispose(&inv);
  }
  MatrixDispose(&a);
}

void BM_Invert_Base(benchmark::State& state) {
  MatrixStruct* ma = Placement(0.3, 1.5, 2);
  Eigen::Matrix4d a = ToEigen(ma);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.data());
    Eigen::Matrix4d inv = a.inverse();
    benchmark::DoNotOptimize(inv.data());
    benchmark::ClobberMemory();
  }
  MatrixDispose(&ma);
}

// The arithmetic alone, as the viewport and camera code call it on their own matrices.
void BM_InvertArithmetic_Ours(benchmark::State& state) {
  MatrixStruct* a = Placement(0.3, 1.5, 2);
  double inv[16];
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(drawbase::geometry::InvertAffine(a->m, inv));
    benchmark::DoNotOptimize(inv);
    benchmark::ClobberMemory();
  }
  MatrixDispose(&a);
}

void BM_InvertArithmetic_Base(benchmark::State& state) { BM_Invert_Base(state); }

constexpr std::size_t kPoints = 1000000;

std::vector<VertexStruct> Points() {
  std::vector<VertexStruct> pts(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    pts[i].flags = DB_VRT_FLAGS_NEW;
    pts[i].x = double(i % 1000);
    pts[i].y = double(i / 1000);
    pts[i].z = double(i % 7);
  }
  return pts;
}

// 1,000,000 vertex records transformed in place, p' = p * M.
void BM_Transform1M_Ours(benchmark::State& state) {
  std::vector<VertexStruct> pts = Points();
  MatrixStruct* m = Placement(0.3, 1.0, 2);
  for (auto _ : state) {
    for (VertexStruct& v : pts) {
      drawbase::geometry::Vec3 p = drawbase::geometry::TransformPoint(m->m, {v.x, v.y, v.z});
      v.x = p.x, v.y = p.y, v.z = p.z;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  MatrixDispose(&m);
}

void BM_Transform1M_Base(benchmark::State& state) {
  std::vector<VertexStruct> pts = Points();
  MatrixStruct* mm = Placement(0.3, 1.0, 2);
  Eigen::Matrix4d m = ToEigen(mm);
  for (auto _ : state) {
    for (VertexStruct& v : pts) {
      Eigen::Vector4d p = m * Eigen::Vector4d(v.x, v.y, v.z, 1.0);
      v.x = p.x(), v.y = p.y(), v.z = p.z();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  MatrixDispose(&mm);
}

// The same through the exported per-vertex transform, as graphics code transforms its rings.
void BM_VertexTransform1M_Ours(benchmark::State& state) {
  std::vector<VertexStruct> pts = Points();
  MatrixStruct* m = Placement(0.3, 1.0, 2);
  for (auto _ : state) {
    for (VertexStruct& v : pts) VertexTransform(&v, m);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  MatrixDispose(&m);
}

void BM_VertexTransform1M_Base(benchmark::State& state) { BM_Transform1M_Base(state); }

}  // namespace

BENCHMARK(BM_Multiply_Ours);
BENCHMARK(BM_Multiply_Base);
BENCHMARK(BM_MultiplyInPlace_Ours);
BENCHMARK(BM_MultiplyInPlace_Base);
BENCHMARK(BM_Invert_Ours);
BENCHMARK(BM_Invert_Base);
BENCHMARK(BM_InvertArithmetic_Ours);
BENCHMARK(BM_InvertArithmetic_Base);
BENCHMARK(BM_Transform1M_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transform1M_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexTransform1M_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VertexTransform1M_Base)->Unit(benchmark::kMillisecond);
