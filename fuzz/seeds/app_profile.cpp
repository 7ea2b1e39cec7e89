// Seeds of the application profile target: profiles an application saved at disposal, fresh
// and with a style and a key of the host added.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/linestyle.h>
#include <drawbase/profile.h>

#include <string>

namespace {

std::string SavedBy(bool extras) {
  const std::string path = fuzz::ScratchPath("seed-app.xml");
  fuzz::RemoveScratchFiles(path);
  if (extras) {
    HPROFILE p = dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), "seed-app.xml");
    dbWritePrivateProfileString(p, "Host", "Window", "10 20 800 600");
    dbDisposePrivateProfile(&p);
  }
  const std::u16string profile(path.begin(), path.end());
  AppStruct* app = AppNewEx(nullptr, nullptr, profile.c_str(), 0, u"FuzzApp", DB_APP_SAVE_FLAG, 0, nullptr);
  DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 1);
  if (extras) {
    const double dashes[] = {1.0, -0.5};
    LineStyleNew(LineStyleGetHandle(d), u"Seed dashes", 0, 1, 2, dashes);
  }
  DrawingDispose(&d);
  AppDispose(&app);
  return fuzz::ReadScratchFile(path);
}

}  // namespace

FUZZ_SEEDS(app_profile) {
  seeds.Add("fresh", SavedBy(false));
  seeds.Add("host-key", SavedBy(true));
}
