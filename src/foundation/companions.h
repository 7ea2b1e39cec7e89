// The table of companion modules: separate modules beside the library that do the work of the
// forwarded families (ties, undo, 3D operations, constraints ...). They are loaded and
// initialised ("InitApi") with the first application of the process and terminated
// ("TerminateApi") and unloaded with the last one.
//
// Applications may start and stop on different threads: the table, its count of applications
// and every load, lookup and unload run under one lock. Entries resolved from a module stay
// valid while some application lives (the module is not unloaded before the last one goes).
#pragma once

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

// Resolves `name` in the slot's module; null when the module or the entry is missing.
void* CompanionEntry(int slot, const char* name);
// A callback that clears a slot's cached forwarder entries when the slot is unloaded.
void SetCompanionResetCallback(int slot, void (*reset)());

// Loads every slot not yet loaded from the plug-in folders and calls its "InitApi"; missing
// modules are skipped. Counts applications: only the first call loads.
void CompanionsAttach();
// Counts applications down; the last one calls each slot's "TerminateApi", unloads the
// modules, clears the cached entries and runs the reset callbacks.
void CompanionsDetach();

}  // namespace drawbase::foundation
