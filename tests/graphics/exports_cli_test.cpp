// Every graphic and vertex function is reachable by name in the shared library.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// The library is opened from the build-supplied DRAWBASE_LIB_DIR with RTLD_NOW, so every reference
// in it must resolve when it loads; dlerror explains a failed open.
TEST(GraphicExports, EveryNameIsADynamicSymbol) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The names come in three runs: graphic functions, vertex functions, and the drawing-level map
  // functions over graphics and vertices.
  const char* names[] = {
      "GraphicNewEx", "GraphicDispose", "GraphicDumpAll", "GraphicInsert", "GraphicAdd",
      "GraphicSetFirstChild", "GraphicDelete", "GraphicAttach", "GraphicSetParent", "GraphicFirst",
      "GraphicNext", "GraphicLast", "GraphicPrev", "GraphicSetupContextForLookBack", "GraphicForEach",
      "GraphicCount", "GraphicCountByTypeAndFlags", "GraphicPreviewCount", "GraphicWalk",
      "DrawingGraphicWalk", "GraphicGetDrawing", "GraphicGetApp", "GraphicSetNormal",
      "GraphicSetSelected", "GraphicGetSelected", "GraphicSetDirty", "GraphicSetExtentsDirty",
      "GraphicSetUnlimited", "prGraphicGetFlags", "prGraphicSetFlags", "GraphicCopyFlags",
      "GraphicIsShowable", "GraphicIsSelectable", "GraphicIsChangable", "GraphicIsChangableOrUnlimited",
      "GraphicIs2D", "GraphicIsFlexiExtents", "GraphicGetID", "GraphicSetID", "GraphicSetTreeIDs",
      "GraphicRegen", "GraphicCopyEx", "GraphicCopyEx2", "GraphicSetRegenMethod",
      "GraphicGetRegenMethod", "GraphicGetWrapper", "GraphicSetWrapper", "GraphicGetIsGroup",
      "GraphicGetSpaceMode", "GraphicGetMatrix", "GraphicGetReferencePoint",
      "GraphicGetBlueprintStyle", "GraphicGetSegmentsOnly", "GraphicGetDataEx", "GraphicGetExtents",
      "GraphicGetExactExtents", "GraphicExtentsRegenerate",
      // vertices
      "VertexNewEx", "VertexNewFromEx", "VertexDispose", "VertexSet", "VertexSetFrom",
      "VertexSetFromEx", "VertexEqual", "VertexInExtents", "VertexInExtentsAtAll", "VertexNormalize",
      "VertexTransform", "VertexCopy", "VertexGetXYZ", "VertexTransformXY", "VertexTransformAsVector",
      "VertexBackOrthoTransform", "VertexTransformToPlane", "VertexCopyFlags", "prVertexSetFlags",
      "prVertexSetSomeFlags", "VertexGetID", "VertexSetID", "VertexGetWrapper", "VertexSetWrapper",
      "GraphicVertexAddEx", "GraphicVertexAdd", "GraphicVertexInsert", "GraphicVertexDelete",
      "GraphicVertexFirst", "GraphicVertexNext", "GraphicVertexLast", "GraphicVertexPrev",
      "GraphicVertexCount", "GraphicVertexAt", "DrawingGetNextVertexID",
      "DrawingMapVertexDeleteFreeIDs",
      // the drawing-level map functions over graphics
      "DrawingMapAddGraphic", "DrawingMapDeleteGraphic", "DrawingMapDeleteGraphicEx",
      "DrawingMapGraphicSetNormal", "DrawingMapGetGraphic", "DrawingMapGetGraphicCopiesCount",
      "DrawingMapGetFirstGraphicPosition", "DrawingMapGetNextGraphic", "DrawingMapAddGraphicVertices",
      "DrawingMapDeleteGraphicVertices", "DrawingMapAddVertex", "DrawingMapDeleteVertex",
      "DrawingMapGetVertex", "DrawingMapGetVertexCopiesCount", "DrawingMapGetFirstVertexPosition",
      "DrawingMapGetNextVertex", "DrawingGetRegulatingMap", "GraphicGetRegulatingMap",
      "DrawingGetVertexRegulatingMap"};
  // EXPECT rather than ASSERT lets the loop go on, so every missing name is reported, each by the
  // streamed name.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // dlclose drops the handle taken by dlopen.
  dlclose(lib);
}

}  // namespace
