// The calling thread's current application, for layers below the application code: pinned for
// the life of the object (another thread cannot dispose it meanwhile), asked through the
// CurrentAppLink seam. Hold it for the length of one call, never across a callback into the host.
#pragma once

#include "foundation/peers.h"
#include "foundation/seam.h"

namespace drawbase::foundation {

class CurrentApp {
 public:
  CurrentApp() { app_ = seam::Ask<&seam::CurrentAppLink::pin>(static_cast<AppStruct*>(nullptr), &own_, &counted_); }
  ~CurrentApp() {
    if (app_ && counted_) seam::Tell<&seam::CurrentAppLink::unpin>(app_);
  }
  CurrentApp(const CurrentApp&) = delete;
  CurrentApp& operator=(const CurrentApp&) = delete;

  AppStruct* get() const { return app_; }
  explicit operator bool() const { return app_ != nullptr; }
  // True when the application was made on the calling thread: only then may the holder change
  // its records (the others read them).
  bool own() const { return own_; }

 private:
  AppStruct* app_ = nullptr;
  bool own_ = false;
  bool counted_ = false;
};

}  // namespace drawbase::foundation
