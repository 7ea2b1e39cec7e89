// The notification engine: subscriptions, delivery, notify records and their flush.
#include "notify/engine.h"

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "notify/param_ops.h"
#include "platform/memory.h"
#include "platform/trace.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <tuple>

namespace drawbase::notify {

namespace {

// The regular arena chunk size; an array larger than this gets a chunk of its own.
constexpr size_t kArenaChunk = 64 * 1024;
constexpr size_t kCountPrefix = 8;  // the element count before each parameter array
constexpr DWORD kLocalCells = 8;    // immediate notifications up to this size copy onto the stack
constexpr size_t kLocalSinks = 16;  // snapshots up to this size stay on the stack

// A few elements on the stack, more on the heap.
template <typename T, size_t N>
class SmallArray {
 public:
  // Up to N elements use the inline array. More switch data_ to a heap vector of n elements. The
  // inline elements are default-constructed either way.
  explicit SmallArray(size_t n) : size_(n) {
    if (n > N) {
      heap_.resize(n);
      data_ = heap_.data();
    }
  }
  T* data() { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  size_t size() const { return size_; }

 private:
  T local_[N];
  std::vector<T> heap_;
  T* data_ = local_;
  size_t size_;
};

// Raw storage for parameter cells that CopyParam initialises and ClearParam releases.
struct alignas(DbnfParam) CellStorage {
  // Sized and aligned for one DbnfParam but left unconstructed, so CopyParam can fill it in place.
  unsigned char bytes[sizeof(DbnfParam)];
};

// Reads an integer parameter as a DWORD. The 16-bit types keep only the low 16 bits,
// zero-extended, and any other type gives 0.
DWORD ReadInteger(const DbnfParam& p) {
  switch (p.var.vt) {
    case VT_UI4:
    case VT_I4:
      return p.var.ulVal;
    case VT_UI2:
    case VT_I2:
      return static_cast<DWORD>(static_cast<uint16_t>(p.var.ulVal));
    default:
      return 0;
  }
}

// Accepts only a matrix variant whose array has at least 16 elements, and points values at its
// data without copying it.
bool ReadMatrix(const DbnfParam& p, const double** values) {
  if (p.var.vt != DBNF_VT_MATRIX || !p.var.parray || p.var.parray->rgsabound[0].cElements < 16) return false;
  *values = static_cast<const double*>(p.var.parray->pvData);
  return true;
}

GraphicStruct* ReadGraphic(const DbnfParam& p) { return static_cast<GraphicStruct*>(p.Object()); }

// Objects with a sink table, counted per hash bucket of their address.
constexpr int kFilterBits = 12;
// One counter per bucket, 4096 in all. A counter is raised when an object gets a sink table and
// lowered when that table goes.
std::atomic<uint32_t> g_subscribed[size_t(1) << kFilterBits];

// The address is shifted right by 4 and multiplied, and the top kFilterBits bits of the 64-bit
// product choose the bucket.
std::atomic<uint32_t>& FilterCell(const void* object) {
  uint64_t h = (reinterpret_cast<uintptr_t>(object) >> 4) * 0x9E3779B97F4A7C15ull;
  return g_subscribed[h >> (64 - kFilterBits)];
}

}  // namespace

// A false result means the object has no sink table. A true result can also come from another
// object that shares the bucket.
bool MayHaveSubscriptions(const void* object) {
  return FilterCell(object).load(std::memory_order_relaxed) != 0;
}

// ---- parameter arena -------------------------------------------------------------------

ParamArena::~ParamArena() {
  // The chunks hold only raw cells; clearing the parameters stored in them is left to
  // NotifyRecord's destructor.
  for (void* chunk : chunks_) platform::Free(chunk);
}

// Each array is preceded by an 8-byte element count. When the current chunk lacks room, a new
// chunk of max(need, kArenaChunk) bytes is taken. An oversized chunk serves only this array and
// the current chunk keeps its space, while a regular chunk replaces the current one and its
// leftover is not used again. Returns nullptr when the allocation fails.
DbnfParam* ParamArena::Allocate(DWORD count) {
  size_t need = kCountPrefix + size_t(count) * sizeof(DbnfParam);
  if (need > left_) {
    size_t size = std::max(need, kArenaChunk);
    void* chunk = platform::Alloc(size);
    if (!chunk) return nullptr;
    chunks_.push_back(chunk);
    // A chunk too large for the regular size serves one array; the current chunk stays.
    if (size > kArenaChunk) {
      *static_cast<uint64_t*>(chunk) = count;
      return reinterpret_cast<DbnfParam*>(static_cast<char*>(chunk) + kCountPrefix);
    }
    cursor_ = static_cast<char*>(chunk);
    left_ = size;
  }
  *reinterpret_cast<uint64_t*>(cursor_) = count;
  DbnfParam* cells = reinterpret_cast<DbnfParam*>(cursor_ + kCountPrefix);
  cursor_ += need;
  left_ -= need;
  return cells;
}

NotifyRecord::~NotifyRecord() {
  // Clears each queued parameter copy; the arena member then frees the chunks.
  for (QueuedNotification& q : queue)
    for (DWORD i = 0; i < q.count; ++i) ClearParam(&q.params[i]);
}

// ---- engine ----------------------------------------------------------------------------

Engine::Engine() = default;

Engine::~Engine() {
  // Records first (their parameters), then the subscriptions.
  open_.clear();
  deferred_.reset();
  // Each sink table lowers its filter counter as it goes, so the shared counters stay matched to
  // the live tables.
  for (auto& [object, table] : sinks_) {
    for (auto& [code, list] : table)
      for (SinkRecord* sink : list.sinks) delete sink;
    FilterCell(object).fetch_sub(1, std::memory_order_relaxed);
  }
}

// Removes the lists that are empty and not frozen; frozen lists stay so that their state survives.
// When no list is left, the table is erased and its filter counter lowered.
void Engine::EraseEmpty(SinkTables::iterator table) {
  auto& lists = table->second;
  for (auto list = lists.begin(); list != lists.end();)
    list = list->second.sinks.empty() && !list->second.frozen ? lists.erase(list) : std::next(list);
  if (!lists.empty()) return;
  FilterCell(table->first).fetch_sub(1, std::memory_order_relaxed);
  sinks_.erase(table);
}

// Deletes every sink of the object, frozen lists included, then removes its table and its filter
// count.
void Engine::DropSubscriptions(const void* object) {
  auto table = sinks_.find(object);
  if (table == sinks_.end()) return;
  size_t dropped = 0;
  for (auto& [code, list] : table->second) {
    dropped += list.sinks.size();
    for (SinkRecord* sink : list.sinks) delete sink;
  }
  if (dropped) DB_TRACE("object %p disposed with %zu subscriptions; they are dropped", object, dropped);
  FilterCell(object).fetch_sub(1, std::memory_order_relaxed);
  sinks_.erase(table);
}

// Subscribes the callback to count codes read from the va_list. It returns an array of count
// cookies, each the SinkRecord pointer for the matching code, which the caller later hands back to
// Unadvise. A failed allocation undoes the subscriptions made so far, frees the array, sets the
// out-of-memory state and returns nullptr.
void** Engine::Advise(LONG priority, const void* object, DbNotifyCallback callback,
                      DB_UINT_PTR user_data, DWORD count, va_list codes) {
  if (!object || !callback || count == 0) {
    DB_TRACE("advise refused: object %p, callback %p, count %u", object,
             reinterpret_cast<void*>(callback), unsigned(count));
    return nullptr;
  }
  void** cookies = static_cast<void**>(DBAPINewEx(size_t(count) * sizeof(void*)));
  if (!cookies) return nullptr;
  // Subscriptions made so far, undone if a later one cannot be made.
  std::vector<std::pair<SinkList*, SinkRecord*>> made;
  SinkTables::iterator entry = sinks_.end();
  try {
    made.reserve(count);
    bool inserted;
    std::tie(entry, inserted) = sinks_.try_emplace(object);
    if (inserted) FilterCell(object).fetch_add(1, std::memory_order_relaxed);
    auto& table = entry->second;
    for (DWORD i = 0; i < count; ++i) {
      DWORD code = va_arg(codes, DWORD);
      SinkList& list = table[code];
      auto* sink = new SinkRecord{user_data, callback, priority};
      auto pos = list.sinks.end();
      // Priority -1 goes at the end. Any other priority goes before the first sink whose priority
      // is -1 or larger, so a list runs in ascending priority with ties in subscription order.
      // Example: [1, 3, -1] with a new 2 becomes [1, 2, 3, -1].
      if (priority != -1) {
        pos = std::find_if(list.sinks.begin(), list.sinks.end(), [&](const SinkRecord* s) {
          return s->priority == -1 || s->priority > priority;
        });
      }
      try {
        // A failed insert deletes the sink here, since it is not yet listed in made.
        list.sinks.insert(pos, sink);
      } catch (...) {
        delete sink;
        throw;
      }
      made.emplace_back(&list, sink);
      cookies[i] = sink;
    }
  } catch (const std::bad_alloc&) {
    for (auto& [list, sink] : made) {
      list->sinks.erase(std::find(list->sinks.begin(), list->sinks.end(), sink));
      delete sink;
    }
    // The table itself is erased only if the rollback left it with no lists.
    if (entry != sinks_.end()) EraseEmpty(entry);
    DBAPIDisposeEx(cookies);
    platform::SetOutOfMemory();
    return nullptr;
  }
  return cookies;
}

// The cookies must come with the same codes, in the same order, as at Advise. user_data_out
// receives the user data of the last sink removed. Each removed cookie is set to nullptr before
// the array is disposed.
void Engine::Unadvise(const void* object, void** cookies, DB_UINT_PTR* user_data_out,
                      DWORD count, va_list codes) {
  if (!cookies) return;
  auto table = object ? sinks_.find(object) : sinks_.end();
  if (table == sinks_.end()) {
    DB_TRACE("unadvise: object %p has no subscriptions", object);
  } else {
    // Cookie i belongs to code i; a cookie that is 0 or that the code's list does not hold is
    // left as it is.
    for (DWORD i = 0; i < count; ++i) {
      DWORD code = va_arg(codes, DWORD);
      void* cookie = cookies[i];
      if (!cookie) continue;
      auto list = table->second.find(code);
      if (list == table->second.end()) {
        DB_TRACE("unadvise: object %p has no subscriptions to code %u", object, unsigned(code));
        continue;
      }
      auto& sinks = list->second.sinks;
      auto it = std::find(sinks.begin(), sinks.end(), static_cast<SinkRecord*>(cookie));
      if (it == sinks.end()) {
        DB_TRACE("unadvise: unknown cookie %p for code %u", cookie, unsigned(code));
        continue;
      }
      SinkRecord* sink = *it;
      sinks.erase(it);
      cookies[i] = nullptr;
      if (user_data_out) *user_data_out = sink->user_data;
      delete sink;
    }
    // Lists emptied above are erased unless they are frozen.
    EraseEmpty(table);
  }
  // The array is the caller's hand-over in every case.
  DBAPIDisposeEx(cookies);
}

// With codes, sets the frozen flag of those lists that exist. With no codes and an open record,
// only the record's freeze_count moves, and NotifyArray drops notifications for the object while
// it is above 0. Otherwise, every list of the object is set. An unfreeze never takes the count
// below 0.
void Engine::Freeze(const void* object, BOOL freeze, DWORD count, va_list codes) {
  if (!object) return;
  auto table = sinks_.find(object);
  if (count > 0) {
    if (table == sinks_.end()) return;
    for (DWORD i = 0; i < count; ++i) {
      DWORD code = va_arg(codes, DWORD);
      auto list = table->second.find(code);
      if (list != table->second.end()) list->second.frozen = freeze != 0;
    }
    return;
  }
  auto record = open_.find(object);
  if (record != open_.end()) {
    uint32_t& n = record->second->freeze_count;
    if (freeze)
      ++n;
    else if (n > 0)
      --n;
    return;
  }
  if (table == sinks_.end()) return;
  for (auto& [code, list] : table->second) list.frozen = freeze != 0;
}

// A new record is made only when create is set and no record is open; reopening only raises
// open_count, and the new count is returned. Each new record gets the next sequence number and
// raises the object's bracket count, which ClosingBracket lowers.
LONG Engine::Open(const void* object, BOOL create) {
  if (!object) return 0;
  auto it = open_.find(object);
  if (it != open_.end()) return LONG(++it->second->open_count);
  if (!create) {
    DB_TRACE("???");
    return 0;
  }
  auto record = std::make_unique<NotifyRecord>(object);
  record->open_count = 1;
  record->sequence = ++sequence_;
  open_.emplace(object, std::move(record));
  ++brackets_[object];
  return 1;
}

// Keeps the flush depth raised for a scope, also when a callback throws.
struct FlushDepthRaise {
  explicit FlushDepthRaise(uint32_t& depth) : depth_(depth) { ++depth_; }
  ~FlushDepthRaise() { --depth_; }
  uint32_t& depth_;
};

// Lowers the open count and returns what remains. The last close removes the record from the open
// records and then delivers it, defers it, or only balances its brackets. Returns 0 once the
// record is closed or when it was not open.
LONG Engine::Close(const void* object, bool reverse) {
  if (!object) return 0;
  auto it = open_.find(object);
  if (it == open_.end()) {
    DB_TRACE("close of notify record %p without an open record", object);
    return 0;
  }
  if (--it->second->open_count > 0) return LONG(it->second->open_count);
  std::unique_ptr<NotifyRecord> record = std::move(it->second);
  open_.erase(it);
  record->reverse = reverse;

  {
    // flush_depth_ counts nested closes and deferred rounds. The raise lasts to the end of this
    // block, even if a callback throws.
    FlushDepthRaise raise(flush_depth_);
    if (flush_depth_ == 1) {
      // No flush was running: deliver now.
      flush_object_ = record->object;
      OpeningBracket(*record);
      Flush(*record, reverse);
      ClosingBracket(*record);
      record.reset();
    } else if (!record->queue.empty()) {
      // A subscriber closed a record during a flush: deliver it once the flush is done.
      if (!deferred_) deferred_ = std::make_unique<std::map<const void*, std::unique_ptr<NotifyRecord>>>();
      // A second deferred record for the same object goes into the first one's nested list, which
      // Flush delivers after it.
      auto stored = deferred_->find(object);
      if (stored == deferred_->end())
        deferred_->emplace(object, std::move(record));
      else
        stored->second->nested.push_back(std::move(record));
    } else {
      // An empty record closed during a flush delivers nothing but still balances its bracket
      // count, and flush_object_ is restored for the flush that is running.
      const void* previous = flush_object_;
      if (flush_object_ != record->object) {
        OpeningBracket(*record);
        flush_object_ = record->object;
      }
      ClosingBracket(*record);
      flush_object_ = previous;
      record.reset();
    }
  }
  // Only the outermost close delivers the deferred records, then disposes the graphics that
  // reversal queued.
  if (flush_depth_ == 0) {
    FlushDeferred();
    DisposePending();
  }
  return 0;
}

// flush_object_ is cleared for the rounds. remembered holds the last delivered object, so
// consecutive records of one object send no repeated opening bracket.
void Engine::FlushDeferred() {
  const void* remembered = flush_object_;
  flush_object_ = nullptr;
  // Records closed while the deferred ones are delivered are deferred again (the depth stays
  // raised) and delivered in the next round, so no delivery ever runs inside another.
  while (deferred_ && !deferred_->empty()) {
    auto taken = std::move(deferred_);
    FlushDepthRaise raise(flush_depth_);
    while (!taken->empty()) {
      auto first = taken->begin();
      std::unique_ptr<NotifyRecord> record = std::move(first->second);
      taken->erase(first);
      if (record->object != remembered) OpeningBracket(*record);
      Flush(*record, record->reverse);
      ClosingBracket(*record);
      remembered = record->object;
      record.reset();
    }
  }
  deferred_.reset();
}

// A queued notification is delivered only if, at flush time, its source in parameter 0 has a list
// for the code and that list is not frozen.
bool Engine::Selected(const QueuedNotification& q) const {
  auto table = sinks_.find(q.params[0].Object());
  if (table == sinks_.end()) return false;
  auto list = table->second.find(q.code);
  return list != table->second.end() && !list->second.frozen;
}

// The indices are selected before any delivery, so NFF_LAST can mark the last one delivered.
// Example: if the first and third of three queued notifications are selected, the first gets
// NFF_FIRST and the third NFF_LAST. Nested records follow, using the parent's reverse setting, and
// each sends an opening bracket only when its object differs from flush_object_.
void Engine::Flush(NotifyRecord& record, bool reverse) {
  WORD flags = NFF_FIRST | (reverse ? NFF_REVERSE : 0);
  std::vector<uint32_t> selected;
  for (size_t i = 0; i < record.queue.size(); ++i)
    if (Selected(record.queue[i])) selected.push_back(uint32_t(i));
  for (size_t k = 0; k < selected.size(); ++k) {
    // The queue does not change during the flush: the record has left the open records, so
    // nothing can be queued into it any more.
    const QueuedNotification& q = record.queue[selected[k]];
    WORD f = flags | (k + 1 == selected.size() ? NFF_LAST : 0);
    Deliver(q.code, q.params, q.count, &record, f, q.priority);
    flags &= WORD(~NFF_FIRST);
  }
  for (size_t i = 0; i < record.nested.size(); ++i) {
    NotifyRecord& nested = *record.nested[i];
    if (nested.object != flush_object_) {
      flush_object_ = nested.object;
      OpeningBracket(nested);
    }
    Flush(nested, reverse);
    ClosingBracket(nested);
    record.nested[i].reset();
  }
}

// Delivers to the sinks in the source's list for code, in list order, and a callback returning 1
// stops delivery to the rest. With NFF_REVERSE, the reversal runs after the callbacks, and it also
// runs when the source has no list for the code. A source with no sink table gets neither.
void Engine::Deliver(DWORD code, DbnfParam* params, DWORD count, const NotifyRecord* record,
                     WORD flags, LONG priority) {
  const void* source = count ? params[0].Object() : nullptr;
  auto table = source ? sinks_.find(source) : sinks_.end();
  if (table == sinks_.end()) return;
  auto list = table->second.find(code);
  if (list == table->second.end()) {
    if (flags & NFF_REVERSE) Reverse(code, params, count);
    return;
  }
  // Work on copies: callbacks may subscribe, unsubscribe, or end the record.
  const SinkList& sinks = list->second;
  // The sinks are copied by value, so a callback that unsubscribes and deletes its SinkRecord does
  // not disturb the loop. A frozen list yields an empty snapshot.
  SmallArray<SinkRecord, kLocalSinks> snapshot(sinks.frozen ? 0 : sinks.sinks.size());
  for (size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = *sinks.sinks[i];
  // Callbacks locked on the record through LockRecordSink are skipped.
  SmallArray<DbNotifyCallback, 4> locks(record ? record->sink_locks.size() : 0);
  for (size_t i = 0; i < locks.size(); ++i) locks[i] = record->sink_locks[i];

  for (size_t i = 0; i < snapshot.size(); ++i) {
    const SinkRecord& sink = snapshot[i];
    if (std::find(locks.data(), locks.data() + locks.size(), sink.callback) != locks.data() + locks.size())
      continue;
    // current_priority_ is set to the notification's priority before each callback.
    current_priority_ = priority;
    LONG result = 0;
    try {
      result = sink.callback(code, sink.user_data, count, params, flags);
    } catch (...) {
      DB_TRACE("subscriber %p of code %u threw; delivery goes on",
               reinterpret_cast<void*>(sink.callback), unsigned(code));
    }
    if (result == 1) break;
  }
  if (flags & NFF_REVERSE) Reverse(code, params, count);
}

// Applies a reversal for the code through the GraphicReversal hooks, taking parameter 0 as the
// drawing and parameter 1 as the graphic. Each hook that is not set is skipped, and codes not
// listed do nothing.
void Engine::Reverse(DWORD code, DbnfParam* params, DWORD count) {
  if (count == 0) return;
  void* drawing = params[0].Object();
  if (!drawing) return;
  const seam::GraphicReversal& hooks = seam::Peers<seam::GraphicReversal>();
  GraphicStruct* graphic = count > 1 ? ReadGraphic(params[1]) : nullptr;
  const double* matrix = nullptr;
  switch (code) {
    case NFE_DWG_GRF_ADD:
    case NFE_DWG_VIEWPORT_EXPLODE_GRF_ADD: {
      GraphicStruct* added = count > 2 ? ReadGraphic(params[2]) : nullptr;
      if (!added) break;
      // When the hook reports a single reference, the added graphic is queued once for
      // DisposePending. Otherwise set_normal(added, 0) is called.
      if (hooks.single_reference && hooks.single_reference(drawing, added)) {
        // Disposed once the records' parameter copies, which still name it, are released.
        if (std::find(pending_dispose_.begin(), pending_dispose_.end(), added) == pending_dispose_.end())
          pending_dispose_.push_back(added);
      } else if (hooks.set_normal) {
        hooks.set_normal(added, 0);
      }
      break;
    }
    case NFE_DWG_GRF_DELETE:
    case NFE_LYR_GRF_DELETE: {
      GraphicStruct* deleted = count > 2 ? ReadGraphic(params[2]) : nullptr;
      if (deleted && hooks.set_normal) hooks.set_normal(deleted, 1);
      break;
    }
    case NFE_GRF_PROP_ADD:
      // The property codes need an exact count, 4 for an add and 5 for a change. The integer in
      // parameter 2 is passed to the hook, and for a change the variant in parameter 4 is passed
      // as well.
      if (count == 4 && graphic && hooks.delete_property)
        hooks.delete_property(graphic, ReadInteger(params[2]));
      break;
    case NFE_GRF_PROP_CHANGE:
      if (count == 5 && graphic && hooks.set_property)
        hooks.set_property(graphic, ReadInteger(params[2]), &params[4].var);
      break;
    case NFE_GRF_TFM_CSFIX:
      if (count > 2 && graphic && ReadMatrix(params[2], &matrix) && hooks.transform)
        hooks.transform(drawing, graphic, matrix);
      break;
    case NFE_GRF_TFM_CS:
      if (count > 2 && graphic && ReadMatrix(params[2], &matrix) && hooks.set_matrix)
        hooks.set_matrix(graphic, matrix);
      break;
    case NFE_GRF_RPT_CHANGE:
      if (graphic && hooks.set_reference_point) {
        if (count >= 5) {
          // Five or more parameters give the point from parameters 2 to 4, read as doubles; fewer
          // parameters pass nullptr.
          double xyz[3] = {params[2].var.dblVal, params[3].var.dblVal, params[4].var.dblVal};
          hooks.set_reference_point(graphic, xyz);
        } else {
          hooks.set_reference_point(graphic, nullptr);
        }
      }
      break;
    default:
      break;
  }
}

// The list is swapped out and drained, and the loop repeats while the disposals leave new entries
// in pending_dispose_.
void Engine::DisposePending() {
  const seam::GraphicReversal& hooks = seam::Peers<seam::GraphicReversal>();
  while (!pending_dispose_.empty()) {
    std::vector<GraphicStruct*> batch;
    batch.swap(pending_dispose_);
    for (GraphicStruct* graphic : batch) {
      if (hooks.dispose)
        hooks.dispose(graphic);
      else
        DB_TRACE("no graphic module to dispose reversed graphic %p", static_cast<void*>(graphic));
    }
  }
}

// Sends a bracket code with one parameter naming the record's object and with no flags, so no
// reversal runs.
void Engine::SendBracket(DWORD code, NotifyRecord& record) {
  DbnfParam object(record.object);
  Deliver(code, &object, 1, &record, 0, 0);
}

// brackets_ counts the records of the object that are not yet closed. A count above 1 is lowered
// by one here when the object is not the one being flushed. NFE_FIRST_NOTIFY goes out only when
// the result is 1 and the record queued something; for example, a lone record of the object has
// count 1 and sends it.
void Engine::OpeningBracket(NotifyRecord& record) {
  auto it = brackets_.find(record.object);
  if (it == brackets_.end()) return;
  uint32_t n = it->second;
  if (n > 1 && record.object != flush_object_) --n;
  if (n == 1 && !record.queue.empty()) SendBracket(NFE_FIRST_NOTIFY, record);
}

// Lowers the count. Only the last record of the object erases the entry, and if that record queued
// anything it sends NFE_LAST_NOTIFY with flush_object_ cleared for the send.
void Engine::ClosingBracket(NotifyRecord& record) {
  auto it = brackets_.find(record.object);
  if (it == brackets_.end()) return;
  if (--it->second > 0) return;
  brackets_.erase(it);
  if (record.queue.empty()) return;
  const void* previous = flush_object_;
  flush_object_ = nullptr;
  SendBracket(NFE_LAST_NOTIFY, record);
  flush_object_ = previous;
}

// While lock_count is above 0, NotifyArray delivers the object's notifications at once instead of
// queuing them. Returns the new count, or 0 for an object without an open record.
LONG Engine::LockRecord(const void* object, BOOL lock) {
  auto it = object ? open_.find(object) : open_.end();
  if (it == open_.end()) return 0;
  uint32_t& n = it->second->lock_count;
  if (lock)
    ++n;
  else if (n > 0)
    --n;
  return LONG(n);
}

// Acts only during a flush and only on an open record. Each callback is listed at most once, and
// Deliver skips the listed callbacks for that record.
void Engine::LockRecordSink(const void* object, BOOL lock, DbNotifyCallback callback) {
  if (flush_depth_ == 0 || !callback) return;
  auto it = object ? open_.find(object) : open_.end();
  if (it == open_.end()) return;
  auto& locks = it->second->sink_locks;
  auto pos = std::find(locks.begin(), locks.end(), callback);
  if (lock && pos == locks.end())
    locks.push_back(callback);
  else if (!lock && pos != locks.end())
    locks.erase(pos);
}

void Engine::Notify(LONG priority, const char* file, int line, DWORD code, DWORD mode,
                    DWORD count, va_list params) {
  // The static flag stops a notification raised while tracing from being traced again.
  static bool tracing = false;  // guarded by the notification lock
  if (code != NFE_APP_ASSERT_MSG && !tracing && TraceNotify() && platform::TraceOn()) {
    tracing = true;
    char text[512];
    std::snprintf(text, sizeof text, "%s, %s, %d", NotifyEngineGetCodeName(code),
                  file ? file : "", line);
    ZRDebugTraceEx(text);
    tracing = false;
  }
  if (count == 0) return;
  // The va_list holds count parameter pointers, and up to kLocalCells of them are gathered on the
  // stack.
  SmallArray<const DbnfParam*, kLocalCells> pointers(count);
  for (DWORD i = 0; i < count; ++i) pointers[i] = va_arg(params, const DbnfParam*);
  NotifyArray(priority, code, mode, count, pointers.data());
}

// Null parameters are traced but still passed on. The object in parameter 0 picks the open record.
void Engine::NotifyArray(LONG priority, DWORD code, DWORD mode, DWORD count,
                         const DbnfParam* const* params) {
  if (count == 0) return;
  for (DWORD i = 0; i < count; ++i)
    if (!params[i]) DB_TRACE("notification %u: parameter %u is null", unsigned(code), unsigned(i));
  const void* source = params[0] ? params[0]->Object() : nullptr;
  auto it = source ? open_.find(source) : open_.end();
  NotifyRecord* record = it == open_.end() ? nullptr : it->second.get();
  if (record && record->freeze_count > 0) return;  // dropped: the record is frozen

  // Mode 0 with an open, unlocked record queues a copy of the parameters in the record's arena.
  // Every other case delivers at once, to copies on the stack.
  if (mode == 0 && record && record->lock_count == 0) {
    DbnfParam* cells = record->arena.Allocate(count);
    if (!cells) {
      DB_TRACE("notification %u dropped: out of memory", unsigned(code));
      return;
    }
    for (DWORD i = 0; i < count; ++i) CopyParam(&cells[i], params[i]);
    try {
      // If queuing fails, the copies are cleared before the exception goes on.
      record->queue.push_back(QueuedNotification{cells, code, count, priority});
    } catch (const std::bad_alloc&) {
      for (DWORD i = 0; i < count; ++i) ClearParam(&cells[i]);
      throw;
    }
    return;
  }

  SmallArray<CellStorage, kLocalCells> storage(count);
  DbnfParam* cells = reinterpret_cast<DbnfParam*>(storage.data());
  for (DWORD i = 0; i < count; ++i) CopyParam(&cells[i], params[i]);
  // Release clears the copies when the function leaves, also when Deliver throws.
  struct Release {
    DbnfParam* cells;
    DWORD count;
    ~Release() {
      for (DWORD i = 0; i < count; ++i) ClearParam(&cells[i]);
    }
  } release{cells, count};
  // An immediate delivery is marked both first and last.
  Deliver(code, cells, count, record, NFF_FIRST | NFF_LAST | NFF_IMMEDIATE, priority);
}

// Sets every list of the object at once; an object without subscriptions is ignored.
void Engine::SetListsFrozen(const void* object, bool frozen) {
  auto table = sinks_.find(object);
  if (table == sinks_.end()) return;
  for (auto& [code, list] : table->second) list.frozen = frozen;
}

// Returns nullptr when the object has no open record.
const NotifyRecord* Engine::OpenRecord(const void* object) const {
  auto it = open_.find(object);
  return it == open_.end() ? nullptr : it->second.get();
}

}  // namespace drawbase::notify
