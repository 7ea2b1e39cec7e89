// The exported engine functions: each holds the notification lock for its whole duration
// (callbacks included), checks that the engine exists, and turns failures into its documented
// result, never letting an exception out.
#include <drawbase/dbnfapi.h>

#include "notify/engine.h"
#include "notify/param_ops.h"
#include "notify/subscriptions.h"
#include "platform/boundary.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/trace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace drawbase::notify {

namespace {
Engine* g_engine = nullptr;
std::atomic<bool> g_trace_notify{false};

// Runs when the library is loaded. Any non-empty value other than "0" turns the trace on: "1" or
// "yes" turn it on, while "0" or an empty value leave it off.
__attribute__((constructor(200))) void LoadEngine() {
  const char* env = std::getenv("DRAWBASE_TRACE_NOTIFY");
  g_trace_notify = env && *env && std::strcmp(env, "0") != 0;
  CreateEngine();
}
__attribute__((destructor(200))) void UnloadEngine() { DestroyEngine(); }

platform::CriticalSection& EngineLock() { return platform::Lock(platform::LockId::Notify); }

// Runs `body` on the engine under the lock; `fallback` when the engine is absent or the body
// fails.
template <typename R, typename F>
R WithEngine(R fallback, F&& body) {
  // The lock is held for the whole body, callbacks included. Because it is recursive, a callback
  // that calls an exported function on the same thread enters again instead of blocking.
  platform::CriticalSectionLock guard(EngineLock());
  Engine* engine = g_engine;
  // With no engine (before load, after unload, or when creation failed), the body is not run and
  // the fallback is returned.
  if (!engine) return fallback;
  // Guarded returns the fallback when the body fails, so no exception crosses the exported
  // boundary.
  return platform::Guarded(fallback, [&] { return body(*engine); });
}
}  // namespace

Engine* TheEngine() { return g_engine; }

void CreateEngine() {
  platform::CriticalSectionLock guard(EngineLock());
  // Using nothrow means a failed allocation leaves g_engine null, and every exported call then
  // returns its fallback. A second call does nothing while an engine exists.
  if (!g_engine) g_engine = new (std::nothrow) Engine;
}

void DestroyEngine() {
  platform::CriticalSectionLock guard(EngineLock());
  Engine* engine = g_engine;
  // The pointer is cleared before deletion, so any exported call made during the engine's
  // destruction finds no engine and returns its fallback.
  g_engine = nullptr;
  // While the engine frees its queued parameter copies, ClearParam skips releasing counted
  // graphics. The suspension is lifted after the delete.
  SuspendGraphicCounts(true);
  delete engine;
  SuspendGraphicCounts(false);
}

void DropSubscriptions(const void* object) {
  // A null object, or one that MayHaveSubscriptions rules out, returns before the lock is taken.
  // This check reads no engine state.
  if (!object || !MayHaveSubscriptions(object)) return;
  WithEngine(0, [&](Engine& engine) {
    engine.DropSubscriptions(object);
    return 0;
  });
}

void SetTraceNotify(bool on) { g_trace_notify = on; }
bool TraceNotify() { return g_trace_notify.load(std::memory_order_relaxed); }

}  // namespace drawbase::notify

using drawbase::notify::Engine;
using drawbase::notify::WithEngine;

extern "C" {

DRAWBASE_API void** NotifyEngineAdviseDbNotifyEx(LONG priority, const void* object,
                                                 DbNotifyCallback callback, DB_UINT_PTR userData,
                                                 DWORD count, ...) {
  va_list ap;
  va_start(ap, count);
  // The va_list is consumed inside Advise and ended only after WithEngine returns, on the fallback
  // path too. The result is null without an engine or on failure.
  void** cookies = WithEngine<void**>(nullptr, [&](Engine& e) {
    return e.Advise(priority, object, callback, userData, count, ap);
  });
  va_end(ap);
  return cookies;
}

DRAWBASE_API void** NotifyEngineAdviseDbNotify(const void* object, DbNotifyCallback callback,
                                               DB_UINT_PTR userData, DWORD count, ...) {
  va_list ap;
  va_start(ap, count);
  void** cookies = WithEngine<void**>(nullptr, [&](Engine& e) {
    // A priority of -1 means no priority.
    return e.Advise(-1, object, callback, userData, count, ap);
  });
  va_end(ap);
  return cookies;
}

DRAWBASE_API void NotifyEngineUnadviseDbNotify(const void* object, void** cookies,
                                               DB_UINT_PTR* userDataOut, DWORD count, ...) {
  va_list ap;
  va_start(ap, count);
  // This is also false when Unadvise fails, and then the array is released below as well.
  bool done = WithEngine(false, [&](Engine& e) {
    e.Unadvise(object, cookies, userDataOut, count, ap);
    return true;
  });
  va_end(ap);
  // Without an engine the caller's array is still released, as it would have been.
  if (!done) DBAPIDisposeEx(cookies);
}

DRAWBASE_API void NotifyEngineFreezeDbNotify(const void* object, BOOL freeze, DWORD count, ...) {
  va_list ap;
  va_start(ap, count);
  WithEngine(0, [&](Engine& e) {
    e.Freeze(object, freeze, count, ap);
    return 0;
  });
  va_end(ap);
}

DRAWBASE_API LONG NotifyEngineGetCurrentPriority(void) {
  return WithEngine<LONG>(0, [](Engine& e) { return e.CurrentPriority(); });
}

DRAWBASE_API LONG NotifyEngineOpenNotifyRecord(const void* object, BOOL create) {
  return WithEngine<LONG>(0, [&](Engine& e) { return e.Open(object, create); });
}

DRAWBASE_API LONG NotifyEngineCloseNotifyRecord(const void* object, DB_INT_PTR reverse) {
  // Any non-zero pointer-sized value selects reverse mode.
  return WithEngine<LONG>(0, [&](Engine& e) { return e.Close(object, reverse != 0); });
}

DRAWBASE_API LONG NotifyEngineLockNotifyRecord(const void* object, BOOL lock) {
  return WithEngine<LONG>(0, [&](Engine& e) { return e.LockRecord(object, lock); });
}

DRAWBASE_API LONG NotifyEngineLockNotifyRecordSink(const void* object, BOOL lock,
                                                   DbNotifyCallback callback) {
  // LockRecordSink has no result, so the call returns 0 whether or not the engine exists.
  return WithEngine<LONG>(0, [&](Engine& e) {
    e.LockRecordSink(object, lock, callback);
    return 0;
  });
}

DRAWBASE_API void NotifyEngineNotify(LONG priority, const char* sourceFile, int sourceLine,
                                     DWORD code, DWORD mode, DWORD count, ...) {
  va_list ap;
  va_start(ap, count);
  WithEngine(0, [&](Engine& e) {
    e.Notify(priority, sourceFile, sourceLine, code, mode, count, ap);
    return 0;
  });
  va_end(ap);
}

DRAWBASE_API BOOL DBAPISetGlobalNotify(BOOL flag) {
  // This returns the flag it was given, not the previous value.
  drawbase::notify::SetGlobalNotifyFlag(flag);
  return flag;
}

}  // extern "C"

// ---- notify record scope -------------------------------------------------------------------

NotifyRecordScope::NotifyRecordScope(const void* object, BOOL create) : object_(object) {
  // The open count is ignored; the destructor closes the record in any case.
  NotifyEngineOpenNotifyRecord(object, create);
}

NotifyRecordScope::~NotifyRecordScope() {
  const void* object = object_.Object();
  // The lock is released before the close, and the freeze is lifted after it, with zero codes just
  // as Freeze set it.
  if (lock_) NotifyEngineLockNotifyRecord(object, 0);
  NotifyEngineCloseNotifyRecord(object, reverse_);
  if (freeze_) NotifyEngineFreezeDbNotify(object, 0, 0);
}

void NotifyRecordScope::Lock() {
  // The flag keeps repeated calls to one lock, which the destructor releases exactly once.
  if (lock_) return;
  NotifyEngineLockNotifyRecord(object_.Object(), 1);
  lock_ = 1;
}

void NotifyRecordScope::Freeze() {
  if (freeze_) return;
  NotifyEngineFreezeDbNotify(object_.Object(), 1, 0);
  freeze_ = 1;
}
