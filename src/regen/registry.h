// The regeneration method registry inside the library: method tables and their descriptors,
// the per-table state (name cache, registration-complete flag, detail level), and the scan of
// the "Regens" plug-in folders.
#pragma once

#include <drawbase/regen.h>
#include <drawbase/table.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drawbase::regen {

// The application table slot of the regeneration method table.
inline constexpr int32_t kMethodTableSlot = 8;
// The name and description of method 0.
inline constexpr const char* kInternal = "Internal";

// Takes the block of `count` + 1 property IDs for a new method from the process-wide counter;
// false (nothing taken) when the block would reach DB_REGEN_PROPERTY_ID_LIMIT.
bool TakePropertyBlock(uint32_t count, uint32_t* base);

// The method table of `app` (null: the current application), or null.
HTABLE MethodTable(HAPP app);
// The descriptor of entry `id` of `table`, or null (also for ID 0).
RegenMethodInfo* DescriptorIn(HTABLE table, uint32_t id);
// The descriptor of method `id` of `app` (null: the current application), or null.
RegenMethodInfo* Descriptor(HAPP app, uint32_t id);
// The same, only for a native method (the one kind that runs here).
RegenMethodInfo* NativeDescriptor(HAPP app, uint32_t id);

// The application's detail level (kept with its method table; 0 for an application without
// one). SetDetail returns the previous level.
int16_t Detail(HTABLE table);
int16_t SetDetail(HTABLE table, int16_t value);
// True when the table belongs to the registry (made by an application or a scan).
bool Known(HTABLE table);

// The canonical "Regens" folders: the one beside the library, then one per absolute
// DRAWBASE_PLUGIN_PATH entry; missing folders and duplicates are left out.
std::vector<std::string> MethodFolders();
// Registers the methods of every module file in `folder` (canonical, absolute) into `table`;
// the number registered.
int ScanFolder(HTABLE table, const std::string& folder);
// Marks the table's registration complete (unknown names are remembered as 0 from then on).
void CompleteRegistration(HTABLE table);

// Closes every method of the table (with `close`; a registration that failed opened none),
// releases descriptors and modules, clears the entries and forgets the table's state.
void ReleaseTable(HTABLE table, bool close);

// The ID of `name` (RegenMethodFromName).
uint32_t FromName(HTABLE table, const char* name);

}  // namespace drawbase::regen
