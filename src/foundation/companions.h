// The table of companion modules: separate modules beside the library that do the work of the
// forwarded families (ties, undo, 3D operations, constraints ...). They are loaded and
// initialised ("InitApi") with the first application of the process and terminated
// ("TerminateApi") and unloaded with the last one, so that one application's disposal never
// takes another's undo history or ties away.
//
// A companion is loaded only by its absolute path in the plug-in folders (the library's own
// canonical folder, then the absolute folders of DRAWBASE_PLUGIN_PATH; platform/module.h):
// never by bare name, through a search path or from the current directory.
//
// Forwarders. Each exported forwarder owns one CompanionForwarder (at namespace scope: once
// used it stays listed with its slot for the life of the process): the slot, the entry name and
// a cache of the resolved entry (an atomic pointer, relaxed loads and stores; a null cache is
// resolved again on the next call). Every forwarder of a slot, exported or not, is listed with
// the slot, and freeing the slot's module clears all their caches, together with the marks
// that hang on a module (CompanionMark: the thread summator's "callbacks given"), before the
// slot's own reset callback runs.
//
// Applications may start and stop on different threads: the table, its count of applications
// and every load, lookup and unload run under one lock. An entry resolved from a module stays
// valid while some application lives.
#pragma once

#include <drawbase/types.h>

#include <atomic>
#include <string>

namespace drawbase::foundation {

inline constexpr int kCompanionSlots = 14;

enum CompanionSlot : int {
  kCompanionTies = 0,
  kCompanionUndo = 1,
  kCompanion3DOps = 2,
  kCompanionDrafting = 6,
  kCompanionXmlTables = 7,
  kCompanionMaterials = 8,
  kCompanionConstraints = 9,
  kCompanionDbProvider = 11,
  kCompanionScanLine = 12,
  kCompanionThreadSum = 13,
};

void CompanionsDetach();

// Resolves `name` in the slot's module; null when the slot is out of range, or the module or
// the entry is missing.
void* CompanionEntry(int slot, const char* name);
// A callback that clears a slot's cached state when the slot is unloaded.
void SetCompanionResetCallback(int slot, void (*reset)());
// True when the slot's module is loaded.
bool CompanionLoaded(int slot);

// One forwarder's cached entry. Constant-initialised; it joins its slot's list on first use
// (before anything can be cached in it), so that unloading the slot clears it.
class CompanionForwarder {
 public:
  constexpr CompanionForwarder(int slot, const char* name) : slot_(slot), name_(name) {}
  CompanionForwarder(const CompanionForwarder&) = delete;
  CompanionForwarder& operator=(const CompanionForwarder&) = delete;

  // The entry: the cached pointer, else resolved now (null when the module or entry is missing).
  void* Get();
  template <class Fn>
  Fn As() {
    return reinterpret_cast<Fn>(Get());
  }
  void Clear() { cache_.store(nullptr, std::memory_order_relaxed); }
  bool Cached() const { return cache_.load(std::memory_order_relaxed) != nullptr; }
  int slot() const { return slot_; }
  const char* name() const { return name_; }

 private:
  friend void RegisterForwarder(CompanionForwarder* forwarder);
  friend void CompanionsDetach();
  int slot_;
  const char* name_;
  std::atomic<void*> cache_{nullptr};
  std::atomic<bool> listed_{false};
  CompanionForwarder* next_ = nullptr;
};

// A flag that holds while the slot's module stays loaded (set once, for some one-time call
// into the module); it joins its slot's list when first set, and unloading the slot clears it.
// Like a forwarder it lives at namespace scope.
class CompanionMark {
 public:
  constexpr explicit CompanionMark(int slot) : slot_(slot) {}
  CompanionMark(const CompanionMark&) = delete;
  CompanionMark& operator=(const CompanionMark&) = delete;
  // True for the one caller that sets the mark.
  bool TrySet();
  bool IsSet() const { return set_.load(std::memory_order_relaxed); }
  void Clear() { set_.store(false, std::memory_order_relaxed); }

 private:
  friend void RegisterMark(CompanionMark* mark);
  friend void CompanionsDetach();
  int slot_;
  std::atomic<bool> set_{false};
  std::atomic<bool> listed_{false};
  CompanionMark* next_ = nullptr;
};

void RegisterForwarder(CompanionForwarder* forwarder);
void RegisterMark(CompanionMark* mark);

// Defines the exported forwarder `name` of companion slot `slot`, resolving `entry`, with result
// type `ret`, parameter list `params` and argument list `args`: the entry's result, or a
// zero `ret` without the module or the entry. Used at namespace scope in the global namespace.
#define DB_COMPANION_FORWARDER(ret, name, slot, entry, params, args)                         \
  namespace {                                                                                \
  constinit ::drawbase::foundation::CompanionForwarder g_forward_##name(slot, entry);        \
  }                                                                                          \
  extern "C" DRAWBASE_API ret name params {                                                  \
    auto fn = g_forward_##name.As<ret(*) params>();                                          \
    return fn ? fn args : ret{};                                                             \
  }

// Loads every slot not yet loaded from the plug-in folders and calls its "InitApi"; missing
// modules are skipped. Counts applications: only the first call loads.
void CompanionsAttach();
// Counts applications down; the last one calls each slot's "TerminateApi", unloads the
// modules (each slot drops only its own reference), clears every cached entry and mark of the
// slot and runs the reset callbacks.
void CompanionsDetach();

// For tests: the file name of a slot (a name in the plug-in folders); returns the previous
// one. Takes effect at the next load.
std::string SetCompanionFile(int slot, const std::string& file);

}  // namespace drawbase::foundation
