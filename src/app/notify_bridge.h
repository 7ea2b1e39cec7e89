// The application layer's use of the notification subsystem: the per-object notification
// managers of applications and drawings, and the application events sent through the engine.
#pragma once

#include <cstdint>

struct AppStruct;
struct DrawingStruct;
class CZRNotifyManager;

namespace drawbase::app {

// The notification manager of `owner` (an application or drawing); null on failure.
CZRNotifyManager* CreateOwnerManager(const void* owner);
void DisposeOwnerManager(const void* owner);
// Closes every open level of the notify record of `owner`, delivering what it gathered while
// the owner is still whole (called when the owner is disposed).
void FlushOwnerRecords(const void* owner);
// Announces an application event: the code with the application (and the drawing, when
// given) as parameters.
void NotifyApp(AppStruct* app, uint32_t code, DrawingStruct* drawing);

// Application event codes.
inline constexpr uint32_t kNotifyAppBeforeClose = 8;
inline constexpr uint32_t kNotifyAppDrawingAdd = 10;
inline constexpr uint32_t kNotifyAppDrawingDelete = 11;

}  // namespace drawbase::app
