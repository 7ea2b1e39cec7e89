// Matrix records: lifetime, products, inversion, coordinate-system changes and the queries
// that need no points.
#include <drawbase/foundation.h>
#include <drawbase/matrix.h>

#include "geometry/matrix_build.h"
#include "geometry/matrix_record.h"
#include "platform/memory.h"
#include "platform/record_pool.h"
#include "platform/trace.h"

#include <cmath>
#include <cstring>

namespace drawbase::geometry {

// A record is exactly the 16 elements, so a memcpy of sizeof m->m writes the whole record.
static_assert(sizeof(MatrixStruct) == 16 * sizeof(double), "a matrix record is 16 doubles");
static_assert(sizeof(MatrixStruct) <= platform::kPoolBlockSize[int(platform::PoolKind::Matrix)],
              "a matrix record must fit a block of the Matrix pool");

// Matrices are made and dropped by the thousands while drawing and regenerating; the pool's
// per-thread cache serves the usual create/dispose pair without a lock. Every function here
// writes the whole record, so it is taken without the zero fill.
MatrixStruct* AllocMatrix() {
  void* block = platform::Pool(platform::PoolKind::Matrix).AllocUnfilled();
  if (!block) {
    DB_TRACE("no memory for a matrix record");
    return nullptr;
  }
  return static_cast<MatrixStruct*>(block);
}

// A null e gives an all-zero matrix, not the identity. MatrixNewEx therefore returns zeros, while
// MatrixSingle passes kIdentity.
MatrixStruct* NewMatrix(const double* e) {
  MatrixStruct* m = AllocMatrix();
  if (m) {
    if (e)
      std::memcpy(m->m, e, sizeof m->m);
    else
      std::memset(m->m, 0, sizeof m->m);
  }
  return m;
}

void DisposeMatrix(MatrixStruct* m) { platform::Pool(platform::PoolKind::Matrix).Free(m); }

// Callers that read through this treat a null matrix as the identity, as MatrixEqual and
// MatrixOrthoParallel do.
const double* ElementsOf(const MatrixStruct* m) { return m ? m->m : kIdentity; }

namespace {

// *m re-expressed in the system cs (null: the identity, which changes nothing).
bool ToCS(MatrixStruct** m, const double* cs) {
  // Example: if cs has rows (0,1,0), (-1,0,0), (0,0,1) and t = (3,0,0), the new offset is
  // (0,-3,0). A null *m with a non-null cs takes this branch with t = 0, so it becomes a new
  // identity record.
  if (cs && (!*m || IsOffset((*m)->m))) {
    // A translation only needs its offset expressed along the axes of cs.
    Vec3 t = *m ? Row((*m)->m, 3) : Vec3{};
    double e[16];
    SetIdentity(e);
    SetRow(e, 3, {Dot(t, Row(cs, 0)), Dot(t, Row(cs, 1)), Dot(t, Row(cs, 2))});
    if (*m) {
      std::memcpy((*m)->m, e, sizeof e);
      return true;
    }
    *m = NewMatrix(e);
    return *m != nullptr;
  }
  // A null cs, or a null *m that reached here, leaves everything as it is.
  if (!cs || !*m) return true;
  double inverse[16];
  OrthoInvert(cs, inverse);
  // Multiply(a, b, out) applies a first and then b, as CombineInPlace uses it. So the steps are
  // cs, then *m, then the inverse of cs.
  Multiply(cs, (*m)->m, (*m)->m);
  Multiply((*m)->m, inverse, (*m)->m);
  return true;
}

void PlaneOf(const MatrixStruct* m, int orient, double p[4]) {
  if (!m) {
    // A null matrix stands for the plane z = 0.
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0;
    return;
  }
  Vec3 n = Row(m->m, 2);
  p[0] = n.x, p[1] = n.y, p[2] = n.z;
  // The normal is row 2 and d = -n·origin, with the origin taken from row 3. Example: row 2 =
  // (0,0,-2) and row 3 = (0,0,5) give (0,0,-2,10).
  p[3] = -Dot(n, Row(m->m, 3));
  // Flips all four terms so that the first non-zero normal component is positive. In the example,
  // (0,0,-2,10) becomes (0,0,2,-10).
  if (orient) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(p[k]) > kZero) {
        if (p[k] < 0)
          for (int i = 0; i < 4; ++i) p[i] = -p[i];
        break;
      }
    }
  }
  // Scales so the normal has unit length, giving (0,0,1,-5) in the example. Components within
  // tolerance of zero are then snapped to exactly 0.
  double len = Length({p[0], p[1], p[2]});
  if (len > kZero)
    for (int i = 0; i < 4; ++i) p[i] /= len;
  for (int i = 0; i < 4; ++i)
    if (IsZero(p[i])) p[i] = 0;
}

}  // namespace
}  // namespace drawbase::geometry

using namespace drawbase::geometry;

// ---- construction and lifetime -------------------------------------------------------------

extern "C" DRAWBASE_API MatrixStruct* MatrixNewEx(void) { return NewMatrix(nullptr); }

extern "C" DRAWBASE_API MatrixStruct* MatrixSingle(void) { return NewMatrix(kIdentity); }

extern "C" DRAWBASE_API void MatrixDispose(MatrixStruct** m) {
  if (!m || !*m) return;
  DisposeMatrix(*m);
  *m = nullptr;
}

extern "C" DRAWBASE_API MatrixStruct* MatrixCopyEx(const MatrixStruct* m) {
  return m ? NewMatrix(m->m) : nullptr;
}

// ---- combination and inversion -------------------------------------------------------------

extern "C" DRAWBASE_API MatrixStruct* MatrixMatrixMultiplyEx(const MatrixStruct* a, const MatrixStruct* b) {
  // If one input is null, the result is a copy of the other. If both are null,
  // MatrixCopyEx(nullptr) returns null.
  if (!a || !b) return MatrixCopyEx(a ? a : b);
  MatrixStruct* r = AllocMatrix();
  // The product applies b first and then a.
  if (r) Multiply(b->m, a->m, r->m);
  return r;
}

namespace {
// *m combined in place with x: "*m then x" or, with x_first, "x then *m". A null x changes
// nothing; a null *m becomes a copy of x.
int CombineInPlace(MatrixStruct** m, const MatrixStruct* x, bool x_first, const char* what) {
  if (!m) {
    DB_TRACE("%s: null matrix address", what);
    return 0;
  }
  if (!x) return 1;
  if (!*m) {
    *m = NewMatrix(x->m);
    return *m != nullptr;
  }
  if (x_first)
    Multiply(x->m, (*m)->m, (*m)->m);
  else
    Multiply((*m)->m, x->m, (*m)->m);
  return 1;
}
}  // namespace

extern "C" DRAWBASE_API int MatrixMultiplyLeft(const MatrixStruct* a, MatrixStruct** m) {
  // The result is "*m, then a".
  return CombineInPlace(m, a, false, "MatrixMultiplyLeft");
}

extern "C" DRAWBASE_API int MatrixMultiplyRight(MatrixStruct** m, const MatrixStruct* b) {
  // The result is "b, then *m".
  return CombineInPlace(m, b, true, "MatrixMultiplyRight");
}

extern "C" DRAWBASE_API MatrixStruct* MatrixInvert(const MatrixStruct* m) {
  if (!m) return nullptr;
  double inverse[16];
  if (!InvertAffine(m->m, inverse)) {
    DB_TRACE("MatrixInvert: singular or non-finite matrix");
    // Failure sets DB_RESULT_SINGULAR_MATRIX as well as returning null.
    DBAPISetResult(DB_RESULT_SINGULAR_MATRIX);
    return nullptr;
  }
  return NewMatrix(inverse);
}

extern "C" DRAWBASE_API MatrixStruct* MatrixOrthoInvertEx(const MatrixStruct* m) {
  if (!m) return nullptr;
  if (!AllFinite(m->m)) {
    DB_TRACE("MatrixOrthoInvertEx: non-finite matrix");
    DBAPISetResult(DB_RESULT_SINGULAR_MATRIX);
    return nullptr;
  }
  double inverse[16];
  // OrthoInvert has no failure path. Only non-finite input is rejected above.
  OrthoInvert(m->m, inverse);
  return NewMatrix(inverse);
}

extern "C" DRAWBASE_API int MatrixTranslateToCS(MatrixStruct** m, const MatrixStruct* cs) {
  if (!m) {
    DB_TRACE("MatrixTranslateToCS: null matrix address");
    return 0;
  }
  return ToCS(m, cs ? cs->m : nullptr);
}

extern "C" DRAWBASE_API int MatrixTranslateFromCS(MatrixStruct** m, const MatrixStruct* cs) {
  if (!m) {
    DB_TRACE("MatrixTranslateFromCS: null matrix address");
    return 0;
  }
  double inverse[16];
  // cs is used through its inverse. When cs is null, the uninitialised buffer is never read,
  // because ToCS receives nullptr.
  if (cs) OrthoInvert(cs->m, inverse);
  if (*m) return ToCS(m, cs ? inverse : nullptr);
  if (!cs) return 1;
  *m = NewMatrix(inverse);
  return *m != nullptr;
}

extern "C" DRAWBASE_API int MatrixOrthoNormalize(MatrixStruct** m, int force) {
  if (!m) {
    DB_TRACE("MatrixOrthoNormalize: null matrix address");
    return 0;
  }
  // A null *m is left as it is and still counts as success.
  if (*m) OrthoNormalize((*m)->m, force != 0);
  return 1;
}

// ---- queries -----------------------------------------------------------------------------------

extern "C" DRAWBASE_API int MatrixIsIdentity(const MatrixStruct* m) { return !m || IsIdentity(m->m); }

extern "C" DRAWBASE_API int MatrixEqual(const MatrixStruct* a, const MatrixStruct* b) {
  if (a == b) return 1;
  const double* ea = ElementsOf(a);
  const double* eb = ElementsOf(b);
  // Each element must be within 1e-10. Written negated so that NaN compares unequal.
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(ea[i] - eb[i]) <= 1e-10)) return 0;
  return 1;
}

extern "C" DRAWBASE_API int MatrixIsOrtho(const MatrixStruct* m) { return !m || IsOrtho(m->m); }

extern "C" DRAWBASE_API int MatrixIsOffset(const MatrixStruct* m) { return !m || IsOffset(m->m); }

extern "C" DRAWBASE_API int MatrixIsRotated(const MatrixStruct* m) {
  if (!m) return 0;
  const double* e = m->m;
  // Returns 1 when any off-diagonal term of the 3x3 part is non-zero, or when the diagonal is not
  // one positive uniform scale. A uniform scale of 2 gives 0; a mirror with e[0] = -1 gives 1.
  return !IsZero(e[1]) || !IsZero(e[2]) || !IsZero(e[4]) || !IsZero(e[6]) || !IsZero(e[8]) ||
         !IsZero(e[9]) || !(e[0] > 0) || !FuzzyEqual(e[5], e[0]) || !FuzzyEqual(e[10], e[0]);
}

extern "C" DRAWBASE_API int MatrixIsOffsetZ(const MatrixStruct* m) { return m && IsShiftZOnly(m->m); }

extern "C" DRAWBASE_API int MatrixIsProjection(const MatrixStruct* m) {
  if (!m) return 1;
  // Looks only at the x and y components of row 2, so a z axis tilted by less than about 0.005
  // still counts. A null matrix counts as a projection.
  return std::hypot(m->m[8], m->m[9]) < 0.005;
}

extern "C" DRAWBASE_API double MatrixDeterminant(const MatrixStruct* m) { return m ? Determinant3(m->m) : 1.0; }

extern "C" DRAWBASE_API double MatrixGetScale(const MatrixStruct* m) {
  if (!m) return 1.0;
  // The square root of the absolute 2x2 xy determinant. A uniform scale of 3 gives sqrt(9) = 3.
  return std::sqrt(std::fabs(m->m[0] * m->m[5] - m->m[1] * m->m[4]));
}

extern "C" DRAWBASE_API double MatrixOrthoError(const MatrixStruct* m) {
  if (!m) return 0.0;
  // The largest of three deviations: |1 - |det||, each row length's distance from 1, and each
  // pair's cosine. A zero-length pair counts as cosine 1.
  double error = std::fabs(1 - std::fabs(Determinant3(m->m)));
  double len[3];
  for (int i = 0; i < 3; ++i) {
    len[i] = Length(Row(m->m, i));
    error = std::fmax(error, std::fabs(1 - len[i]));
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      double l = len[i] * len[j];
      double cosine = l > 0 ? std::fabs(Dot(Row(m->m, i), Row(m->m, j))) / l : 1.0;
      error = std::fmax(error, cosine);
    }
  return error;
}

extern "C" DRAWBASE_API int MatrixOrthoParallel(const MatrixStruct* a, const MatrixStruct* b) {
  Vec3 za = Row(ElementsOf(a), 2), zb = Row(ElementsOf(b), 2);
  // Only the z rows are compared. A null matrix contributes (0,0,1).
  return std::fabs(za.x - zb.x) <= 1e-10 && std::fabs(za.y - zb.y) <= 1e-10 && std::fabs(za.z - zb.z) <= 1e-10;
}

extern "C" DRAWBASE_API int MatrixGetPlane(const MatrixStruct* m, double* a, double* b, double* c, double* d,
                                           int orient) {
  double p[4];
  PlaneOf(m, orient, p);
  double* out[4] = {a, b, c, d};
  // Null output pointers are skipped. The call always returns 1.
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = p[i];
  return 1;
}

extern "C" DRAWBASE_API int IsMatrixOnWorkPlane(const MatrixStruct* m1, const MatrixStruct* m2, int orient) {
  double p1[4], p2[4];
  PlaneOf(m1, orient, p1);
  PlaneOf(m2, orient, p2);
  // Both planes are normalised first. Planes with opposite normals match only when orient makes
  // their signs agree.
  for (int i = 0; i < 4; ++i)
    if (!FuzzyEqual(p1[i], p2[i])) return 0;
  return 1;
}

extern "C" DRAWBASE_API int MatrixBasesHasShiftZOnly(const MatrixStruct* a, const MatrixStruct* b) {
  // When both are the identity (null included), the result is 0, not a z shift.
  if (MatrixIsIdentity(a) && MatrixIsIdentity(b)) return 0;
  double e[16];
  if (!a) {
    SetIdentity(e);
  } else if (!InvertAffine(a->m, e)) {
    DB_TRACE("MatrixBasesHasShiftZOnly: singular basis");
    return 0;
  }
  // b, then the inverse of a: what is left of b in a's own coordinates.
  Multiply(ElementsOf(b), e, e);
  // Returns 1 only when what is left is a pure translation along z of non-zero length.
  return IsShiftZOnly(e);
}

extern "C" DRAWBASE_API int MatrixIsScale(const MatrixStruct* m) {
  if (!m) return 0;
  for (int i = 0; i < 3; ++i)
    if (!FuzzyEqual(LengthSq(Row(m->m, i)), 1.0)) return 1;
  return 0;
}
