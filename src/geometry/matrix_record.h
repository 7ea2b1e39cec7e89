// Matrix records: allocation from the "Matrix" record pool.
#pragma once

#include <drawbase/matrix.h>

namespace drawbase::geometry {

// A new record with undefined contents, for callers that fill all 16 elements. Null with
// result code 1 when the pool cannot supply a record.
MatrixStruct* AllocMatrix();

// A new record holding the 16 elements `e`, or zero-filled for a null `e`. Null with result
// code 1 when the pool cannot supply a record.
MatrixStruct* NewMatrix(const double* e);

// Returns a record made by NewMatrix.
void DisposeMatrix(MatrixStruct* m);

// The elements of m, or of the identity for a null m.
const double* ElementsOf(const MatrixStruct* m);

}  // namespace drawbase::geometry
