#include "app/notify_bridge.h"

#include "platform/memory.h"

#include <new>

// The notification subsystem lives in the same library; until it is linked in, applications
// and drawings work without managers and send nothing.
class CNotifyManager;
extern "C" CNotifyManager* NotifyManagerCreate(const void* owner) __attribute__((weak));
extern "C" void NotifyManagerDispose(const void* owner) __attribute__((weak));

namespace drawbase::app {

namespace {
// Stands for a manager while the notification subsystem is absent.
char g_no_manager;
}  // namespace

CZRNotifyManager* CreateOwnerManager(const void* owner) {
  if (!NotifyManagerCreate) return reinterpret_cast<CZRNotifyManager*>(&g_no_manager);
  return reinterpret_cast<CZRNotifyManager*>(NotifyManagerCreate(owner));
}

void DisposeOwnerManager(const void* owner) {
  if (NotifyManagerDispose) NotifyManagerDispose(owner);
}

void NotifyApp(AppStruct*, uint32_t, DrawingStruct*) {}

}  // namespace drawbase::app
