#include "foundation/companions.h"

#include "platform/module.h"
#include "platform/sync.h"
#include "platform/trace.h"

#include <drawbase/table_store.h>

#include <string>

namespace drawbase::foundation {

namespace {
struct Slot {
  const char* file;
  platform::Module module{};
  void (*init)() = nullptr;
  void (*terminate)() = nullptr;
  void (*reset)() = nullptr;
};

Slot g_slots[kCompanionSlots] = {
    {"dbTies.so"},        {"dbUndo.so"},          {"db3DOps.so"},       {"dbCompanion3.so"},
    {"dbCompanion4.so"},  {"dbCompanion5.so"},    {"dbDrafting.so"},    {DB_TABLE_STORE_MODULE},
    {"dbMaterials.so"},   {"dbConstraints.so"},   {"dbCompanion10.so"}, {"dbDbProvider.so"},
    {"dbScanLine.so"},    {"dbThreadSum.so"},
};
int g_users = 0;

platform::CriticalSection& Guard() { return platform::Lock(platform::LockId::Misc); }
bool InRange(int slot) { return slot >= 0 && slot < kCompanionSlots; }
}  // namespace

void* CompanionEntry(int slot, const char* name) {
  if (!InRange(slot)) return nullptr;
  platform::CriticalSectionLock lock(Guard());
  // Resolved under the lock: the last application may be unloading the module on another
  // thread.
  const platform::Module& module = g_slots[slot].module;
  return module.loaded() ? module.Entry(name) : nullptr;
}

void SetCompanionResetCallback(int slot, void (*reset)()) {
  if (!InRange(slot)) return;
  platform::CriticalSectionLock lock(Guard());
  g_slots[slot].reset = reset;
}

void CompanionsAttach() {
  platform::CriticalSectionLock lock(Guard());
  if (g_users++ > 0) return;
  for (Slot& s : g_slots) {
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
  for (Slot& s : g_slots) {
    if (s.module.loaded() && s.terminate) s.terminate();
    s.module.Unload();
    s.init = nullptr;
    s.terminate = nullptr;
    if (s.reset) s.reset();
  }
}

}  // namespace drawbase::foundation
