#include "app/notify_bridge.h"

#include <drawbase/dbnfapi.h>

namespace drawbase::app {

CZRNotifyManager* CreateOwnerManager(const void* owner) {
  return static_cast<CZRNotifyManager*>(NotifyManagerCreate(owner));
}

void DisposeOwnerManager(const void* owner) { NotifyManagerDispose(owner); }

void FlushOwnerRecords(const void* owner) {
  // Opening without creating answers 0 when the owner has no record; otherwise it adds a level,
  // and each close takes one level off and answers the levels still open.
  if (NotifyEngineOpenNotifyRecord(owner, 0) <= 0) return;
  for (int guard = 0; guard < 1 << 16 && NotifyEngineCloseNotifyRecord(owner, 0) > 0; ++guard) {
  }
}

void NotifyApp(AppStruct* app, uint32_t code, DrawingStruct* drawing) {
  DbnfParam a(static_cast<const void*>(app));
  if (drawing) {
    DbnfParam d(static_cast<const void*>(drawing));
    NotifyEngineNotify(0, __FILE__, __LINE__, code, 0, 2, &a, &d);
  } else {
    NotifyEngineNotify(0, __FILE__, __LINE__, code, 0, 1, &a);
  }
}

}  // namespace drawbase::app
