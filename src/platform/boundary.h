// The edge of the exported functions: nothing throws across it.
//
// Every exported function whose body can throw runs it inside Guarded:
//
//   extern "C" DRAWBASE_API int TableFoo(HTABLE t) {
//     return platform::Guarded(0, [&] { return DoFoo(t); });
//   }
//
// Running out of memory sets the result code 1 and gives the function's documented failure
// result; any other exception gives the same failure result and a trace line. The forced unwind
// of a cancelled thread passes through, as the runtime requires.
#pragma once

#include "platform/memory.h"
#include "platform/trace.h"

#include <cxxabi.h>

#include <exception>
#include <new>
#include <type_traits>

namespace drawbase::platform {

// Runs `body` and returns its result, or `failure` when it throws.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) {
  try {
    return static_cast<Result>(body());
  } catch (const std::bad_alloc&) {
    SetOutOfMemory();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    DB_TRACE("exception at the library's edge: %s", e.what());
  } catch (...) {
    DB_TRACE("exception at the library's edge");
  }
  return failure;
}

// The same for a body without a result: true when it ran to its end.
template <typename Body>
bool GuardedRun(Body&& body) {
  return Guarded(false, [&] {
    body();
    return true;
  });
}

}  // namespace drawbase::platform
