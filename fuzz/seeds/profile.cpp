// Seeds of the profile target: profiles written by the profile store itself.
#include "seeds.h"

#include "fuzz_support.h"

#include <drawbase/profile.h>

#include <string>

namespace {

// Writes through `write` into a fresh profile and returns the file.
template <class Write>
std::string Written(const char* name, Write write) {
  // The scratch file is removed first, so the profile loads empty and holds only what `write` puts
  // in it. The file is read back only after the handle is disposed.
  const std::string path = fuzz::ScratchPath(name);
  fuzz::RemoveScratchFiles(path);
  HPROFILE p = dbLoadPrivateProfile(0, fuzz::ScratchFolder().c_str(), name);
  write(p);
  dbDisposePrivateProfile(&p);
  return fuzz::ReadScratchFile(path);
}

}  // namespace

FUZZ_SEEDS(profile) {
  // Every seed reuses "seed.xml"; this works because each call clears the file before loading.
  seeds.Add("one-key", Written("seed.xml", [](HPROFILE p) { dbWritePrivateProfileString(p, "Settings", "Colour", "red"); }));
  seeds.Add("sections", Written("seed.xml", [](HPROFILE p) {
              dbWritePrivateProfileString(p, "Settings", "Colour", "red");
              dbWritePrivateProfileString(p, "Settings", "Width", "0.25");
              dbWritePrivateProfileString(p, "Paths", "Fonts", "/usr/share/fonts");
              // A key whose value is the empty string, in a section of its own.
              dbWritePrivateProfileString(p, "Empty", "Value", "");
            }));
  seeds.Add("text", Written("seed.xml", [](HPROFILE p) {
              // The value holds quotes, angle brackets and an ampersand, which are characters
              // reserved in XML.
              dbWritePrivateProfileString(p, "Text", "Quotes", "a \"quoted\" <tag> & 'apostrophe'");
              dbWritePrivateProfileString(p, "Text", "Unicode", "\xC3\xA9t\xC3\xA9 \xE2\x88\x85 \xF0\x9F\x93\x90");
              dbWritePrivateProfileString(p, "Text", "Spaces", "  leading and trailing  ");
              // Newline, carriage return and tab characters inside a value.
              dbWritePrivateProfileString(p, "Text", "Lines", "one\ntwo\r\nthree\ttab");
              // Section and key names that contain non-ASCII bytes, and a value with an inner
              // space.
              dbWritePrivateProfileString(p, "0\xC2\xA7" "1", "2\xC2\xA7" "3", "4 5");
            }));
  seeds.Add("deleted", Written("seed.xml", [](HPROFILE p) {
              dbWritePrivateProfileString(p, "A", "x", "1");
              dbWritePrivateProfileString(p, "A", "y", "2");
              // A null value is written over x after x and y are set, and a second section
              // follows, so the file shows what the store writes after a null write.
              dbWritePrivateProfileString(p, "A", "x", nullptr);
              dbWritePrivateProfileString(p, "B", "z", "3");
            }));
  // A seed with no bytes at all.
  seeds.Add("empty-file", "");
}
