#include "app/app_state.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/boundary.h"
#include "platform/memory.h"
#include "platform/text.h"

#include <drawbase/foundation.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace drawbase::app {

namespace {
// Applications are few: a plain list under a lock. Drawings are many and checked on every
// call: a hash set.
std::mutex& StateLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Signalled whenever a pin is released; BeginClose waits on it.
std::condition_variable& Unpinned() {
  static auto* cv = new std::condition_variable;
  return *cv;
}
AppStruct* g_chain = nullptr;
int g_app_count = 0;
// Each live drawing with the application it is linked to, kept beside its own link so that an
// application's disposal finds its drawings without reading other threads' drawings.
std::unordered_map<const DrawingStruct*, const AppStruct*>& Drawings() {
  static auto* map = new std::unordered_map<const DrawingStruct*, const AppStruct*>;
  return *map;
}

std::atomic<uint64_t> g_next_thread_serial{1};

// Changes whenever the chain changes or an application starts closing (under the lock). A
// thread remembers the answer of its last CurrentLocked with the generation it was found in:
// while the generation stands, the answer stands, and the unit parsers, which ask for every
// unit name, need not take the lock. Only answers that need no counted pin are remembered.
std::atomic<uint64_t> g_generation{1};
struct RememberedCurrent {
  uint64_t generation = 0;
  AppStruct* app = nullptr;
};
__attribute__((tls_model("initial-exec"))) constinit thread_local RememberedCurrent t_current;

void ChainChangedLocked() { g_generation.fetch_add(1, std::memory_order_release); }

bool InChainLocked(const AppStruct* app) {
  for (AppStruct* a = g_chain; a; a = a->next_app)
    if (a == app) return true;
  return false;
}

// True when another thread than `self` is disposing `app`.
bool ClosingElsewhere(const AppStruct* app, uint64_t self) {
  return app->closing_thread != 0 && app->closing_thread != self;
}

AppStruct* CurrentLocked(uint64_t self) {
  const bool several = g_chain && g_chain->next_app;
  const pid_t process = several ? getpid() : 0;
  AppStruct* newest = nullptr;
  for (AppStruct* a = g_chain; a; a = a->next_app) {
    if (ClosingElsewhere(a, self) || (several && a->process != process)) continue;
    if (a->owner_thread == self) return a;
    if (!newest) newest = a;
  }
  return newest;
}
}  // namespace

uint64_t ThreadSerial() {
  thread_local const uint64_t serial = g_next_thread_serial.fetch_add(1, std::memory_order_relaxed);
  return serial;
}

AppStruct* LiveApp(AppStruct* app) {
  if (!app) return nullptr;
  std::lock_guard<std::mutex> g(StateLock());
  return InChainLocked(app) ? app : nullptr;
}

AppStruct* FindLiveApp(bool (*match)(AppStruct* app, void* data), void* data) {
  std::lock_guard<std::mutex> g(StateLock());
  for (AppStruct* a = g_chain; a; a = a->next_app)
    if (match(a, data)) return a;
  return nullptr;
}

AppStruct* CurrentApp() {
  const uint64_t self = ThreadSerial();
  std::lock_guard<std::mutex> g(StateLock());
  return CurrentLocked(self);
}

bool BeginClose(AppStruct* app) {
  if (!app) return false;
  const uint64_t self = ThreadSerial();
  std::unique_lock<std::mutex> g(StateLock());
  if (!InChainLocked(app) || app->closing_thread != 0) return false;
  app->closing_thread = self;
  ChainChangedLocked();
  Unpinned().wait(g, [app] { return app->pins == 0; });
  return true;
}

namespace {
// Pins `app` (already checked live) for the calling thread `self`; the lock is held.
void PinLocked(AppStruct* app, uint64_t self, AppStruct*& out, bool& counted, bool& own) {
  out = app;
  own = app->owner_thread == self;
  // The owner thread, and a thread that is disposing the application itself, cannot see it
  // freed under them.
  counted = !own && app->closing_thread != self;
  if (counted) ++app->pins;
}
}  // namespace

AppPin AppPin::Current() {
  AppPin pin;
  RememberedCurrent& remembered = t_current;
  if (remembered.generation == g_generation.load(std::memory_order_acquire)) {
    // No application, or one of this thread: neither needs a counted pin.
    pin.app_ = remembered.app;
    pin.own_ = remembered.app != nullptr;
    return pin;
  }
  const uint64_t self = ThreadSerial();
  std::lock_guard<std::mutex> g(StateLock());
  AppStruct* app = CurrentLocked(self);
  if (app) PinLocked(app, self, pin.app_, pin.counted_, pin.own_);
  if (!app || pin.own_)
    remembered = {g_generation.load(std::memory_order_relaxed), app};
  else
    remembered = {};
  return pin;
}

AppPin AppPin::Of(AppStruct* app) {
  AppPin pin;
  if (!app) return pin;
  const uint64_t self = ThreadSerial();
  std::lock_guard<std::mutex> g(StateLock());
  if (InChainLocked(app) && !ClosingElsewhere(app, self))
    PinLocked(app, self, pin.app_, pin.counted_, pin.own_);
  return pin;
}

AppPin::AppPin(AppPin&& other) noexcept
    : app_(std::exchange(other.app_, nullptr)),
      counted_(std::exchange(other.counted_, false)),
      own_(std::exchange(other.own_, false)) {}

AppPin& AppPin::operator=(AppPin&& other) noexcept {
  if (this != &other) {
    Release();
    app_ = std::exchange(other.app_, nullptr);
    counted_ = std::exchange(other.counted_, false);
    own_ = std::exchange(other.own_, false);
  }
  return *this;
}

AppStruct* AppPin::Hand(bool* own, bool* counted) {
  *own = std::exchange(own_, false);
  *counted = std::exchange(counted_, false);
  return std::exchange(app_, nullptr);
}

void AppPin::Unpin(AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  if (--app->pins == 0) Unpinned().notify_all();
}

namespace {
// The current application for the lower layers (foundation/current_app.h).
AppStruct* PinCurrent(bool* own, bool* counted) { return AppPin::Current().Hand(own, counted); }

const bool filled = seam::Fill<&seam::CurrentAppLink::pin>(&PinCurrent) &&
                    seam::Fill<&seam::CurrentAppLink::unpin>(&AppPin::Unpin);
}  // namespace

void AppPin::Release() {
  if (app_ && counted_) Unpin(app_);
  app_ = nullptr;
  counted_ = false;
  own_ = false;
}

DrawingStruct* LiveDrawing(DrawingStruct* drawing) {
  if (!drawing) return nullptr;
  std::lock_guard<std::mutex> g(StateLock());
  return Drawings().count(drawing) ? drawing : nullptr;
}

bool ChainPush(AppStruct* app) {
  const uint64_t self = ThreadSerial();
  std::lock_guard<std::mutex> g(StateLock());
  app->owner_thread = self;
  app->next_app = g_chain;
  g_chain = app;
  ChainChangedLocked();
  return ++g_app_count == 1;
}

void ChainRemove(AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  for (AppStruct** link = &g_chain; *link; link = &(*link)->next_app) {
    if (*link == app) {
      *link = app->next_app;
      app->next_app = nullptr;
      --g_app_count;
      ChainChangedLocked();
      return;
    }
  }
}

int LiveAppCount() {
  std::lock_guard<std::mutex> g(StateLock());
  return g_app_count;
}

bool RegisterDrawing(DrawingStruct* drawing) {
  std::lock_guard<std::mutex> g(StateLock());
  return platform::GuardedRun([&] { Drawings().emplace(drawing, drawing->app); });
}

void UnregisterDrawing(DrawingStruct* drawing) {
  std::lock_guard<std::mutex> g(StateLock());
  Drawings().erase(drawing);
}

void SetDrawingApp(DrawingStruct* drawing, AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  drawing->app = app;
  auto it = Drawings().find(drawing);
  if (it != Drawings().end()) it->second = app;
}

void ForgetAppInDrawings(const AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  for (auto& [d, linked] : Drawings()) {
    if (linked != app) continue;
    const_cast<DrawingStruct*>(d)->app = nullptr;
    linked = nullptr;
  }
}

void AddRefWrapper(DbWrapper* wrapper) {
  if (wrapper && wrapper->vtbl && wrapper->vtbl->AddRef) wrapper->vtbl->AddRef(wrapper);
}

void ReleaseWrapper(DbWrapper*& slot) {
  DbWrapper* w = slot;
  slot = nullptr;
  if (w && w->vtbl && w->vtbl->Release) w->vtbl->Release(w);
}

void ReplaceWrapper(DbWrapper*& slot, DbWrapper* wrapper) {
  if (slot == wrapper) return;
  AddRefWrapper(wrapper);
  DbWrapper* old = slot;
  slot = wrapper;
  ReleaseWrapper(old);
}

std::size_t WideLen(const char16_t* text) { return platform::WideLength(text); }

char16_t* CopyWide(const char16_t* text) {
  std::size_t n = WideLen(text);
  auto* copy = static_cast<char16_t*>(DBAPINewEx((n + 1) * sizeof(char16_t)));
  if (copy && n) std::memcpy(copy, text, n * sizeof(char16_t));
  return copy;
}

char16_t* CopyWideFromUtf8(const char* text) {
  std::u16string wide = platform::Utf8ToUtf16(text ? text : "");
  return CopyWide(wide.c_str());
}

char* CopyNarrow(const char* text) {
  std::size_t n = text ? std::strlen(text) : 0;
  auto* copy = static_cast<char*>(DBAPINewEx(n + 1));
  if (copy && n) std::memcpy(copy, text, n);
  return copy;
}

std::string ToUtf8(const char16_t* text) {
  return text ? platform::Utf16ToUtf8(std::u16string_view(text, WideLen(text))) : std::string();
}

namespace {
template <typename Char>
std::size_t Len(const Char* text) {
  if constexpr (sizeof(Char) == 1) return text ? std::strlen(text) : 0;
  else return WideLen(text);
}

// Characters of `text` that fit in `room` without splitting a character.
template <typename Char>
std::size_t FitCount(const Char* text, std::size_t n, std::size_t room) {
  if (n <= room) return n;
  if constexpr (sizeof(Char) == 1) {
    return platform::Utf8PrefixLength(std::string_view(text, n), room);
  } else {
    std::size_t k = room;
    // Do not split a surrogate pair.
    if (k > 0 && text[k - 1] >= 0xD800 && text[k - 1] <= 0xDBFF) --k;
    return k;
  }
}

template <typename Char>
std::size_t CopyInto(const Char* text, Char* buffer, int length) {
  std::size_t n = Len(text);
  std::size_t k = FitCount(text, n, std::size_t(length - 1));
  if (k) std::memcpy(buffer, text, k * sizeof(Char));
  buffer[k] = Char(0);
  return k;
}
}  // namespace

int CopyOutFull(const char16_t* text, char16_t* buffer, int length) {
  if (buffer && length > 0) CopyInto(text, buffer, length);
  return int(Len(text));
}

int CopyOutFull(const char* text, char* buffer, int length) {
  if (buffer && length > 0) CopyInto(text, buffer, length);
  return int(Len(text));
}

int CopyOutCopied(const char16_t* text, char16_t* buffer, int length) {
  if (!buffer) return int(Len(text));
  if (length < 1) return 0;
  return int(CopyInto(text, buffer, length));
}

int CopyOutCopied(const char* text, char* buffer, int length) {
  if (!buffer) return int(Len(text));
  if (length < 1) return 0;
  return int(CopyInto(text, buffer, length));
}

}  // namespace drawbase::app
