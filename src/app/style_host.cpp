// What the style tables need from the application that owns a drawing (foundation/peers.h,
// StyleHost): the application's profile, for the style presets, and its fonts folder.
#include "app/app_state.h"
#include "app/records.h"
#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/text.h"

#include <drawbase/app.h>
#include <drawbase/profile.h>

#include <string>

namespace drawbase::app {

namespace {

std::string FontsFolder(AppStruct* app) {
  const WCHAR* loc = app ? AppGetFontsLocation(app, 0) : nullptr;
  std::string folder = loc ? platform::Utf16ToUtf8(loc) : std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

HPROFILE DrawingProfile(DrawingStruct* drawing) {
  DrawingStruct* d = LiveDrawing(drawing);
  AppStruct* app = d ? LiveApp(d->app) : nullptr;
  return app ? static_cast<HPROFILE>(app->profile) : nullptr;
}

std::string DrawingFonts(DrawingStruct* drawing, void* app) {
  if (app) return FontsFolder(LiveApp(static_cast<AppStruct*>(app)));
  DrawingStruct* d = LiveDrawing(drawing);
  return FontsFolder(d ? LiveApp(d->app) : nullptr);
}

const bool filled = seam::Fill<&seam::StyleHost::drawing_profile>(&DrawingProfile) &&
                    seam::Fill<&seam::StyleHost::font_folder>(&DrawingFonts);

}  // namespace

}  // namespace drawbase::app
