#include "app/app_state.h"

#include "platform/memory.h"
#include "platform/text.h"

#include <drawbase/foundation.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace drawbase::app {

namespace {
// Applications are few: a plain list under a lock. Drawings are many and checked on every
// call: a hash set.
std::mutex& StateLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
AppStruct* g_chain = nullptr;
int g_app_count = 0;
std::unordered_set<const DrawingStruct*>& Drawings() {
  static auto* set = new std::unordered_set<const DrawingStruct*>;
  return *set;
}
}  // namespace

AppStruct* LiveApp(AppStruct* app) {
  if (!app) return nullptr;
  std::lock_guard<std::mutex> g(StateLock());
  for (AppStruct* a = g_chain; a; a = a->next_app)
    if (a == app) return app;
  return nullptr;
}

DrawingStruct* LiveDrawing(DrawingStruct* drawing) {
  if (!drawing) return nullptr;
  std::lock_guard<std::mutex> g(StateLock());
  return Drawings().count(drawing) ? drawing : nullptr;
}

void ChainPush(AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  app->next_app = g_chain;
  g_chain = app;
  ++g_app_count;
}

void ChainRemove(AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  for (AppStruct** link = &g_chain; *link; link = &(*link)->next_app) {
    if (*link == app) {
      *link = app->next_app;
      app->next_app = nullptr;
      --g_app_count;
      return;
    }
  }
}

AppStruct* ChainHead() {
  std::lock_guard<std::mutex> g(StateLock());
  return g_chain;
}

int LiveAppCount() {
  std::lock_guard<std::mutex> g(StateLock());
  return g_app_count;
}

bool RegisterDrawing(DrawingStruct* drawing) {
  std::lock_guard<std::mutex> g(StateLock());
  try {
    Drawings().insert(drawing);
    return true;
  } catch (const std::bad_alloc&) {
    platform::SetOutOfMemory();
    return false;
  }
}

void UnregisterDrawing(DrawingStruct* drawing) {
  std::lock_guard<std::mutex> g(StateLock());
  Drawings().erase(drawing);
}

void ForgetAppInDrawings(const AppStruct* app) {
  std::lock_guard<std::mutex> g(StateLock());
  for (const DrawingStruct* d : Drawings())
    if (d->app == app) const_cast<DrawingStruct*>(d)->app = nullptr;
}

int LiveDrawingCount() {
  std::lock_guard<std::mutex> g(StateLock());
  return int(Drawings().size());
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

void FormatPrefix(const void* handle, char (&out)[kPrefixSize]) {
  std::snprintf(out, sizeof out, "%016llX",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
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
