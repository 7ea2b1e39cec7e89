// Pieces of the application object shared between its source files.
#pragma once

#include "app/records.h"
#include "foundation/steps.h"

#include <cstdint>
#include <string>

namespace drawbase::app {

// The application and the drawing run the start-up and creation steps of the registries.
using seam::AppStep;
using seam::AppStepHooks;
using seam::DrawingDefaultsStep;
using seam::DrawingSection;
using seam::DrawingSectionLoader;
using seam::DrawingStep;
using seam::DrawingStepHooks;
using seam::RegisterDrawingStep;
using seam::AppStepAt;
using seam::DrawingStepAt;
using seam::DrawingDefaultsAt;
using seam::DrawingSectionLoaderAt;

// The application's tables: created and loaded from the profile at start-up, saved (when
// `save` is set) and disposed at shut-down. Creation returns false on failure, leaving what it
// made in the record for ReleaseAppTables.
bool CreateAppTables(AppStruct* app, bool first);
void ReleaseAppTables(AppStruct* app, bool save, bool last);

// Runs one start-up step of another subsystem (an empty slot succeeds) and remembers that it
// ran; StopAppStep runs its `done` when it ran (always for a step without `init`).
bool RunAppStep(AppStruct* app, AppStep step, bool first);
void StopAppStep(AppStruct* app, AppStep step, bool last);

// A variables table "<prefix><name>" owned by `owner` with the variables `first` to `last`:
// each named by VariableNames (`var_prefix` for unnamed ones) and holding the default that
// the property information `defaults` gives it. Null, with nothing left behind, on failure.
HTABLE NewDefaultsTable(const char* prefix, const char* name, void* owner, uint32_t first,
                        uint32_t last, const char* var_prefix, DB_UINT_PTR defaults);

// Loads the profile's default sections into a new drawing's tables; false when a table is
// missing or a section cannot be loaded.
bool LoadDrawingDefaults(AppStruct* app, DrawingStruct* drawing);

// The application's settings flags and their keys in "App_settings" with their defaults:
// read at start-up, written back by AppSetSettingsValue when a flag changes.
struct SettingKey {
  uint32_t bit;
  const char* key;
  int def;
};
inline constexpr SettingKey kSettingKeys[] = {
    {0x1, "OvershadowInEP", 1},  {0x2, "ShowDwgAllContent", 0}, {0x4, "ShowMSProperties", 1},
    {0x10, "ShowSTProperties", 1}, {0x20, "ShowPartTreeMode", 0},
};

// Profile access of the application (no-ops without a profile).
int ProfileInt(AppStruct* app, const char* section, const char* key, int def);
std::string ProfileString(AppStruct* app, const char* section, const char* key,
                          const char* def);
bool ProfileWrite(AppStruct* app, const char* section, const char* key, const char* value);

}  // namespace drawbase::app
