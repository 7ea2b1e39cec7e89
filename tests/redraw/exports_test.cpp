// Every redraw name a host may look up is in the library's dynamic symbols: the flat
// functions, the device back-ends, and the members of the pass class (by their C++ names).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

// RTLD_NOW resolves every reference at load, so unresolved dependencies fail here rather than at a
// later call. RTLD_LOCAL keeps the library's symbols from being used to resolve symbols in
// libraries loaded later.
TEST(RedrawExports, EveryNameIsFound) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // Flat functions are looked up by their plain names, and CDrawingRedraw members by their
  // Itanium-mangled names. For example, C1 is the complete-object constructor, D1 the
  // complete-object destructor, and m_bUsePolyPolyline a static data member.
  const char* names[] = {
      "DeviceNewRecording", "DeviceNewImage", "DeviceWriteImage", "DeviceMoveTo", "DeviceLineTo", "DeviceErase",
      "DeviceRecordGetCallCount", "DeviceRecordGetCall", "DeviceRecordGetPoints", "DeviceRecordGetCounts",
      "DeviceRecordClear",
      // Passes and spatial sectors.
      "DrawingRedraw", "GraphicDrawEx2", "GraphicDrawEx3", "GraphicDrawDelayed", "GraphicDrawVectorize",
      "GraphicGetSectorIndex", "SectorsReset", "GraphicRootSetSectorsDirty", "ListRecordInExtents", "SectorsCheck",
      "_ZN14CDrawingRedraw14GraphicDrawEx2EP13GraphicStructP12MatrixStructP14ViewportStructi",
      // CDrawingRedraw: construction, settings, batching, clipped and styled lines.
      "_ZN14CDrawingRedrawC1EP13DrawingStructP14ViewportStructP7tagRECTP13ExtentsStructP13SHilightStyleP15tagDBVECTORIZER",
      "_ZN14CDrawingRedrawD1Ev", "_ZN14CDrawingRedraw18m_bUsePolyPolylineE",
      "_ZN14CDrawingRedraw25m_bUseLineToWhileDraggingE", "_ZN14CDrawingRedraw9SetFilterEPFiP13GraphicStructPvES2_",
      "_ZNK14CDrawingRedraw6GetAppEv", "_ZNK14CDrawingRedraw11IsVectorizeEv", "_ZNK14CDrawingRedraw13GetVectorizerEv",
      "_ZN14CDrawingRedraw16InitPolyPolylineEv", "_ZN14CDrawingRedraw15NewPolyPolylineEP14ViewportStructi",
      "_ZN14CDrawingRedraw16StartNewPolylineEP12VertexStruct", "_ZN14CDrawingRedraw16StartNewPolylineEddd",
      "_ZN14CDrawingRedraw16PolylineAddPointEP12VertexStruct", "_ZN14CDrawingRedraw16PolylineAddPointEddd",
      "_ZN14CDrawingRedraw16PolylineAddPointEii", "_ZN14CDrawingRedraw8AddPointEddd", "_ZN14CDrawingRedraw8AddPointEii",
      "_ZN14CDrawingRedraw12SkipToVertexEP12VertexStructi", "_ZN14CDrawingRedraw20CompleteLastPolylineEv",
      "_ZN14CDrawingRedraw8PurgeAllEv", "_ZN14CDrawingRedraw20PurgeExceptLastPointEv",
      "_ZN14CDrawingRedraw16PushPolyPolylineEib",
      "_ZN14CDrawingRedraw14ViewportMoveToEP14ViewportStructP12VertexStructj",
      "_ZN14CDrawingRedraw14ViewportLineToEP14ViewportStructP12VertexStructj",
      "_ZN14CDrawingRedraw15LineToUnlimitedEP14ViewportStructddh",
      "_ZN14CDrawingRedraw19LineToStyledClippedEP14ViewportStructddddd",
      "_ZN14CDrawingRedraw12SkipToStyledEP14ViewportStructP12VertexStructi",
      "_ZN14CDrawingRedraw9ShapeDrawEP14ViewportStructP11ShapeStructP12VertexStructS5_",
      "_ZN14CDrawingRedraw30ViewportGetScaleSystemDistanceEP14ViewportStructdi",
      "_ZN14CDrawingRedraw16SetupLinePatternEP14ViewportStructPK15LineStyleStructdi",
  };
  // Streaming the name reports which symbol failed to resolve.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Helpers of the pass stay inside the library.
  EXPECT_EQ(dlsym(lib, "_ZN14CDrawingRedraw12PhaseAdvanceEP14ViewportStructd"), nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN14CDrawingRedraw7DrawArcEP13GraphicStructPK12MatrixStructP14ViewportStruct"), nullptr);
  // The handle from dlopen is released only after every lookup is done.
  dlclose(lib);
}
