#include "app/notify_bridge.h"

#include <drawbase/dbnfapi.h>

namespace drawbase::app {

CZRNotifyManager* CreateOwnerManager(const void* owner) {
  return static_cast<CZRNotifyManager*>(NotifyManagerCreate(owner));
}

void DisposeOwnerManager(const void* owner) { NotifyManagerDispose(owner); }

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
