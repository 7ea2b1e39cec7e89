// The edge of the exported table functions: nothing throws across it. Running out of memory
// sets the result code 1 and gives the function's failure result.
#pragma once

#include <drawbase/foundation.h>

#include <new>

namespace drawbase::tables {

template <typename Result, typename Fn>
Result Guarded(Result failure, Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    DBAPISetResult(1);
    return failure;
  }
}

}  // namespace drawbase::tables
