// A stand-in for the thread summator: it keeps the callbacks the library gives it, counts how
// often it was given them, and counts commands.
#include <drawbase/companion.h>

#define FAKE_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) DbSceneCommandRunner g_post = nullptr;
__attribute__((visibility("default"))) DbSceneCommandRunner g_wait = nullptr;
__attribute__((visibility("default"))) void (*g_interrupted)(void) = nullptr;
__attribute__((visibility("default"))) int g_set_calls = 0;
__attribute__((visibility("default"))) int g_commands = 0;
}

FAKE_API void dbThreadSetCallbacks(DbSceneCommandRunner post, DbSceneCommandRunner wait, void (*interrupted)(void)) {
  ++g_set_calls;
  g_post = post;
  g_wait = wait;
  g_interrupted = interrupted;
}

FAKE_API int dbThreadSumAddNormalCommand(DB_UINT_PTR, DB_UINT_PTR) { return ++g_commands; }
