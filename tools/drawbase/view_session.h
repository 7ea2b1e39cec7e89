// A drawing seen through one viewport on one device, as the commands that show a drawing
// (view, render) make it: everything is released in reverse order when the session ends.
#pragma once

#include <drawbase/device.h>
#include <drawbase/drawing.h>
#include <drawbase/viewport.h>

namespace cli {

struct ViewSession {
  DrawingStruct* drawing = nullptr;
  HDC dc = nullptr;
  ViewportStruct* vp = nullptr;
  ViewSession() = default;
  ViewSession(const ViewSession&) = delete;
  ViewSession& operator=(const ViewSession&) = delete;
  ~ViewSession() {
    ViewportDispose(&vp);
    DeviceRelease(dc);
    DrawingDispose(&drawing);
  }

  // Takes `device` (one reference) and makes a viewport on it over the drawing's model space,
  // covering the device's `width` x `height` pixels. False when the viewport or the device is
  // missing (out of memory).
  bool Open(HDC device, int32_t width, int32_t height) {
    dc = device;
    vp = ViewportNewEx(0, 0);
    if (!vp || !dc) return false;
    ViewportSetGDIStuff(vp, nullptr, dc, DB_MM_TEXT, 1);
    ViewportSetDrawing(vp, drawing);
    ViewportSetSpaceMode(vp, 1);
    // Pictures are drawn on white paper: colours that follow the background (palette colour 7)
    // draw black on it.
    ViewportSetBackgroundColor(vp, 0x00FFFFFF);
    RECT r{0, 0, width, height};
    ViewportSetRect(vp, &r);
    return true;
  }
};

}  // namespace cli
