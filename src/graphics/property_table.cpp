// The built-in property table: for each of the IDs 1 ... 159 its script name, display name,
// value type, text type and group (0x1 pen, 0x2 brush, 0x4 text, 0x10 viewport, 0x180
// attribute, 0x200 3D, 0x400 render, 0x800 camera, 0x1000 general, 0 measurement), and the
// enable table: which properties apply to which kinds of graphic, at which level. Display
// names beginning with '$' are hidden by property pages.
#include "graphics/property_internal.h"

#include <drawbase/graphic.h>

#include <array>
#include <strings.h>
#include <unordered_map>
#include <string>
#include <cctype>

namespace drawbase::graphics {

namespace {

// Row i holds ID i + 1, and Builtin, RuleOf and EnableTable index it by id - 1 without searching,
// so rows must stay in ID order. A non-text type with a VT_BSTR text type marks a property that
// stores an entry ID; QueryTypeOf, CanBeParameter and IsEntryIdProperty all test that pairing.
constexpr BuiltinProperty kRows[kBuiltinCount] = {
    {1, "PenColor", "Line Color", VT_UI4, VT_UI4, 0x1},
    {2, "PenWidth", "Line Width", VT_R8, VT_R8, 0x1},
    {3, "PenScale", "Line Pattern Dash Scale", VT_R8, VT_R8, 0x1},
    {4, "PenStyle", "Line Pattern", VT_UI4, VT_BSTR, 0x1},
    {5, "BrushColor", "Brush Color", VT_UI4, VT_UI4, 0x2},
    {6, "BrushScale", "Brush Pattern Scale", VT_R8, VT_R8, 0x2},
    {7, "BrushAngle", "Brush Pattern Angle", VT_R8, VT_R8, 0x2},
    {8, "BrushStyle", "Brush Pattern", VT_UI4, VT_BSTR, 0x2},
    {9, "TextStyle", "Style", VT_UI2, VT_UI2, 0x4},
    {10, "ScaleSystem", "Line Width Scale System", VT_UI1, VT_UI1, 0x1},
    {11, "Layer", "Layer", VT_UI4, VT_BSTR, 0x1000},
    {12, "Info", "Info", VT_BSTR, VT_BSTR, 0x1000},
    {13, "TextFont", "Font", VT_BSTR, VT_BSTR, 0x4},
    {14, "TextFormat", "Format", VT_UI2, VT_UI2, 0x4},
    {15, "TextSize", "Font Size", VT_R8, VT_R8, 0x4},
    {16, "HatchCross", "Hatch Cross", VT_UI2, VT_UI2, 0x2},
    {17, "BrushDrawMode", "Brush Draw Mode", VT_UI2, VT_UI2, 0x2},
    {18, "PenAlignment", "Line Pattern Alignment", VT_UI2, VT_UI2, 0x1},
    {19, "StyleTree", "$Object Style", VT_UI2, VT_BSTR, 0x1000},
    {20, "HatchOriginMode", "Hatch Origin Mode", VT_UI2, VT_UI2, 0x2},
    {21, "HatchOriginOffsetX", "Hatch Origin Offset X", VT_R8, VT_R8, 0x2},
    {22, "HatchOriginOffsetY", "Hatch Origin Offset Y", VT_R8, VT_R8, 0x2},
    {23, "TextMode", "Mode", VT_UI2, VT_UI2, 0x4},
    {24, "TextObliquity", "Obliquity Angle", VT_R8, VT_R8, 0x4},
    {25, "DatabaseID", "Object ID", VT_I4, VT_I4, 0x1000},
    {26, "Kind", "$Object Kind", VT_I4, VT_I4, 0x1000},
    {27, "Closed", "$Object Closing Flag", VT_I2, VT_I2, 0x1000},
    {28, "Selected", "$Object Selecting Flag", VT_I2, VT_I2, 0x1000},
    {29, "RegenMethod", "$Object Regen Method", VT_I4, VT_BSTR, 0x1000},
    {30, "LimitVertices", "$Object Points Limiting Flag", VT_I2, VT_I4, 0x1000},
    {31, "AttTag", "Attribute Tag", VT_BSTR, VT_BSTR, 0x180},
    {32, "AttPrompt", "Attribute Prompt", VT_BSTR, VT_BSTR, 0x180},
    {33, "AttValue", "Attribute Value", VT_BSTR, VT_BSTR, 0x180},
    {34, "AttInvisible", "Attribute Invisibility", VT_I2, VT_I2, 0x180},
    {35, "AttConstant", "Attribute Constant", VT_I2, VT_I2, 0x180},
    {36, "AttVerify", "Attribute Verification", VT_I2, VT_I2, 0x180},
    {37, "AttPreset", "Attribute Presetting", VT_I2, VT_I2, 0x180},
    {38, "AttDef", "Attribute Definition", VT_I2, VT_I2, 0x180},
    {39, "Thickness", "Thickness", VT_R8, VT_R8, 0x200},
    {40, "ThicknessBody", "-", VT_UI2, VT_UI2, 0x0},
    {41, "Material", "Material", VT_BSTR, VT_BSTR, 0x200},
    {42, "MaterialUsesPenColor", "-", VT_I2, VT_I2, 0x0},
    {43, "MaterialImage", "-", VT_BSTR, VT_BSTR, 0x0},
    {44, "Solid", "Solid Mode", VT_UI2, VT_UI2, 0x200},
    {45, "NamedView", "View Name", VT_UI4, VT_BSTR, 0x10},
    {46, "OleItemID", "OLE Object ID", VT_UI4, VT_UI4, 0x1000},
    {47, "Print style", "Print style", VT_UI4, VT_BSTR, 0x1000},
    {48, "BrushTransparency", "Brush Transparency", VT_UI2, VT_UI2, 0x2},
    {49, "BrushGFFitMode", "Gradient Fill Fit Mode", VT_UI2, VT_UI2, 0x2},
    {50, "BrushGFCenterPointMode", "Gradient Fill Center Point Mode", VT_UI2, VT_UI2, 0x2},
    {51, "BrushGFFocusScale", "Gradient Fill Focus Scale", VT_R4, VT_R4, 0x2},
    {52, "BrushGFPoints", "Gradient Fill Entity Points", VT_BYREF, VT_BYREF | VT_ARRAY | VT_EMPTY, 0x2},
    {53, "HatchBGColor", "Hatch Background Color", VT_UI4, VT_UI4, 0x2},
    {54, "TextBGColor", "Text Background Color", VT_UI4, VT_UI4, 0x4},
    {55, "TextTransformation", "Transformation", VT_UI2, VT_UI2, 0x4},
    {56, "PenWidthGeometric", "Line Width Geometry", VT_I2, VT_I2, 0x0},
    {57, "URL", "Hyperlink", VT_BSTR, VT_BSTR, 0x1000},
    {58, "StyleId", "%s", VT_UI4, VT_BSTR, 0x1000},
    {59, "ViewportTransparent", "Transparent", VT_UI2, VT_UI2, 0x10},
    {60, "ViewportScaleFixed", "Scale is Fixed", VT_UI2, VT_UI2, 0x10},
    {61, "ViewportScale", "Scale", VT_BSTR, VT_BSTR, 0x10},
    {62, "ViewportLayerSetName", "Layer Set Name", VT_UI4, VT_BSTR, 0x10},
    {63, "ViewportRenderingForPrint", "Rendering for Print Only", VT_UI2, VT_UI2, 0x10},
    {64, "ViewportRenderQuality", "Render Quality", VT_UI2, VT_UI2, 0x400},
    {65, "ViewportRenderType", "Render Type", VT_UI4, VT_UI4, 0x400},
    {66, "ViewportRenderMode", "Render Mode", VT_UI4, VT_UI4, 0x400},
    {67, "ViewportRenderExternalMode", "Render External Mode", VT_UI4, VT_UI4, 0x400},
    {68, "ViewportRenderIterationCount", "Render Iteration Count", VT_UI4, VT_UI4, 0x400},
    {69, "ViewportRenderRadQuality", "RenderRadQuality", VT_I2, VT_I2, 0x400},
    {70, "ViewportRenderRadMinArea", "RenderRadMinArea", VT_R8, VT_R8, 0x400},
    {71, "ViewportRenderRadMaxArea", "RenderRadMaxArea", VT_R8, VT_R8, 0x400},
    {72, "ViewportRenderPerspective", "RenderPerspective", VT_UI2, VT_UI2, 0x400},
    {73, "ViewportRenderPerspectiveAngle", "RenderPerspectiveAngle", VT_R8, VT_R8, 0x400},
    {74, "ViewportRenderLayersname", "Visible Layers", VT_UI2, VT_BSTR, 0x10},
    {75, "ViewportBackgroundColor", "Background Color", VT_UI4, VT_UI4, 0x10},
    {76, "ViewportVisibleBox", "Visible Box", VT_UI2, VT_UI2, 0x10},
    {77, "CameraPerspective", "Perspective View", VT_UI2, VT_UI2, 0x800},
    {78, "CameraViewAngle", "View Angle", VT_R8, VT_R8, 0x800},
    {79, "CameraPosition", "Position", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x800},
    {80, "CameraTarget", "Target", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x800},
    {81, "CameraTheUp", "The UP", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x800},
    {82, "RenderQuality_Type", "Rendering Type", VT_UI4, VT_UI4, 0x400},
    {83, "RenderQuality_Mode", "Rendering Mode", VT_UI4, VT_UI4, 0x400},
    {84, "RenderQuality_ForegroundWireframe", "Foreground Wireframe", VT_UI2, VT_UI2, 0x400},
    {85, "RQHL_AlwaysClipObjs", "Always Clip Objects", VT_UI2, VT_UI2, 0x400},
    {86, "RQHL_DHL_AsDashed", "Draw Hidden Lines as Dashed", VT_UI2, VT_UI2, 0x400},
    {87, "RQHL_DHL_AsCustom", "Set Custom Hidden Line Style", VT_UI2, VT_UI2, 0x400},
    {88, "RQHL_HLP_Style", "Hidden Line Style", VT_UI4, VT_BSTR, 0x400},
    {89, "RQHL_HLP_Color", "Hidden Line Color", VT_UI4, VT_UI4, 0x400},
    {90, "RQHL_HLP_Scale", "Hidden Line Dash Scale", VT_R8, VT_R8, 0x400},
    {91, "RQHL_HLP_Alignment", "Hidden Line Alignment", VT_UI2, VT_UI2, 0x400},
    {92, "RQHL_HLP_Width", "Hidden Line Width", VT_R8, VT_R8, 0x400},
    {93, "RQHL_DrawIntr", "Draw Intersections", VT_UI2, VT_UI2, 0x400},
    {94, "RQHL_SuppressTanHL", "Suppress Hidden Tangency Lines", VT_UI2, VT_UI2, 0x400},
    {95, "RQQ_RadRenderMode", "Radiosity Render Mode", VT_UI4, VT_UI4, 0x400},
    {96, "RQQ_RadIterations", "Iterations", VT_UI4, VT_UI4, 0x400},
    {97, "RQQ_RadQMinArea", "Quality Min Area", VT_R8, VT_R8, 0x400},
    {98, "RQQ_RadQMaxArea", "Quality Max Area", VT_R8, VT_R8, 0x400},
    {99, "VgiCached", "Cache", VT_UI2, VT_UI2, 0x10},
    {100, "VgiKeepAspectRatio", "Cache Aspect Ratio", VT_UI2, VT_UI2, 0x10},
    {101, "VgiUpdateType", "Cache Update Type", VT_UI2, VT_I4, 0x10},
    {102, "VgiSizeX", "Cache Image SizeX", VT_UI2, VT_I4, 0x10},
    {103, "VgiSizeY", "Cache Image SizeY", VT_UI2, VT_I4, 0x10},
    {104, "TextBackward", "Backward", VT_I2, VT_I2, 0x4},
    {105, "TextUpsideDown", "Upside Down", VT_I2, VT_I2, 0x4},
    {106, "M_ObjectType", "Object type", VT_BSTR, VT_BSTR, 0x0},
    {107, "M_StartPoint", "Start point", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {108, "M_FinishPoint", "Finish point", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {109, "M_Length", "Length", VT_R8, VT_R8, 0x0},
    {110, "M_Angle", "Angle", VT_R8, VT_R8, 0x0},
    {111, "M_Vertices", "Number of vertices", VT_UI4, VT_UI4, 0x0},
    {112, "M_Area", "Area", VT_R8, VT_R8, 0x0},
    {113, "M_Perimeter", "Perimeter", VT_R8, VT_R8, 0x0},
    {114, "M_Center", "Center", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {115, "M_Radius", "Radius", VT_R8, VT_R8, 0x0},
    {116, "M_Circumference", "Circumference", VT_R8, VT_R8, 0x0},
    {117, "M_MajorRadius", "Major radius", VT_R8, VT_R8, 0x0},
    {118, "M_MinorRadius", "Minor radius", VT_R8, VT_R8, 0x0},
    {119, "M_StartAngle", "Start angle", VT_R8, VT_R8, 0x0},
    {120, "M_FinishAngle", "Finish angle", VT_R8, VT_R8, 0x0},
    {121, "M_ArcLength", "Arc length", VT_R8, VT_R8, 0x0},
    {122, "M_WedgeArea", "Wedge area", VT_R8, VT_R8, 0x0},
    {123, "M_Rotation", "Rotation", VT_R8, VT_R8, 0x0},
    {124, "M_Size", "Size", VT_UI4, VT_UI4, 0x0},
    {125, "M_BlockName", "Block", VT_UI4, VT_BSTR, 0x0},
    {126, "M_Members", "Members", VT_UI4, VT_UI4, 0x0},
    {127, "M_VertThread", "Vertical threads", VT_UI4, VT_UI4, 0x0},
    {128, "M_HorThread", "Horizontal threads", VT_UI4, VT_UI4, 0x0},
    {129, "M_Smooth", "Mesh is smooth", VT_UI4, VT_UI4, 0x0},
    {130, "M_Facets", "Facets", VT_UI4, VT_UI4, 0x0},
    {131, "M_Normals", "Facets Normals", VT_UI4, VT_UI4, 0x0},
    {132, "M_ViewName", "View", VT_BSTR, VT_BSTR, 0x0},
    {133, "M_ShapedViewport", "Shaped", VT_BSTR, VT_BSTR, 0x0},
    {134, "M_Height", "Height", VT_R8, VT_R8, 0x0},
    {135, "M_Width", "Width", VT_R8, VT_R8, 0x0},
    {136, "M_VertexArray", "Vertices", VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_VARIANT, 0x0},
    {137, "M_Phisics", "Solid-state Physics", VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_VARIANT, 0x0},
    {138, "M_Matrix", "Orientation And Deformation", VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_VARIANT, 0x0},
    {139, "M_RefPointOff", "Reference Point Offset", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {140, "M_Offset", "Move", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {141, "M_Rotate", "Rotate", VT_ARRAY | VT_BSTR, VT_ARRAY | VT_BSTR, 0x0},
    {142, "M_ConvertPenColor", "Convert Pen Color in Accordance with Background Color", VT_UI1, VT_UI1, 0x1},
    {143, "M_ConvertBrushColor", "Convert Brush Color in Accordance with Background Color", VT_UI1, VT_UI1, 0x2},
    {144, "M_Copies", "Number of Copies", VT_I4, VT_I4, 0x0},
    {145, "M_MPositionX", "Position X", VT_R8, VT_R8, 0x0},
    {146, "M_MPositionY", "Position Y", VT_R8, VT_R8, 0x0},
    {147, "M_MPositionZ", "Position Z", VT_R8, VT_R8, 0x0},
    {148, "M_MRotationX", "Rotation X", VT_R8, VT_R8, 0x0},
    {149, "M_MRotationY", "Rotation Y", VT_R8, VT_R8, 0x0},
    {150, "M_MRotationZ", "Rotation Z", VT_R8, VT_R8, 0x0},
    {151, "M_MSizeX", "Size X", VT_R8, VT_R8, 0x0},
    {152, "M_MSizeY", "Size Y", VT_R8, VT_R8, 0x0},
    {153, "M_MSizeZ", "Size Z", VT_R8, VT_R8, 0x0},
    {154, "M_MCopy", "Copy Number", VT_I4, VT_I4, 0x0},
    {155, "VP_LockCamera", "Lock Camera", VT_UI2, VT_UI2, 0x10},
    {156, "VP_LockScale", "Lock Scale", VT_UI2, VT_UI2, 0x10},
    {157, "VP_On", "On", VT_UI2, VT_UI2, 0x10},
    {158, "VP_OverLayersVisibility", "Override Layers Visibility", VT_UI2, VT_UI2, 0x10},
    {159, "RQAD_RenderStyle", "Rendering Style", VT_BSTR, VT_BSTR, 0x400},
};

// Checks the row count only, not the ID order.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == kBuiltinCount);

// Kinds by the groups of properties that apply to them.
constexpr uint32_t Bit(int kind) { return 1u << kind; }
// Each kind set has bit k for kind value k; the enable table copies only kinds 0 ... 18 into its
// kind columns.
constexpr uint32_t kPenKinds = Bit(DB_GRF_TYPE_ARC) | Bit(DB_GRF_TYPE_MESH) | Bit(DB_GRF_TYPE_VIEWPORT) |
                               Bit(DB_GRF_TYPE_TEXT) | Bit(DB_GRF_TYPE_GROUP) | Bit(DB_GRF_TYPE_GENERAL) |
                               Bit(DB_GRF_TYPE_INSERT) | Bit(DB_GRF_TYPE_SURFACE);
// The pen kinds without the viewport and insert kinds.
constexpr uint32_t kBrushKinds = Bit(DB_GRF_TYPE_ARC) | Bit(DB_GRF_TYPE_MESH) | Bit(DB_GRF_TYPE_TEXT) |
                                 Bit(DB_GRF_TYPE_GROUP) | Bit(DB_GRF_TYPE_GENERAL) | Bit(DB_GRF_TYPE_SURFACE);
constexpr uint32_t kTextKinds = Bit(DB_GRF_TYPE_TEXT);
constexpr uint32_t kViewportKinds = Bit(DB_GRF_TYPE_VIEWPORT);
// Also decides the 3D column: a rule whose kinds meet this set gets its level there.
constexpr uint32_t k3DKinds = Bit(DB_GRF_TYPE_ARC) | Bit(DB_GRF_TYPE_MESH) | Bit(DB_GRF_TYPE_GENERAL) |
                              Bit(DB_GRF_TYPE_SURFACE);
// All 19 kind bits, 0x7FFFF, one for each kind column 0 ... 18.
constexpr uint32_t kEveryKind = (1u << 19) - 1;
// The pen kinds plus the container, block and OLE kinds.
constexpr uint32_t kLayerKinds = kPenKinds | Bit(DB_GRF_TYPE_CONTAINER) | Bit(DB_GRF_TYPE_BLOCK) | Bit(DB_GRF_TYPE_OLE);
constexpr uint32_t kVertexKinds = Bit(DB_GRF_TYPE_ARC) | Bit(DB_GRF_TYPE_MESH) | Bit(DB_GRF_TYPE_GENERAL);
// The same bits as kLayerKinds.
constexpr uint32_t kExtentKinds = kPenKinds | Bit(DB_GRF_TYPE_CONTAINER) | Bit(DB_GRF_TYPE_BLOCK) | Bit(DB_GRF_TYPE_OLE);

// kinds is a bit set built with Bit; level goes into each column whose kind is in the set and 0
// into the others, so a level of 0 or an empty set turns the property off for every kind.
struct Rule {
  uint32_t kinds;
  int8_t level;
};

// The kinds a property applies to and its level. Properties whose values this library does not
// hold (attributes, viewport, render and camera settings of print spaces, the information and
// hyperlink texts) apply to no kind until their subsystems hold them.
Rule RuleOf(DWORD id) {
  // Explicit IDs are matched first and override the group default; without them, for example,
  // Layer (group 0x1000) and ThicknessBody (group 0) would apply to no kind.
  switch (id) {
    // The identity fields apply to every kind at level 1.
    case 25: case 26: case 27: case 28: case 29: return {kEveryKind, 1};
    case 11: return {kLayerKinds, 7};
    // StyleTree and Print style sit in group 0x1000, which by default applies to no kind.
    case 19: return {kPenKinds, 7};
    case 47: return {kPenKinds, 7};
    case 10: case 56: case 142: return {kPenKinds, 7};
    case 143: return {kBrushKinds, 7};
    // These three sit in group 0 but apply to the 3D kinds.
    case 40: case 42: case 43: return {k3DKinds, 7};
    // The only pen-kind property at level 5.
    case 139: return {kPenKinds, 5};
    // Measurements the graphic module answers itself (read-only).
    case 106: return {kExtentKinds, 1};
    case 107: case 108: case 109: case 111: case 113: return {kVertexKinds, 1};
    // Area applies to the general kind alone.
    case 112: return {Bit(DB_GRF_TYPE_GENERAL), 1};
    case 134: case 135: return {kExtentKinds, 1};
    default: break;
  }
  // id is 1 ... 159 here, since the only caller is the constructor loop.
  const BuiltinProperty& row = kRows[id - 1];
  switch (row.group) {
    case 0x1: return {kPenKinds, 7};
    case 0x2: return {kBrushKinds, 7};
    case 0x4: return {kTextKinds, 7};
    case 0x200: return {k3DKinds, 7};
    // Groups 0x10, 0x180, 0x400, 0x800, 0x1000 and 0 land here, so, for example, AttValue (0x180)
    // and Info (0x1000) apply to no kind.
    default: return {0, 0};
  }
}

// The kind of value a property page asks for: 1 a number, 2 a text, 3 the name of an entry, 4 a
// point or a list of values, 0 nothing it can edit.
int8_t QueryTypeOf(const BuiltinProperty& row) {
  // Tested first, so a by-reference row such as BrushGFPoints gives 4 whatever its text type, as
  // do array rows such as CameraPosition.
  if (row.type & (VT_ARRAY | VT_BYREF)) return 4;
  // Entry-ID rows such as Layer (VT_UI4 shown as VT_BSTR) give 3; LimitVertices, whose text type
  // is VT_I4, does not and gives 1.
  if (row.text_type == VT_BSTR && row.type != VT_BSTR) return 3;
  // Stored texts such as Info give 2.
  if (row.type == VT_BSTR) return 2;
  return 1;
}

// A symbol parameter drives a number of a graphic's look or shape: the numeric pen, brush,
// text and 3D values.
bool CanBeParameter(const BuiltinProperty& row) {
  // VT_I8, VT_UI8, VT_BOOL and texts do not count as numeric.
  const bool numeric = row.type == VT_R8 || row.type == VT_R4 || row.type == VT_UI4 || row.type == VT_UI2 ||
                       row.type == VT_I2 || row.type == VT_I4 || row.type == VT_UI1;
  const bool styled = row.group == 0x1 || row.group == 0x2 || row.group == 0x4 || row.group == 0x200;
  // Entry-ID rows are left out even when numeric and styled. Example: PenWidth (VT_R8, group 0x1)
  // and Solid (VT_UI2, group 0x200) qualify, PenStyle (VT_UI4 shown as VT_BSTR) does not, and
  // ViewportRenderQuality fails on its group 0x400.
  return numeric && styled && !(row.text_type == VT_BSTR);
}

struct EnableTable {
  // One more row than there are IDs, so a row is indexed by the ID itself and row 0 stays zero.
  // Columns 0 ... 18 are kinds, then come the 3D and parent-method columns, then the three row
  // bytes.
  std::array<std::array<int8_t, 24>, kBuiltinCount + 1> rows{};
  // Zero except in the four kind columns set at the end of the constructor.
  std::array<int8_t, 24> scale_system_fallback{};
  EnableTable() {
    for (DWORD id = 1; id <= kBuiltinCount; ++id) {
      Rule r = RuleOf(id);
      // Example: Layer gets 7 in each layer kind's column and 0 in the rest, while DatabaseID gets
      // 1 in all 19.
      for (int kind = 0; kind <= 18; ++kind) rows[id][kind] = (r.kinds & Bit(kind)) ? r.level : 0;
      // Example: a text-only property such as TextSize gets 0 here, while Layer gets 7 because its
      // kinds include the arc kind.
      rows[id][kColumn3D] = (r.kinds & k3DKinds) ? r.level : 0;
      // Follows the general kind's bit alone: pen, brush and 3D properties get their level here,
      // while text-only properties get 0.
      rows[id][kColumnParentMethod] = (r.kinds & Bit(DB_GRF_TYPE_GENERAL)) ? r.level : 0;
      const BuiltinProperty& row = kRows[id - 1];
      rows[id][kColumnQueryType] = QueryTypeOf(row);
      // Every property but the object's own identity and its measurements can be shown and
      // set for a selection of several graphics at once.
      rows[id][kColumnAggregate] = (id == 25 || (id >= 106 && id <= 154)) ? 0 : 1;
      rows[id][kColumnParameter] = CanBeParameter(row) ? 1 : 0;
    }
    // Sets 1 in these four kind columns only; every other column, including 19 and 20, stays 0.
    for (int kind : {DB_GRF_TYPE_CONTAINER, DB_GRF_TYPE_BLOCK, DB_GRF_TYPE_GROUP, DB_GRF_TYPE_INSERT})
      scale_system_fallback[kind] = 1;
  }
};

// Built on the first call, a construction C++ makes thread-safe, and every later call returns the
// same const table.
const EnableTable& Enable() {
  static const EnableTable table;
  return table;
}

struct NoCaseHash {
  std::size_t operator()(const std::string& s) const {
    std::size_t h = 0;
    // Lower-cases each byte before mixing, so names that differ only in case hash alike, as
    // NoCaseEqual needs. The unsigned char cast keeps bytes above 0x7F from reaching std::tolower
    // as negative values, which it does not accept.
    for (char c : s) h = h * 31 + std::size_t(std::tolower(static_cast<unsigned char>(c)));
    return h;
  }
};
struct NoCaseEqual {
  // strcasecmp ignores ASCII letter case, so "pencolor" equals "PenColor".
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) == 0; }
};

}  // namespace

// IDs outside 1 ... 159, such as 0 or 160, give null.
const BuiltinProperty* Builtin(DWORD id) { return id >= 1 && id <= kBuiltinCount ? &kRows[id - 1] : nullptr; }

// The map is built from every row on the first call and kept for the rest of the run; emplace
// keeps the first row for any name already present.
DWORD BuiltinByScript(const char* name) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<std::string, DWORD, NoCaseHash, NoCaseEqual>;
    for (const BuiltinProperty& r : kRows) m->emplace(r.script, r.id);
    return m;
  }();
  // Case is ignored but spaces are not: "print STYLE" finds 47, while "PrintStyle" finds nothing
  // and gives 0.
  auto it = index->find(name);
  return it == index->end() ? 0 : it->second;
}

// Accepts only columns 0 ... 20; the three row bytes after them are read through TableByte.
// Example: EnableLevel(11, 19) gives Layer's 3D-column level, 7.
int8_t EnableLevel(DWORD id, int column) {
  if (id < 1 || id > kBuiltinCount || column < 0 || column > kColumnParentMethod) return 0;
  return Enable().rows[id][column];
}

// Accepts only columns 21 ... 23 and gives 0 for any other column or for an ID outside the table.
int8_t TableByte(DWORD id, int column) {
  if (id < 1 || id > kBuiltinCount || column < kColumnQueryType || column > kColumnParameter) return 0;
  return Enable().rows[id][column];
}

// Columns 19 and 20 are in range but always give 0, since the constructor sets only kind columns.
int8_t ScaleSystemFallback(int column) {
  if (column < 0 || column > kColumnParentMethod) return 0;
  return Enable().scale_system_fallback[column];
}

// Example: PenStyle and Layer give true, while Info (a stored text), LimitVertices (text type
// VT_I4) and any ID outside 1 ... 159 give false.
bool IsEntryIdProperty(DWORD id) {
  const BuiltinProperty* r = Builtin(id);
  return r && r->text_type == VT_BSTR && r->type != VT_BSTR;
}

}  // namespace drawbase::graphics
