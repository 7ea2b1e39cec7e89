// The process-wide notification engine: subscriber tables per source object and code, notify
// records that gather notifications of a compound change, their deferral while a flush runs,
// bracket notifications, and the reversal applied in reverse mode.
//
// The engine is not thread-safe by itself: the exported functions hold the notification lock
// (platform::Lock(LockId::Notify), recursive) around every call, callbacks included.
#pragma once

#include <drawbase/dbnfapi.h>

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace drawbase::notify {

// One subscription of one callback to one code; its address is the subscription cookie.
struct SinkRecord {
  DB_UINT_PTR user_data;
  DbNotifyCallback callback;
  LONG priority;  // -1: no priority
};

struct SinkList {
  std::vector<SinkRecord*> sinks;
  bool frozen = false;
};

// Parameter arrays of queued notifications, carved out of large chunks so that queueing costs
// no allocation of its own per notification. Each array is preceded by its element count.
class ParamArena {
 public:
  ParamArena() = default;
  ParamArena(const ParamArena&) = delete;
  ParamArena& operator=(const ParamArena&) = delete;
  ~ParamArena();
  // Storage for `count` cells (uninitialised), or null on allocation failure.
  DbnfParam* Allocate(DWORD count);

 private:
  std::vector<void*> chunks_;
  char* cursor_ = nullptr;
  size_t left_ = 0;
};

struct QueuedNotification {
  DbnfParam* params;
  DWORD code;
  DWORD count;
  LONG priority;
};

struct NotifyRecord {
  explicit NotifyRecord(const void* source) : object(source) {}
  NotifyRecord(const NotifyRecord&) = delete;
  NotifyRecord& operator=(const NotifyRecord&) = delete;
  ~NotifyRecord();  // releases the queued parameter copies

  const void* object;
  uint32_t open_count = 0;
  uint32_t lock_count = 0;
  uint32_t freeze_count = 0;
  uint32_t sequence = 0;
  bool reverse = false;  // the `reverse` of the close that ended it (used when deferred)
  std::vector<QueuedNotification> queue;
  ParamArena arena;
  std::vector<DbNotifyCallback> sink_locks;
  std::vector<std::unique_ptr<NotifyRecord>> nested;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void** Advise(LONG priority, const void* object, DbNotifyCallback callback,
                DB_UINT_PTR user_data, DWORD count, va_list codes);
  void Unadvise(const void* object, void** cookies, DB_UINT_PTR* user_data_out, DWORD count,
                va_list codes);
  void Freeze(const void* object, BOOL freeze, DWORD count, va_list codes);
  LONG CurrentPriority() const { return current_priority_; }
  LONG Open(const void* object, BOOL create);
  LONG Close(const void* object, bool reverse);
  LONG LockRecord(const void* object, BOOL lock);
  void LockRecordSink(const void* object, BOOL lock, DbNotifyCallback callback);
  void Notify(LONG priority, const char* file, int line, DWORD code, DWORD mode, DWORD count,
              va_list params);
  // The same with the parameter pointers in an array.
  void NotifyArray(LONG priority, DWORD code, DWORD mode, DWORD count,
                   const DbnfParam* const* params);

  // Forgets every subscription of `object` (its object disposed).
  void DropSubscriptions(const void* object);
  // Sets the frozen flag of every subscriber list of `object`, whether or not it has an open
  // record (a freeze that went to the lists is undone there even after a record was opened).
  void SetListsFrozen(const void* object, bool frozen);

  // Introspection for tests and diagnostics.
  size_t OpenRecordCount() const { return open_.size(); }
  const NotifyRecord* OpenRecord(const void* object) const;

 private:
  void Deliver(DWORD code, DbnfParam* params, DWORD count, const NotifyRecord* record,
               WORD flags, LONG priority);
  void Reverse(DWORD code, DbnfParam* params, DWORD count);
  void Flush(NotifyRecord& record, bool reverse);
  void FlushDeferred();
  void OpeningBracket(NotifyRecord& record);
  void ClosingBracket(NotifyRecord& record);
  void SendBracket(DWORD code, NotifyRecord& record);
  void DisposePending();
  bool Selected(const QueuedNotification& q) const;
  using SinkTables = std::unordered_map<const void*, std::unordered_map<DWORD, SinkList>>;
  // Erases the object's lists that hold no subscription and are not frozen, and its table when
  // none is left.
  void EraseEmpty(SinkTables::iterator table);

  SinkTables sinks_;
  std::unordered_map<const void*, std::unique_ptr<NotifyRecord>> open_;
  std::unique_ptr<std::map<const void*, std::unique_ptr<NotifyRecord>>> deferred_;
  std::unordered_map<const void*, uint32_t> brackets_;
  std::vector<GraphicStruct*> pending_dispose_;
  uint32_t flush_depth_ = 0;
  const void* flush_object_ = nullptr;
  LONG current_priority_ = 0;
  uint32_t sequence_ = 0;
};

// Whether `object` may have subscriptions: false means it has none for certain. Read without
// the notification lock (one atomic counter per hash bucket of object addresses, kept by the
// engine as objects gain and lose their sink tables), so that disposers of objects that were
// never subscribed pay almost nothing.
bool MayHaveSubscriptions(const void* object);

// The one engine of the process: created when the library is loaded, destroyed when it is
// unloaded. Null outside that span. Tests may destroy and create it again.
Engine* TheEngine();
void CreateEngine();
void DestroyEngine();

// The notification trace ("code name, source file, source line" per notification) is written
// while this switch and the trace switches are on; DRAWBASE_TRACE_NOTIFY sets it at load.
void SetTraceNotify(bool on);
bool TraceNotify();

}  // namespace drawbase::notify
