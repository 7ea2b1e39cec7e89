// The progress meter: the host's three callbacks, a nesting count so that nested operations
// show one meter, and GSmartMeter, which shows a meter only when an operation runs long.
#include "app/app_state.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/trace.h"

#include <drawbase/app.h>
#include <drawbase/foundation.h>

#include <chrono>
#include <cstring>

namespace {
// The meter functions below all take this one lock, so checking the count and calling the host's
// callback happen as one step for every thread.
drawbase::platform::CriticalSection& MeterLock() {
  return drawbase::platform::Lock(drawbase::platform::LockId::Meter);
}
// A pointer counts as an application only when LiveApp finds it; the exported functions here
// answer 0, null or nothing for any other pointer.
bool IsApp(AppStruct* app) { return drawbase::app::LiveApp(app) != nullptr; }

int64_t NowMs() {
  using namespace std::chrono;
  // A steady clock, so a GSmartMeter deadline does not move when the wall clock is set.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

extern "C" DRAWBASE_API void AppSetupMeter(AppStruct* app, DbMeterStartProc start,
                                           DbMeterIncProc inc, DbMeterKillProc kill) {
  if (!IsApp(app)) {
    DB_TRACE("AppSetupMeter: no application");
    return;
  }
  drawbase::platform::CriticalSectionLock lock(MeterLock());
  app->meter_start = start;
  app->meter_inc = inc;
  app->meter_kill = kill;
}

extern "C" DRAWBASE_API int AppStartMeter(AppStruct* app, int32_t maxPos, const char* text,
                                          DB_INT_PTR c, DB_INT_PTR d) {
  if (!IsApp(app)) return 0;
  drawbase::platform::CriticalSectionLock lock(MeterLock());
  if (!app->meter_start) return 0;
  // Only the outermost start reaches the host: two nested starts call it once and leave the count
  // at 2, while a host refusal answers 0 and leaves the count unchanged.
  int ok = app->meter_count > 0 ? 1 : app->meter_start(maxPos, text ? text : "", c, d);
  if (ok) ++app->meter_count;
  return ok;
}

extern "C" DRAWBASE_API int AppIncMeter(AppStruct* app, int32_t position, const char* text) {
  if (!IsApp(app)) return 0;
  drawbase::platform::CriticalSectionLock lock(MeterLock());
  if (!app->meter_inc) return 0;
  return app->meter_inc(position, text);
}

extern "C" DRAWBASE_API int AppKillMeter(AppStruct* app) {
  if (!IsApp(app)) return 0;
  drawbase::platform::CriticalSectionLock lock(MeterLock());
  if (!app->meter_kill) return 0;
  // With no meter open there is nothing to close: the count never goes below 0.
  if (app->meter_count <= 0) return 0;
  // Only the last close reaches the host: from a count of 2, the first kill just lowers it to 1
  // and the second calls the host's kill.
  if (--app->meter_count == 0) app->meter_kill();
  return 1;
}

extern "C" DRAWBASE_API int AppGetMeterCount(AppStruct* app) {
  if (!IsApp(app)) return 0;
  drawbase::platform::CriticalSectionLock lock(MeterLock());
  return app->meter_count;
}

GSmartMeter::GSmartMeter(AppStruct* app, int32_t maxPos, const char* text, int32_t delaySeconds)
    : app_(app), max_pos_(maxPos) {
  // A negative delay counts as none; a delay of 3 puts the deadline 3000 ms from now, and with 0
  // the Test below can show the meter at once.
  if (delaySeconds < 0) delaySeconds = 0;
  deadline_ms_ = NowMs() + int64_t(delaySeconds) * 1000;
  SetText(text);
  Test();
}

GSmartMeter::~GSmartMeter() {
  // Closes only a meter this object started, which keeps the application's nesting count balanced.
  if (shown_) AppKillMeter(app_);
  drawbase::platform::Free(text_);
}

void GSmartMeter::SetText(const char* text) {
  if (!text) return;
  // Identical text keeps the current copy and skips an allocation.
  if (text_ && std::strcmp(text_, text) == 0) return;
  std::size_t n = std::strlen(text) + 1;
  // Without memory the old text stays: the meter is a display aid, never a failure.
  if (char* copy = static_cast<char*>(drawbase::platform::Alloc(n))) {
    std::memcpy(copy, text, n);
    drawbase::platform::Free(text_);
    text_ = copy;
  }
}

int GSmartMeter::Test() {
  if (!shown_) {
    if (NowMs() < deadline_ms_) return 1;
    shown_ = AppStartMeter(app_, max_pos_, text_ ? text_ : "", 0, 0) ? 1 : 0;
    // A host that declines the meter does not stop the operation.
    if (!shown_) return 1;
  }
  // The host hears only of a new position: Inc(5) twice sends one update, and a new text with an
  // unchanged position sends none.
  if (cur_pos_ == last_pos_) return 1;
  last_pos_ = cur_pos_;
  // The host's answer is handed back unchanged to the caller of Inc.
  return AppIncMeter(app_, cur_pos_, text_ ? text_ : "");
}

int GSmartMeter::Inc(int32_t position, const char* text) {
  cur_pos_ = position;
  SetText(text);
  return Test();
}

extern "C" DRAWBASE_API void AppSetCallback(AppStruct* app, DbAppCallbackProc callback) {
  if (!IsApp(app)) {
    DB_TRACE("AppSetCallback: no application");
    return;
  }
  app->host_callback = callback;
}

extern "C" DRAWBASE_API DbAppCallbackProc AppGetCallback(AppStruct* app) {
  return IsApp(app) ? app->host_callback : nullptr;
}
