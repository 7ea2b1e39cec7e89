// The edge of the exported functions: nothing throws across it.
//
// Every exported function whose body can throw runs it inside Guarded:
//
//   extern "C" DRAWBASE_API int TableFoo(HTABLE t) {
//     return platform::Guarded(0, [&] { return DoFoo(t); });
//   }
//
// GuardedElse works the failure result out only on failure, GuardedRun is for a body without
// a result.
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

namespace detail {
// Called from a catch-all handler: running out of memory sets the result code 1, any other
// exception leaves a trace line, and a cancelled thread's forced unwind goes on.
inline void Absorb() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    SetOutOfMemory();
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (const std::exception& e) {
    DB_TRACE("exception at the library's edge: %s", e.what());
  } catch (...) {
    DB_TRACE("exception at the library's edge");
  }
}
}  // namespace detail

// Runs `body` and returns its result, or the result of `failure` when it throws; `failure` is
// called only then (it may, for instance, write the empty answer to the caller's buffer).
template <typename Body, typename Failure>
auto GuardedElse(Body&& body, Failure&& failure) -> decltype(failure()) {
  try {
    return body();
  } catch (...) {
    detail::Absorb();
  }
  return failure();
}

// Runs `body` and returns its result, or `failure` when it throws.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) {
  try {
    return static_cast<Result>(body());
  } catch (...) {
    detail::Absorb();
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
