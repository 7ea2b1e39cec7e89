#include "foundation/companions.h"
#include "foundation/scene_commands.h"

#include "platform/module.h"
#include "platform/sync.h"
#include "platform/trace.h"

#include <drawbase/table_store.h>
#include <drawbase/undo.h>

#include <string>

namespace drawbase::foundation {

namespace {
struct Slot {
  std::string file;
  platform::Module module{};
  void (*init)() = nullptr;
  void (*terminate)() = nullptr;
  void (*reset)() = nullptr;
  CompanionForwarder* forwarders = nullptr;
  CompanionMark* marks = nullptr;
};

// The slot table, made on first use (only application start-up and the forwarders reach it).
Slot* Slots() {
  static Slot* slots = [] {
    static const char* const kFiles[kCompanionSlots] = {
        "dbTies.so",       DB_UNDO_MODULE, "db3DOps.so",       "dbCompanion3.so", "dbCompanion4.so",
        "dbCompanion5.so", "dbDrafting.so",   DB_TABLE_STORE_MODULE, "dbMaterials.so", "dbConstraints.so",
        "dbCompanion10.so", "dbDbProvider.so", "dbScanLine.so",   "dbThreadSum.so"};
    // Never destroyed: an exit handler may still dispose an application after the statics go.
    auto* table = new Slot[kCompanionSlots];
    for (int i = 0; i < kCompanionSlots; ++i) table[i].file = kFiles[i];
    return table;
  }();
  return slots;
}

int g_users = 0;

platform::CriticalSection& Guard() { return platform::Lock(platform::LockId::Misc); }
bool InRange(int slot) { return slot >= 0 && slot < kCompanionSlots; }

void* EntryLocked(int slot, const char* name) {
  const platform::Module& module = Slots()[slot].module;
  return module.loaded() ? module.Entry(name) : nullptr;
}

}  // namespace

void* CompanionEntry(int slot, const char* name) {
  if (!InRange(slot) || !name) return nullptr;
  // Resolved under the lock: the last application may be unloading the module on another
  // thread.
  platform::CriticalSectionLock lock(Guard());
  return EntryLocked(slot, name);
}

bool CompanionLoaded(int slot) {
  if (!InRange(slot)) return false;
  platform::CriticalSectionLock lock(Guard());
  return Slots()[slot].module.loaded();
}

void SetCompanionResetCallback(int slot, void (*reset)()) {
  if (!InRange(slot)) return;
  platform::CriticalSectionLock lock(Guard());
  Slots()[slot].reset = reset;
}

void RegisterForwarder(CompanionForwarder* forwarder) {
  if (!InRange(forwarder->slot_)) return;
  platform::CriticalSectionLock lock(Guard());
  if (forwarder->listed_.load(std::memory_order_relaxed)) return;
  Slot& s = Slots()[forwarder->slot_];
  forwarder->next_ = s.forwarders;
  s.forwarders = forwarder;
  forwarder->listed_.store(true, std::memory_order_relaxed);
}

void RegisterMark(CompanionMark* mark) {
  if (!InRange(mark->slot_)) return;
  platform::CriticalSectionLock lock(Guard());
  if (mark->listed_.load(std::memory_order_relaxed)) return;
  Slot& s = Slots()[mark->slot_];
  mark->next_ = s.marks;
  s.marks = mark;
  mark->listed_.store(true, std::memory_order_relaxed);
}

void* CompanionForwarder::Get() {
  if (void* entry = cache_.load(std::memory_order_relaxed)) return entry;
  if (!InRange(slot_)) return nullptr;
  if (!listed_.load(std::memory_order_relaxed)) RegisterForwarder(this);
  platform::CriticalSectionLock lock(Guard());
  // Resolved and stored under the lock, so that an unload cannot clear the cache between the
  // two and leave an entry of a freed module behind.
  void* entry = EntryLocked(slot_, name_);
  cache_.store(entry, std::memory_order_relaxed);
  return entry;
}

bool CompanionMark::TrySet() {
  if (set_.load(std::memory_order_relaxed)) return false;
  if (!listed_.load(std::memory_order_relaxed)) RegisterMark(this);
  platform::CriticalSectionLock lock(Guard());
  if (set_.load(std::memory_order_relaxed)) return false;
  set_.store(true, std::memory_order_relaxed);
  return true;
}

void CompanionsAttach() {
  platform::CriticalSectionLock lock(Guard());
  if (g_users++ > 0) return;
  OpenSceneCommands();
  Slot* slots = Slots();
  for (int i = 0; i < kCompanionSlots; ++i) {
    Slot& s = slots[i];
    if (!s.module.loaded() && !s.module.LoadPlugin(s.file)) continue;
    s.init = reinterpret_cast<void (*)()>(s.module.Entry("InitApi"));
    s.terminate = reinterpret_cast<void (*)()>(s.module.Entry("TerminateApi"));
    if (s.init) s.init();
  }
}

void CompanionsDetach() {
  platform::CriticalSectionLock lock(Guard());
  if (g_users == 0) return;
  if (--g_users > 0) return;
  Slot* slots = Slots();
  for (int i = 0; i < kCompanionSlots; ++i) {
    Slot& s = slots[i];
    if (s.module.loaded() && s.terminate) s.terminate();
    // Drops this slot's own reference only: whoever else holds the module (the table store of
    // the profile functions) keeps it.
    s.module.Unload();
    s.init = nullptr;
    s.terminate = nullptr;
    for (CompanionForwarder* f = s.forwarders; f; f = f->next_) f->Clear();
    for (CompanionMark* m = s.marks; m; m = m->next_) m->Clear();
    if (s.reset) s.reset();
  }
  CloseSceneCommands();
}

std::string SetCompanionFile(int slot, const std::string& file) {
  if (!InRange(slot)) return std::string();
  platform::CriticalSectionLock lock(Guard());
  std::string previous = Slots()[slot].file;
  Slots()[slot].file = file;
  return previous;
}

}  // namespace drawbase::foundation
