// An application starting on a profile file it did not write: the start-up reads every table
// the application keeps in its profile (units, scale systems, styles and the rest), a drawing
// opens with the profile's defaults, and the application saves its tables when it goes.
//
// Properties:
//   - the application starts and a drawing opens whatever the file holds;
//   - a file that reads as a profile is written back at disposal to a file that starts an
//     application again and is written back byte for byte the same (what was read saves, and
//     what was saved reads to the same tables).
#include "fuzz_support.h"

#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/profile.h>

#include <string>

namespace {

// Starts an application on the file, opens and closes a drawing, disposes the application
// (which saves its tables); false when it does not start or no drawing opens.
bool Session(const std::u16string& profile) {
  AppStruct* app = AppNewEx(nullptr, nullptr, profile.c_str(), 0, u"FuzzApp", DB_APP_SAVE_FLAG, 0, nullptr);
  if (!app) return false;
  DrawingStruct* d = AppDrawingNewEx(app, 1, 0, 0, 1);
  bool ok = d != nullptr;
  DrawingDispose(&d);
  AppDispose(&app);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchPath("app.xml");
  fuzz::WriteScratchFile(path, data, size);
  HPROFILE check = dbLoadPrivateProfile(DB_PROFILE_READONLY, fuzz::ScratchFolder().c_str(), "app.xml");
  const bool readable = dbProfileGetState(check) == DB_PROFILE_STATE_LOADED;
  dbDisposePrivateProfile(&check);

  const std::u16string profile(path.begin(), path.end());
  FUZZ_CHECK(Session(profile), "the application does not start, or no drawing opens");
  if (!readable) return 0;
  const std::string first = fuzz::ReadScratchFile(path);
  FUZZ_CHECK(Session(profile), "the application does not start on the profile it saved");
  const std::string second = fuzz::ReadScratchFile(path);
  FUZZ_CHECK(first == second, "saved:\n" + fuzz::Printable(first) + "\nsaved again:\n" + fuzz::Printable(second));
  return 0;
}
