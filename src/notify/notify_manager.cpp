// The per-object notification manager of applications and drawings: sinks with optional code
// filters, single notifications, and numbered records delivered as one batch when closed.
#include <drawbase/dbnfapi.h>

#include "platform/boundary.h"
#include "platform/memory.h"
#include "platform/trace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

using drawbase::platform::Guarded;
using drawbase::platform::GuardedElse;
using drawbase::platform::GuardedRun;

namespace {

constexpr DWORD kMaxCount16 = 0xFFFF;  // filter lengths and value counts are 16-bit

// Hands out IDs from 1 upwards, reusing released ones, earliest released first.
class IdAllocator {
 public:
  DWORD Allocate() {
    if (ids_.size() >= 2) {
      DWORD id = ids_[1];
      ids_.erase(ids_.begin() + 1);
      return id;
    }
    return ids_[0]++;
  }
  void Release(DWORD id) { ids_.push_back(id); }

 private:
  std::vector<DWORD> ids_{1};  // [0] the next unused ID, then the released ones
};

struct Subscription {
  CNotifySink* sink;
  std::vector<DWORD> filter;  // empty: every code

  bool Accepts(const DWORD* codes, DWORD n) const {
    if (filter.empty()) return true;
    for (DWORD i = 0; i < n; ++i)
      if (std::find(filter.begin(), filter.end(), codes[i]) != filter.end()) return true;
    return false;
  }
};

// Owned copies of variant values, cleared on destruction.
class ValueList {
 public:
  ValueList() = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() {
    for (VARIANT& v : values_) DbVariantClear(&v);
  }
  void Append(const VARIANT* values, size_t n) {
    values_.reserve(values_.size() + n);
    for (size_t i = 0; i < n; ++i) {
      VARIANT copy;
      DbVariantInit(&copy);
      if (DbVariantCopy(&copy, &values[i]) != DB_S_OK) DbVariantInit(&copy);
      values_.push_back(copy);
    }
  }
  const VARIANT* data() const { return values_.data(); }
  size_t size() const { return values_.size(); }

 private:
  std::vector<VARIANT> values_;
};

struct Record {
  std::vector<DWORD> codes;
  std::vector<WORD> counts;
  ValueList values;  // all values, in the order added
};

}  // namespace

class CZRNotifyManagerImpl {
 public:
  IdAllocator subscription_ids;
  std::map<DWORD, Subscription> subscriptions;
  IdAllocator record_ids;
  std::map<DWORD, std::unique_ptr<Record>> records;

  // Calls `call` for every subscription that accepts the codes, looking each one up again
  // before its call so that sinks may advise or unadvise (themselves or others) meanwhile.
  template <typename F>
  void ForEachAccepting(const DWORD* codes, DWORD n, F&& call) {
    std::vector<DWORD> ids;
    ids.reserve(subscriptions.size());
    for (const auto& [id, s] : subscriptions) ids.push_back(id);
    for (DWORD id : ids) {
      auto it = subscriptions.find(id);
      if (it == subscriptions.end() || !it->second.Accepts(codes, n)) continue;
      call(it->second.sink);
    }
  }
};

CNotifyManager::~CNotifyManager() = default;

CZRNotifyManager::CZRNotifyManager() : impl_(new CZRNotifyManagerImpl) {}

CZRNotifyManager::~CZRNotifyManager() {
  // Records still open are released with every value they hold.
  delete impl_;
}

DWORD CZRNotifyManager::Advise(CNotifySink* sink) {
  return Guarded(DWORD(0), [&] {
    DWORD id = impl_->subscription_ids.Allocate();
    impl_->subscriptions[id] = Subscription{sink, {}};
    return id;
  });
}

LONG CZRNotifyManager::SetFilter(DWORD id, DWORD count, const DWORD* codes) {
  auto it = impl_->subscriptions.find(id);
  if (it == impl_->subscriptions.end()) return 0;
  if (count > kMaxCount16 || (count > 0 && !codes)) {
    DB_TRACE("filter of %u codes refused", unsigned(count));
    return 0;
  }
  return GuardedRun([&] { it->second.filter.assign(codes, codes + count); }) ? 1 : 0;
}

LONG CZRNotifyManager::Unadvise(DWORD id) {
  auto it = impl_->subscriptions.find(id);
  if (it == impl_->subscriptions.end()) return 0;
  impl_->subscriptions.erase(it);
  // Out of memory here: the ID is not reused; nothing else is lost.
  GuardedRun([&] { impl_->subscription_ids.Release(id); });
  return 1;
}

LONG CZRNotifyManager::Notify(DWORD code, DWORD count, void* data) {
  GuardedRun([&] {
    impl_->ForEachAccepting(&code, 1, [&](CNotifySink* sink) { sink->OnNotify(this, code, count, data); });
  });
  return 0;
}

LONG CZRNotifyManager::NotifyMany(DWORD codeCount, const DWORD* codes, const WORD* counts,
                                  const VARIANT* values) {
  if (codeCount > 0 && !codes) return 0;
  GuardedRun([&] {
    impl_->ForEachAccepting(codes, codeCount, [&](CNotifySink* sink) {
      sink->OnNotifyMany(this, codeCount, codes, counts, values);
    });
  });
  return 0;
}

DWORD CZRNotifyManager::OpenRecord() {
  return Guarded(DWORD(0), [&] {
    DWORD id = impl_->record_ids.Allocate();
    impl_->records[id] = std::make_unique<Record>();
    return id;
  });
}

LONG CZRNotifyManager::AddToRecord(DWORD recordID, DWORD code, DWORD count, const VARIANT* values) {
  return AddManyToRecord(recordID, 1, &code, &count, values);
}

LONG CZRNotifyManager::AddManyToRecord(DWORD recordID, DWORD n, const DWORD* codes,
                                       const DWORD* counts, const VARIANT* values) {
  auto it = impl_->records.find(recordID);
  if (it == impl_->records.end()) return 0;
  if (n > 0 && (!codes || !counts)) return 0;
  size_t total = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (counts[i] > kMaxCount16) {
      DB_TRACE("record %u: %u values for code %u refused", unsigned(recordID), unsigned(counts[i]),
               unsigned(codes[i]));
      return 0;
    }
    total += counts[i];
  }
  if (total > 0 && !values) return 0;
  Record& record = *it->second;
  return GuardedRun([&] {
    record.codes.reserve(record.codes.size() + n);
    record.counts.reserve(record.counts.size() + n);
    record.values.Append(values, total);
    for (DWORD i = 0; i < n; ++i) {
      record.codes.push_back(codes[i]);
      record.counts.push_back(static_cast<WORD>(counts[i]));
    }
  }) ? 1 : 0;
}

LONG CZRNotifyManager::CloseRecord(DWORD recordID) {
  auto it = impl_->records.find(recordID);
  if (it == impl_->records.end()) return 0;
  // The record leaves the map before delivery, so a sink cannot close it a second time.
  std::unique_ptr<Record> record = std::move(it->second);
  impl_->records.erase(it);
  if (!record->codes.empty()) {
    GuardedRun([&] {
      ValueList copies;
      copies.Append(record->values.data(), record->values.size());
      NotifyMany(DWORD(record->codes.size()), record->codes.data(), record->counts.data(),
                 copies.data());
    });
  }
  record.reset();
  GuardedRun([&] { impl_->record_ids.Release(recordID); });
  return 1;
}

// ---- managers by owner ------------------------------------------------------------------------

namespace {
std::mutex& RegistryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
std::unordered_map<const void*, std::unique_ptr<CZRNotifyManager>>& Registry() {
  static auto* managers = new std::unordered_map<const void*, std::unique_ptr<CZRNotifyManager>>;
  return *managers;
}
}  // namespace

extern "C" {

DRAWBASE_API CNotifyManager* NotifyManagerCreate(const void* owner) {
  if (!owner) {
    DB_TRACE("notification manager without an owner");
    return nullptr;
  }
  return GuardedElse(
      [&]() -> CNotifyManager* {
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto& slot = Registry()[owner];
        if (!slot) slot = std::make_unique<CZRNotifyManager>();
        return slot.get();
      },
      [&]() -> CNotifyManager* {
        // An empty slot left by the failed make goes.
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto it = Registry().find(owner);
        if (it != Registry().end() && !it->second) Registry().erase(it);
        return nullptr;
      });
}

DRAWBASE_API CNotifyManager* NotifyManagerGet(const void* owner) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(owner);
  return it == Registry().end() ? nullptr : it->second.get();
}

DRAWBASE_API void NotifyManagerDispose(const void* owner) {
  std::unique_ptr<CZRNotifyManager> manager;
  {
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto it = Registry().find(owner);
    if (it == Registry().end()) return;
    manager = std::move(it->second);
    Registry().erase(it);
  }
  // Destroyed outside the registry lock: sinks are not called, but values are released.
}

}  // extern "C"
