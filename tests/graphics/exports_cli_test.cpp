// Every graphic and vertex function is reachable by name in the shared library, and the host
// builds and summarises a drawing of lines and polylines.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(GraphicExports, EveryNameIsADynamicSymbol) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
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
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

struct DemoRun {
  int status = -1;
  std::string out;
};

DemoRun Demo(const std::string& args) {
  DemoRun r;
  std::string command = DRAWBASE_CLI " demo " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(DemoCommand, BuildsAndSummarisesTheTree) {
  DemoRun r = Demo("--graphics 300");
  ASSERT_EQ(r.status, 0) << r.out;
  // 300 graphics, three of them groups of a line and a polyline: 306 graphics in the tree.
  EXPECT_NE(r.out.find("model root #1: 306 graphics below it, 300 direct children, depth 2"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("groups                3"), std::string::npos) << r.out;
  // Graphics 99, 199 and 299 are the groups; the other fourth ones (72) are polylines.
  EXPECT_NE(r.out.find("polylines            75"), std::string::npos) << r.out;  // 72 + 3 in groups
  EXPECT_NE(r.out.find("lines               228"), std::string::npos) << r.out;  // 225 + 3 in groups
  EXPECT_NE(r.out.find("vertices            831"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("identifiers 2..307, next 308; 306 found again by identifier"), std::string::npos)
      << r.out;
  // No progress bar when the output is not a terminal.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(DemoCommand, BadUsage) {
  for (const char* args : {"--graphics", "--graphics -5", "--graphics 12x", "--bogus"}) {
    DemoRun r = Demo(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.out.rfind("drawbase: ", 0), 0u) << r.out;
  }
  DemoRun help = Demo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: drawbase demo"), std::string::npos);
}

}  // namespace
