// A self-registering server module: it exports DllRegisterServer (which leaves a marker file
// when called) besides a method declaration. The library must skip it without calling either.
#include <drawbase/automation.h>
#include <drawbase/regen.h>

#include <cstdio>
#include <cstdlib>

extern "C" {

DRAWBASE_API int32_t DllRegisterServer(void) {
  if (const char* marker = std::getenv("DRAWBASE_TEST_REGEN_MARKER")) {
    if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
  }
  return 0;
}

DRAWBASE_API int32_t RegenInit(DbSafeArray** names, DbSafeArray** descriptions) {
  if (const char* marker = std::getenv("DRAWBASE_TEST_REGEN_MARKER")) {
    if (std::FILE* f = std::fopen(marker, "w")) std::fclose(f);
  }
  *names = nullptr;
  *descriptions = nullptr;
  return 0;
}

}  // extern "C"
