// A companion module that counts its lifecycle calls.
#define TESTMOD_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int g_companion_init = 0;
}
extern "C" {
__attribute__((visibility("default"))) int g_companion_term = 0;
}

TESTMOD_API void InitApi() { ++g_companion_init; }
TESTMOD_API void TerminateApi() { ++g_companion_term; }
