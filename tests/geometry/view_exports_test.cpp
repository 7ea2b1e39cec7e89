// Every camera, viewport, coordinate-system, extents and device function is in the library's
// dynamic symbols, under its exact name.
#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(ViewExports, EveryNameIsExported) {
  // With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded into the
  // process; otherwise the second call loads it from the build directory given by
  // DRAWBASE_LIB_DIR.
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  // dlerror supplies the loader's reason when neither call gives a handle.
  ASSERT_NE(lib, nullptr) << dlerror();
  // dlsym matches exact symbol names, so each of these functions must be exported under its plain,
  // unmangled name.
  const char* names[] = {
      // cameras
      "CameraNewEx", "CameraDispose", "CameraCopyEx", "CameraCopyFrom", "CameraSetParameters",
      "CameraSetDefaultParameters", "CameraGetMatrix", "CameraFromMatrix", "CameraGetXVector",
      "CameraGetYVector", "CameraGetZVector", "CameraMoveX", "CameraMoveY", "CameraMoveZ", "CameraTurnOverX",
      "CameraTurnOverY", "CameraTurnOverXCentered", "CameraTurnOverYCentered", "CameraTurnOverXNotCentered",
      "CameraTurnOverYNotCentered", "CameraTurnOverZ", "CameraRotate", "CameraIsPerspective",
      "CameraSetPerspective", "CameraIsCentered", "CameraSetCentered", "CameraIsAutoTargeting",
      "CameraSetAutoTargeting", "CameraIsWireFramePerspective", "CameraSetWireFramePerspective",
      "CameraGetFlags", "CameraSetFlags", "CameraGetFlagsEx", "CameraSetFlagsEx", "CameraGetStepCoefficient",
      "CameraSetStepCoefficient", "CameraGetAngle", "CameraSetAngle", "CameraGetRenderStyleName",
      "CameraSetRenderStyleName", "CameraGetEye", "CameraGetTarget", "CameraGetUp", "CameraGetRenderSettings",
      "CameraSetRenderSettings", "CameraGetAttachedObject", "CameraSetAttachedObject",
      // viewports and coordinate systems
      "ViewportNewEx", "ViewportDispose", "ViewportSetGDIStuff", "ViewportAttachDC", "ViewportDetachDC",
      "ViewportGetAttachCount", "ViewportGetDC", "ViewportGetMatrix", "ViewportSetMatrix", "ViewportGetRect",
      "ViewportGetExtents", "ViewportSetExtentsEx", "ViewportSetExtents", "ViewportResetCoeffs",
      "ViewportZoomIn", "ViewportZoomOut", "ViewportEVtoWV", "ViewportWVtoEV", "ViewportExtentsToLP",
      "ViewportDistanceEtoW", "ViewportDistanceWtoE", "ViewportDPtoLP", "ViewportLPtoDP",
      "CSystemWorldToViewportDC", "CSystemViewportDCToWorld", "WorldToWorkPlane", "WorkPlaneToWorld",
      "ViewportCStoUserCS", "UserCStoViewportCS", "CSystemViewportToUser", "CSystemUserToViewport",
      "ViewportUpdatePerspectiveData", "ViewportUpdatePerspectiveDataEx2", "ViewportUpdatePerspectiveDataEx",
      "ViewportPerspectiveDataGetDirty", "ViewportPerspectiveDataSetDirty", "ViewportNormalize",
      "ViewportNormalizeEx", "ViewportSetRect", "ViewportCopy", "ViewportCopyFrom",
      "ViewportCopyPerspectiveDataFrom", "ViewportIsPerspective", "ViewportSetPerspective",
      "ViewportNormalizeVertexProjection", "ViewportSetCamera", "ViewportGetCamera",
      "ViewportUpdateCameraMatrix", "ViewportGetCoeffs", "ViewportGetViewFlags", "ViewportSetViewFlags",
      "ViewportGetDrawing", "ViewportSetDrawing", "ViewportGetSpaceFlags", "ViewportSetSpaceFlags",
      "ViewportGetSpaceMode", "ViewportSetSpaceMode", "ViewportSetFloating", "ViewportSetEntries",
      "ViewportGetEntries", "ViewportGetWindow", "ViewportGetTechnology", "ViewportGetPerspectiveData",
      "ViewportGetPrintPreviewMode", "ViewportSetPrintPreviewMode", "ViewportGetEnableCheckBGColorMode",
      "ViewportSetEnableCheckBGColorMode", "ViewportGetLOGPIXELSX", "ViewportSetLOGPIXELSX",
      "ViewportGetBackgroundColor", "ViewportSetBackgroundColor", "ViewportGetColor", "ViewportSetColor",
      "DrawingGetWorkPlaneMatrix", "DrawingSetWorkPlaneMatrix",
      // extents records, devices and windows
      "ExtentsNewEx", "ExtentsDispose", "ExtentsSet", "ExtentsSetEmpty", "ExtentsIsValid", "DeviceNewMemory",
      "DeviceAddRef", "DeviceRelease", "DeviceGetCaps", "DeviceGetKind", "DeviceGetMapMode", "DeviceSetMapMode",
      "DeviceDPtoLP", "DeviceLPtoDP", "DevicePolyline", "DevicePolyPolyline", "DeviceSelectPen", "DeviceSetRop2",
      "DeviceSetTextColor", "DeviceSetClipRect", "DeviceGetPixel", "DeviceGetOutputCount", "WindowNew",
      "WindowDestroy", "WindowAddRef", "WindowRelease", "WindowIsWindow", "WindowGetDC",
  };
  // EXPECT rather than ASSERT reports every missing name instead of stopping at the first, and the
  // streamed name identifies it.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Both dlopen paths add a reference on success, so this single dlclose balances whichever one
  // succeeded.
  dlclose(lib);
}
