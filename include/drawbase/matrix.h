/* Matrices and vectors: the 4x4 transformation records of the drawing database.
 *
 * A matrix is 16 doubles stored row by row. Rows 0 to 2 (elements 0-2, 4-6, 8-10) are the
 * images of the x, y and z axes, row 3 (elements 12-14) is the translation; elements 3, 7 and
 * 11 are 0 and element 15 is 1 in every matrix built here. Points are row vectors multiplied on
 * the left: (x, y, z) becomes (x*m0 + y*m4 + z*m8 + m12, x*m1 + y*m5 + z*m9 + m13,
 * x*m2 + y*m6 + z*m10 + m14); a direction uses the same rows without the translation.
 * "A then B" means: apply A to a point first, then B; as a product that is A*B.
 *
 * A null matrix handle means the identity wherever a function accepts one: queries answer as
 * for the identity and products return a copy of the other operand. Every function that
 * returns a matrix returns a new record that the caller owns and frees with MatrixDispose.
 *
 * Failure signals. Because null also means the identity, a creator that returns null for
 * another reason says so through the result code (DBAPIResult, foundation.h):
 *   - 1 (out of memory): the record could not be allocated. Every creator sets it.
 *   - DB_RESULT_SINGULAR_MATRIX: MatrixInvert or MatrixOrthoInvertEx was given a singular or
 *     nearly singular matrix, or one with infinite or NaN elements; no matrix is returned.
 * A caller that must tell "identity" from "failure" clears the code (DBAPIResult(1)) before
 * the call and reads it after a null result. A null result with the code still 0 is the
 * identity.
 *
 * Vertices used as points and vectors are VertexStruct records (vertex.h); only their x, y, z
 * coordinates matter here. A null vertex counts as the point (0, 0, 0) unless a function says
 * otherwise.
 *
 * Tolerances: lengths, components and dot products count as zero when their magnitude is at
 * most 1e-7. MatrixEqual and MatrixOrthoParallel compare elements with 1e-10. "Fuzzy" equality
 * of two doubles compares the high 32 bits of their representation, a relative tolerance of
 * about 2^-16. The rotation functions give a cosine of exactly -1 for an angle of +-pi and a
 * sine of exactly +-1 for +-pi/2.
 */
/* Threads: the functions keep no state besides the matrix record pool, which is safe from any
 * thread. Any thread may call them; a matrix is used from one thread at a time. */
#ifndef DRAWBASE_MATRIX_H
#define DRAWBASE_MATRIX_H

#include <drawbase/types.h>

/* The matrix record; handles are pointers to it. */
struct MatrixStruct {
  double m[16];
};

/* Result code of an inversion that has no valid answer. */
#define DB_RESULT_SINGULAR_MATRIX 2

DRAWBASE_BEGIN_C

/* ---- construction and lifetime ----------------------------------------------------------- */

/* A new record with every element 0 (not a valid transform until filled). */
DRAWBASE_API MatrixStruct* MatrixNewEx(void);
/* A new identity matrix. */
DRAWBASE_API MatrixStruct* MatrixSingle(void);
/* Frees *m and sets it to null; a null m or *m is a no-op. */
DRAWBASE_API void MatrixDispose(MatrixStruct** m);
/* A new copy of m; null for a null m (the identity). */
DRAWBASE_API MatrixStruct* MatrixCopyEx(const MatrixStruct* m);
/* Fills m in place: rows 0-2 = xPt - origin, yPt - origin, zPt - origin, row 3 = origin,
 * elements 3, 7, 11 = 0 and 15 = 1. Returns 1, or 0 for a null m. */
DRAWBASE_API int MatrixSet(MatrixStruct* m, const VertexStruct* origin, const VertexStruct* xPt,
                           const VertexStruct* yPt, const VertexStruct* zPt);
/* A copy of m with v added to the translation; for a null m the pure translation by v. */
DRAWBASE_API MatrixStruct* MatrixOffsetEx(const MatrixStruct* m, const VertexStruct* v);
/* m then a scaling by (s.x, s.y, s.z) about center (the origin when center is null). A null s
 * scales by 1. */
DRAWBASE_API MatrixStruct* MatrixScaleEx(const MatrixStruct* m, const VertexStruct* s,
                                         const VertexStruct* center);
/* m then a rotation by angle radians about the axis parallel to x (y, z) through center (the
 * origin when null). Positive angles turn y toward z (about x), z toward x (about y), x toward
 * y (about z). */
DRAWBASE_API MatrixStruct* MatrixRotateXEx(const MatrixStruct* m, double angle, const VertexStruct* center);
DRAWBASE_API MatrixStruct* MatrixRotateYEx(const MatrixStruct* m, double angle, const VertexStruct* center);
DRAWBASE_API MatrixStruct* MatrixRotateZEx(const MatrixStruct* m, double angle, const VertexStruct* center);
/* MatrixRotateXEx, MatrixRotateYEx or MatrixRotateZEx for axis 'X', 'Y' or 'Z' (either case);
 * null for any other character (result code unchanged). */
DRAWBASE_API MatrixStruct* MatrixRotateEx(const MatrixStruct* m, char axis, double angle,
                                          const VertexStruct* center);
/* Scale by `scale` (all three axes) and turn about z by `angle` about `origin`, then move by
 * `offset`: translation by -origin, scaling, rotation, translation by origin + offset. */
DRAWBASE_API MatrixStruct* MatrixNewOSRzEx(const VertexStruct* origin, const VertexStruct* offset,
                                           double scale, double angle);
/* Rotation by angle about the line through p0 and p1 (positive: counter-clockwise when looking
 * from p1 toward p0). Null when the points are closer than 1e-7 (result code unchanged). */
DRAWBASE_API MatrixStruct* MatrixRotateAxis(const VertexStruct* p0, const VertexStruct* p1, double angle);
/* Rotation about origin that turns the direction p1 - origin into p2 - origin: the identity
 * when two of the points coincide, a half turn for opposite directions. */
DRAWBASE_API MatrixStruct* MatrixRotateVector1ToVector2(const VertexStruct* origin, const VertexStruct* p1,
                                                        const VertexStruct* p2);
/* The slant of text: S = identity with m4 = -tan(angle) (x' = x - y*tan) and, when shiftFlag is
 * non-zero, m12 = tan(angle)*L with L = |p2 - p1| (1 when a point is null). With both points
 * (and p2 - p1 not vertical) the shear acts in the frame of the baseline p1 -> p2: the result
 * is "inverse of F, then S" where F has rows (dy, -dx, 0), (dx, dy, 0), (0, 0, 1) and
 * translation p1, (dx, dy) = (p2 - p1).xy / L. */
DRAWBASE_API MatrixStruct* MatrixShear(double angle, const VertexStruct* p1, const VertexStruct* p2, int shiftFlag);
/* World to local coordinates of the basis (origin, axis points): a point's coordinates along
 * the unit axis directions. One zero-length axis is rebuilt from the other two by the cross
 * product. When the points do not span a basis (two zero axes, parallel or nearly parallel
 * axes, huge or non-finite elements) the identity is returned with *ok = 0; else *ok = 1.
 * ok may be null. */
DRAWBASE_API MatrixStruct* MatrixBasisTo(const VertexStruct* origin, const VertexStruct* xPt,
                                         const VertexStruct* yPt, const VertexStruct* zPt, int* ok);
/* Local coordinates of the basis to world: rows are the unit axis directions (for
 * perpendicular axes) and the translation is origin; the identity when there is no basis. */
DRAWBASE_API MatrixStruct* MatrixBasisFm(const VertexStruct* origin, const VertexStruct* xPt,
                                         const VertexStruct* yPt, const VertexStruct* zPt);
/* Maps basis 1 onto basis 2: MatrixBasisTo of basis 1 then MatrixBasisFm of basis 2. With
 * scaleFlag the axes are also scaled by |axis 2| / |axis 1| (1 where |axis 1| <= 1e-7) and the
 * result is returned as built; without it the result is orthonormalised (not forced). */
DRAWBASE_API MatrixStruct* MatrixBasis1ToBasis2(const VertexStruct* o1, const VertexStruct* x1,
                                                const VertexStruct* y1, const VertexStruct* z1,
                                                const VertexStruct* o2, const VertexStruct* x2,
                                                const VertexStruct* y2, const VertexStruct* z2, int scaleFlag);
/* World to plane and plane to world for the plane through origin with its x axis toward xPt
 * and yPt in the plane; the plane's y axis is perpendicular to x, on the side of yPt. */
DRAWBASE_API MatrixStruct* MatrixPlaneTo(const VertexStruct* origin, const VertexStruct* xPt,
                                         const VertexStruct* yPt, int* ok);
DRAWBASE_API MatrixStruct* MatrixPlaneFrom(const VertexStruct* origin, const VertexStruct* xPt,
                                           const VertexStruct* yPt);
/* A local system (plane to world) on the plane a*x + b*y + c*z + d = 0: z along (a, b, c). */
DRAWBASE_API MatrixStruct* MatrixFromPlane(double a, double b, double c, double d);
/* A new free vertex origin + (p1 - origin) x (p2 - origin); a null origin counts as (0, 0, 0).
 * Null (result code 1) when the vertex cannot be allocated. */
DRAWBASE_API VertexStruct* OrtoVector(const VertexStruct* origin, const VertexStruct* p1, const VertexStruct* p2);

/* ---- combination and inversion ------------------------------------------------------------ */

/* A new matrix "b then a" (the product b*a); with one operand null a copy of the other. */
DRAWBASE_API MatrixStruct* MatrixMatrixMultiplyEx(const MatrixStruct* a, const MatrixStruct* b);
/* In place: *m becomes "*m then a"; a null *m becomes a copy of a; nothing happens for a null
 * a. Returns 1, or 0 for a null m or when a copy cannot be allocated (*m unchanged). */
DRAWBASE_API int MatrixMultiplyLeft(const MatrixStruct* a, MatrixStruct** m);
/* In place: *m becomes "b then *m"; a null *m becomes a copy of b; nothing happens for a null
 * b. Returns 1, or 0 for a null m or when a copy cannot be allocated (*m unchanged). */
DRAWBASE_API int MatrixMultiplyRight(MatrixStruct** m, const MatrixStruct* b);
/* A new general affine inverse (3x3 part by cofactors, translation -(t * inverse)). Null for
 * a null m (the identity is its own inverse, result code unchanged). Null with result code
 * DB_RESULT_SINGULAR_MATRIX for a singular or nearly singular 3x3 part (|det| at most 1e-12
 * times the product of the row lengths) or non-finite elements: a garbage inverse is never
 * returned. */
DRAWBASE_API MatrixStruct* MatrixInvert(const MatrixStruct* m);
/* A new inverse valid for a matrix with an orthonormal 3x3 part: transposed 3x3, translation
 * -(t * R^T). Null for a null m; null with DB_RESULT_SINGULAR_MATRIX for non-finite
 * elements. */
DRAWBASE_API MatrixStruct* MatrixOrthoInvertEx(const MatrixStruct* m);
/* In place: *m re-expressed in the coordinate system cs. A null or pure-translation *m with a
 * non-null cs becomes the translation (t*row0(cs), t*row1(cs), t*row2(cs)); otherwise *m
 * becomes "cs, then *m, then the orthonormal inverse of cs". Returns 1, 0 for a null m or an
 * allocation failure. */
DRAWBASE_API int MatrixTranslateToCS(MatrixStruct** m, const MatrixStruct* cs);
/* The reverse: with a non-null *m, MatrixTranslateToCS with the orthonormal inverse of cs;
 * a null *m becomes that inverse. */
DRAWBASE_API int MatrixTranslateFromCS(MatrixStruct** m, const MatrixStruct* cs);
/* In place: makes the 3x3 part of *m orthonormal, keeping the translation. Unless force is
 * set, an orthonormal *m with determinant 1 is left as it is. A nearly orthonormal part (row
 * lengths squared within 0.1 of 1, column dot products at most 0.9) is rebuilt from rows 0 and
 * 1 (row 2 = row 0 x row 1, row 0 = row 1 x row 2, all unit length), so a reflection becomes
 * a rotation; any other part is replaced by the plane system of rows 0 and 1
 * (MatrixPlaneFrom), or by the identity part when those span no plane. The record is changed
 * in place (the handle stays valid); a null *m is left null. Returns 1, or 0 for a null m. */
DRAWBASE_API int MatrixOrthoNormalize(MatrixStruct** m, int force);
/* Decomposes m: *translation = image of the origin, *scale = lengths of the images of the unit
 * axes, *rotation = the basis of their directions (MatrixBasisFm). An existing *rotation is
 * freed; missing vertices are created. A null or identity m gives translation 0, scale 1 and
 * no rotation. Returns 1, or 0 (freeing what it created) on allocation failure or a null
 * output pointer. */
DRAWBASE_API int MatrixSeparate(const MatrixStruct* m, VertexStruct** translation, VertexStruct** scale,
                                MatrixStruct** rotation);

/* ---- queries --------------------------------------------------------------------------- */

/* 1 when all 16 elements are within 1e-7 of the identity's; 1 for null. */
DRAWBASE_API int MatrixIsIdentity(const MatrixStruct* m);
/* 1 for the same handle, null against an identity (elements within 1e-10), or all 16 elements
 * within 1e-10 of each other. */
DRAWBASE_API int MatrixEqual(const MatrixStruct* a, const MatrixStruct* b);
/* 1 for null; else 1 when the columns of the 3x3 part are pairwise perpendicular (dot products
 * at most 1e-7) and the squared row lengths are 1 by the fuzzy comparison. */
DRAWBASE_API int MatrixIsOrtho(const MatrixStruct* m);
/* 1 when p1 - origin, p2 - origin and p3 - origin are pairwise perpendicular (dot products at
 * most 1e-7). */
DRAWBASE_API int IsOrtoBasis(const VertexStruct* origin, const VertexStruct* p1, const VertexStruct* p2,
                             const VertexStruct* p3);
/* 1 for a pure translation: null, or m0, m5, m10 fuzzy-equal to 1 and m1, m2, m4, m6, m8, m9
 * zero. */
DRAWBASE_API int MatrixIsOffset(const MatrixStruct* m);
/* 0 only for a uniform positive scale with translation (null included): 1 when any of m1, m2,
 * m4, m6, m8, m9 exceeds 1e-7 in magnitude, m0 <= 0, or m5 or m10 is not fuzzy-equal to m0. */
DRAWBASE_API int MatrixIsRotated(const MatrixStruct* m);
/* 1 for a pure shift along z: a pure translation (MatrixIsOffset) with m12, m13 at most 1e-7
 * and |m14| above 1e-7. 0 for null (no shift). */
DRAWBASE_API int MatrixIsOffsetZ(const MatrixStruct* m);
/* 1 when the image of the direction (0, 0, 1) has an xy length below 0.005 (a plan view); 1 for
 * null. */
DRAWBASE_API int MatrixIsProjection(const MatrixStruct* m);
/* Determinant of the 3x3 part; 1 for null. */
DRAWBASE_API double MatrixDeterminant(const MatrixStruct* m);
/* sqrt(|m0*m5 - m1*m4|), the linear scale in the xy plane; 1 for null. */
DRAWBASE_API double MatrixGetScale(const MatrixStruct* m);
/* The largest of |1 - |det||, |1 - |row i|| and |cos| of the angle between each pair of rows
 * (1 when a row has zero length); 0 for null. */
DRAWBASE_API double MatrixOrthoError(const MatrixStruct* m);
/* 1 when the z axes (third rows) of a and b agree within 1e-10 per component; null counts as
 * (0, 0, 1). */
DRAWBASE_API int MatrixOrthoParallel(const MatrixStruct* a, const MatrixStruct* b);
/* The plane a*x + b*y + c*z + d = 0 of m's local xy plane: (a, b, c) = third row, d = -((a, b,
 * c) . translation); (0, 0, 1, 0) for null. With orient the signs are flipped when the first
 * component above 1e-7 in magnitude is negative. The result is normalised when |(a, b, c)| >
 * 1e-7 and coefficients at most 1e-7 in magnitude become 0. Null outputs are skipped. Always 1. */
DRAWBASE_API int MatrixGetPlane(const MatrixStruct* m, double* a, double* b, double* c, double* d, int orient);
/* 1 when the planes of m1 and m2 (MatrixGetPlane with orient) are equal coefficient by
 * coefficient by the fuzzy comparison. */
DRAWBASE_API int IsMatrixOnWorkPlane(const MatrixStruct* m1, const MatrixStruct* m2, int orient);
/* 1 when basis b differs from basis a only by a shift along a's z axis ("b then inverse of a"
 * is a pure shift along z, MatrixIsOffsetZ). 0 when both are identities or a is singular. */
DRAWBASE_API int MatrixBasesHasShiftZOnly(const MatrixStruct* a, const MatrixStruct* b);
/* 1 when m changes the length of at least one unit axis (squared lengths compared with the
 * fuzzy comparison); 0 when all three keep their length or m is null. */
DRAWBASE_API int MatrixIsScale(const MatrixStruct* m);
/* Properties of a (perpendicular) basis: props[0..2] = origin, props[3..5] = |X|, |Y|, |Z|
 * (X = xPt - origin and so on; props[5] is negative for a left-handed basis) and props[6..8] =
 * angles ax, ay, az (radians) such that the unit axis directions are the rows of "rotation
 * about z by az, then about y by ay, then about x by ax" (with Z negated when props[5] < 0).
 * When az and ax are both pi, the equivalent ax = 0, ay = pi - ay, az = 0 is given. The
 * angles are 0 when an axis has zero length. Returns 1, or 0 for a null props. */
DRAWBASE_API int MatrixBasisGetProperties(const VertexStruct* origin, const VertexStruct* xPt,
                                          const VertexStruct* yPt, const VertexStruct* zPt, double props[9]);
/* The reverse of MatrixBasisGetProperties: sets the four vertices (null ones are skipped) to
 * the basis whose properties props holds. An axis length of 0 gives an axis point at the
 * origin. Returns 1, or 0 for a null props. */
DRAWBASE_API int MatrixBasisSetProperties(VertexStruct* origin, VertexStruct* xPt, VertexStruct* yPt,
                                          VertexStruct* zPt, const double props[9]);

DRAWBASE_END_C

#endif /* DRAWBASE_MATRIX_H */
