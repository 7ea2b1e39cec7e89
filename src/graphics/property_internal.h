// The property system's shared parts: the built-in property table, value conversion, the
// style records behind the per-property accessors, and the calls into the graphic's method.
#pragma once

#include <drawbase/automation.h>
#include <drawbase/graphic.h>
#include <drawbase/styles.h>
#include <drawbase/table.h>

#include <cstdint>
#include <string>

namespace drawbase::graphics {

// ---- the built-in table ----
struct BuiltinProperty {
  DWORD id;
  const char* script;
  const char* display;
  VARTYPE type;
  VARTYPE text_type;
  uint32_t group;
};
inline constexpr DWORD kBuiltinCount = 159;
// Row of `id` (1 ... 159), or null.
const BuiltinProperty* Builtin(DWORD id);
// The built-in ID of a script name (case ignored), 0 when none.
DWORD BuiltinByScript(const char* name);
// The enable table: levels for kinds 0 ... 18, then 3D graphics (19) and graphics whose parent
// has a method (20); 0 for a kind beyond the table.
int8_t EnableLevel(DWORD id, int column);
// The second row of ID 10, asked when the level is 0 and the query is not strict.
int8_t ScaleSystemFallback(int column);
inline constexpr int kColumn3D = 19;
inline constexpr int kColumnParentMethod = 20;
// The last three bytes of a row: the property page's query type, whether the property applies
// to a selection of several graphics, whether it can be a symbol parameter.
inline constexpr int kColumnQueryType = 21;
inline constexpr int kColumnAggregate = 22;
inline constexpr int kColumnParameter = 23;
int8_t TableByte(DWORD id, int column);

// True for the IDs that hold a table entry's ID and read as the entry's name with `asText`.
bool IsEntryIdProperty(DWORD id);

// ---- conversion ----
// `given` converted to `to` (VT_VARIANT: a copy) into `out` (cleared first on success only).
bool ConvertVariant(const VARIANT& given, VARTYPE to, VARIANT* out);
// A VARIANT that owns a copy of data of VARTYPE `type` at `in` (texts become BSTRs).
bool VariantFromData(VARTYPE type, const void* in, VARIANT* out);
// The UTF-8 text of a text VARIANT, empty for other types.
std::string NarrowText(const VARIANT& v);
// Sets `out` to a BSTR of `text`.
bool TextVariant(const std::string& text, VARIANT* out);

// ---- style records ----
// Marks the drawing of a changed graphic modified (not for cosmetic graphics).
void TouchGraphic(GraphicStruct* g);
// The graphic's prototype: the first graphic of its object style's tree with the same method;
// null when it has no style, or is that prototype itself.
GraphicStruct* StylePrototype(GraphicStruct* g);

// ---- built-in values ----
// Reads built-in `id` into `out` as its table type (with `as_text`, entry IDs as names).
bool GetBuiltin(GraphicStruct* g, DWORD id, bool as_text, VARIANT* out);
// Writes built-in `id` from `value` (any type that converts; a text names an entry).
bool SetBuiltin(GraphicStruct* g, DWORD id, const VARIANT& value);

// Fields of the style records that the property routing reads and writes directly.
bool SetThickness(GraphicStruct* g, double v);
bool SetThicknessBody(GraphicStruct* g, LONG v);
LONG GetMaterial(GraphicStruct* g);
bool SetMaterial(GraphicStruct* g, LONG v);
LONG GetMaterialImage(GraphicStruct* g);
bool SetMaterialImage(GraphicStruct* g, LONG v);
LONG GetMaterialPenColor(GraphicStruct* g);
bool SetMaterialPenColor(GraphicStruct* g, LONG v);
LONG GetSolidMode(GraphicStruct* g);
bool SetSolidMode(GraphicStruct* g, LONG v);
LONG GetTextBackward(GraphicStruct* g);
bool SetTextBackward(GraphicStruct* g, LONG v);
LONG GetTextUpsideDown(GraphicStruct* g);
bool SetTextUpsideDown(GraphicStruct* g, LONG v);
LONG GetTextTransformation(GraphicStruct* g);
bool SetTextTransformation(GraphicStruct* g, LONG v);

// ---- the graphic's method ----
struct MethodLink {
  AppStruct* app;
  uint32_t method;
};
MethodLink MethodOf(GraphicStruct* g);

// The routed read and write behind GraphicGetPropertyEx and GraphicSetProperty.
int GetPropertyInternal(GraphicStruct* g, DWORD id, bool as_text, VARTYPE type, VARIANT* value);
int SetPropertyInternal(GraphicStruct* g, DWORD id, VARTYPE type, const void* value, DWORD flags);

}  // namespace drawbase::graphics
