// Process-wide state of the application layer: the chain of applications, the register of
// live drawings, and the checks that every exported App* and Drawing* function makes before it
// touches a record (so that a null or already disposed handle is refused, never read).
//
// Applications may live on different threads of one process. Everything here is guarded by
// one lock; an application's own records (its tables, drawings, graphics) are not, and are
// used from one thread at a time.
#pragma once

#include "app/records.h"

#include <cstdint>
#include <string>

namespace drawbase::app {

// The application when `app` is a live application of this process, else null.
AppStruct* LiveApp(AppStruct* app);
// The drawing when `drawing` is a live drawing of this process, else null.
DrawingStruct* LiveDrawing(DrawingStruct* drawing);
inline DrawingStruct* LiveDrawing(const DrawingStruct* drawing) {
  return LiveDrawing(const_cast<DrawingStruct*>(drawing));
}

// The application chain: the newest application first. ChainPush records the calling thread
// as the application's owner and answers true when no other application was live.
bool ChainPush(AppStruct* app);
void ChainRemove(AppStruct* app);
int LiveAppCount();

// The first live application for which `match(app, data)` is true, tested under the chain's
// lock (so `match` must be quick and call nothing of this layer); null when none.
AppStruct* FindLiveApp(bool (*match)(AppStruct* app, void* data), void* data);

// A number that names the calling thread for the life of the process (never reused).
uint64_t ThreadSerial();

// The current application of the calling thread: the newest live application made on this
// thread, else the newest live application of the process (with several applications, only
// those of this process count). An application that another thread is disposing is skipped.
AppStruct* CurrentApp();

// Starts the disposal of `app` by the calling thread: false when it is not live or is already
// being disposed (by this thread or another). Otherwise it stops being current for other
// threads, and the call waits until no other thread holds it pinned.
bool BeginClose(AppStruct* app);

// Keeps an application from being disposed by another thread while the holder reads it:
// BeginClose waits until every pin is released. A pin on an application of the calling
// thread costs nothing, since only that thread disposes it. Pins are held for the length of
// one call and never across a callback into the host.
class AppPin {
 public:
  AppPin() = default;
  // The calling thread's current application (CurrentApp), pinned; empty when there is none.
  static AppPin Current();
  // `app` pinned when it is live and not being disposed by another thread; empty otherwise.
  static AppPin Of(AppStruct* app);
  ~AppPin() { Release(); }
  AppPin(AppPin&& other) noexcept;
  AppPin& operator=(AppPin&& other) noexcept;
  AppPin(const AppPin&) = delete;
  AppPin& operator=(const AppPin&) = delete;

  AppStruct* get() const { return app_; }
  explicit operator bool() const { return app_ != nullptr; }
  // True when the application was made on the calling thread: only then may the holder change
  // the application's records (the others read them).
  bool own() const { return own_; }

  // Hands the pin over to a holder outside this class: the pin is left empty and the holder
  // gives a counted pin back with Unpin.
  AppStruct* Hand(bool* own, bool* counted);
  static void Unpin(AppStruct* app);

 private:
  void Release();
  AppStruct* app_ = nullptr;
  bool counted_ = false;
  bool own_ = false;
};

// The register of live drawings (keyed by handle). Register may fail for lack of memory.
bool RegisterDrawing(DrawingStruct* drawing);
void UnregisterDrawing(DrawingStruct* drawing);
// Sets a drawing's application link (every change of the link goes through here).
void SetDrawingApp(DrawingStruct* drawing, AppStruct* app);
// Clears the application link of every live drawing that still names `app` (drawings made
// for it but never added to its ring outlive it).
void ForgetAppInDrawings(const AppStruct* app);

// Reference counting of the host's wrapper objects (a missing table entry is skipped).
// AddRefWrapper takes a reference; ReleaseWrapper gives one back and clears the slot;
// ReplaceWrapper references the new wrapper, stores it and then releases the old one.
void AddRefWrapper(DbWrapper* wrapper);
void ReleaseWrapper(DbWrapper*& slot);
void ReplaceWrapper(DbWrapper*& slot, DbWrapper* wrapper);


// Text helpers for the records: DBAPINewEx copies of wide text (null for null or empty text
// when `keep_empty` is false). Allocation failure returns null with result code 1.
char16_t* CopyWide(const char16_t* text);
char16_t* CopyWideFromUtf8(const char* text);
char* CopyNarrow(const char* text);
std::string ToUtf8(const char16_t* text);
std::size_t WideLen(const char16_t* text);

// Copies text out the way the library's text getters do (at most length - 1 characters,
// terminated). Returns the full length; with a null buffer only the length.
int CopyOutFull(const char16_t* text, char16_t* buffer, int length);
int CopyOutFull(const char* text, char* buffer, int length);
// The same, returning the number of characters copied (the drawing's text getters); with a
// null buffer the full length, with a length below 1 zero.
int CopyOutCopied(const char16_t* text, char16_t* buffer, int length);
int CopyOutCopied(const char* text, char* buffer, int length);

}  // namespace drawbase::app
