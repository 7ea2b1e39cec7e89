// Matrix records: allocation from the "Matrix" record pool.
#pragma once

#include <drawbase/matrix.h>

namespace drawbase::geometry {

// A new record holding the 16 elements `e`, or zero-filled for a null `e`. Null with result
// code 1 when the pool cannot supply a record.
MatrixStruct* NewMatrix(const double* e);

// The elements of m, or of the identity for a null m.
const double* ElementsOf(const MatrixStruct* m);

}  // namespace drawbase::geometry
