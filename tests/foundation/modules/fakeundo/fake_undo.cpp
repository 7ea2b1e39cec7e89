// A stand-in for the undo and ties companions: it counts its lifecycle calls, answers a few
// forwarded entries with values that show what reached it, and lacks the others.
#include <cstdint>
#include <cstring>

#ifndef FAKE_UNDO_ANSWER
#define FAKE_UNDO_ANSWER 1
#endif

#define FAKE_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int g_fake_init = 0;
__attribute__((visibility("default"))) int g_fake_term = 0;
}

FAKE_API void InitApi() { ++g_fake_init; }
FAKE_API void TerminateApi() { ++g_fake_term; }

// A record handle made from the whole drawing pointer: a forwarder that cut either to 32 bits
// would change it.
FAKE_API uintptr_t apiUndoEngineGetCurrentRecord(void* drawing) {
  return reinterpret_cast<uintptr_t>(drawing) ^ uintptr_t(0xF0F0F0F000000000ull);
}
FAKE_API int apiUndoEngineUndo(void*) { return FAKE_UNDO_ANSWER; }
FAKE_API int apiUndoEngineGetRecordTitle(uintptr_t record, char* buffer, int size) {
  const char* title = record == uintptr_t(0xABCDEF0123456789ull) ? "whole" : "cut";
  int n = int(std::strlen(title));
  if (buffer && size > 0) {
    int k = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, title, size_t(k));
    buffer[k] = '\0';
  }
  return n;
}
FAKE_API int apiUndoEngineIsExercise(void*, int* out) {
  if (out) *out = 5;
  return 5;
}
FAKE_API int apiUndoRecordStructDispose(void* record) { return record ? 3 : 0; }
FAKE_API int UndoRecordAddTies(void*, void*, void*, uint32_t kind) { return int(kind) + 100; }
