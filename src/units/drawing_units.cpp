// Lengths, areas, volumes, angles and scales of a drawing: the drawing's (or a print space's)
// defaults table, its unit variables and the indeterminate value.
#include <drawbase/app.h>
#include <drawbase/drawing.h>
#include <drawbase/units.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/peers.h"
#include "foundation/seam.h"
#include "platform/trace.h"
#include "units/measure_tables.h"
#include "units/number_text.h"
#include "units/unit_strings.h"
#include "units/unit_vars.h"

using namespace drawbase::units;

namespace {

// This print-space value means the active space; for it, PickTarget keeps the coordinate-space
// unit and returns no table.
constexpr uint32_t kActiveSpace = 0xFFFFFFFFu;

// Table 0 of the drawing is used whenever no print-space table is given; it is null for a null
// drawing.
HTABLE Defaults(DrawingStruct* drawing) { return drawing ? DrawingGetTableEx(drawing, 0) : nullptr; }

// Only the value that stands for "undefined" reads "Indeterminate"; a finite value, however
// large, is a number.
bool IsIndeterminate(double v) { return v == HUGE_VAL; }

// The whole text must equal the indeterminate text. Readers then store HUGE_VAL in *out and still
// return 0, so callers must check *out to tell it from a failure.
bool IsIndeterminateText(const char* text) { return text && IndeterminateText() == text; }

void WriteIndeterminate(char* buf, int len) {
  CopyOut(IndeterminateText(), buf, static_cast<std::size_t>(len));
}

// The unit variable, the source space and the table for a print space (0xFFFFFFFF the active
// space, 0 model space).
struct Target {
  // The unit variable the value is written in or read as.
  uint32_t unit_var;
  // 1 when the source unit is the paper one, which the writers turn into kVarLUPaper1; 0 for
  // kVarLUName.
  uint16_t source_is_paper;
  // Null for the active space and model space, in which case callers use the drawing's defaults
  // table.
  HTABLE table;
};

// The target starts from the coordinate-space unit, with kind 2 asking for the second paper one.
// For a nonzero, non-active print space in space mode other than 0, the source is paper and the
// unit is kVarLUPaper2 for kind 2, else kVarLUPaper1. For model space in space mode other than 1,
// the unit becomes kVarLUName and only kind 2 counts as a paper source: kind 1 gives kVarLUName,
// source 0, table null.
Target PickTarget(DrawingStruct* drawing, uint32_t printSpace, int kind) {
  Target t;
  t.unit_var = DrawingGetCoordSpaceUnit(drawing, kind == 2);
  t.source_is_paper = t.unit_var != kVarLUName;
  t.table = nullptr;
  if (printSpace == kActiveSpace) return t;
  if (printSpace != 0) {
    if (DrawingGetSpaceMode(drawing) != 0) {
      t.source_is_paper = 1;
      t.unit_var = kind == 2 ? kVarLUPaper2 : kVarLUPaper1;
    }
    // The print space's own settings table; without print spaces, the drawing's.
    t.table = drawbase::seam::Ask<&drawbase::seam::PrintSpaceQueries::settings_table>(
        static_cast<HTABLE>(nullptr), drawing, printSpace);
  } else if (DrawingGetSpaceMode(drawing) != 1) {
    t.unit_var = kVarLUName;
    t.source_is_paper = kind == 2 ? 1 : 0;
  }
  return t;
}

}  // namespace

extern "C" {

DRAWBASE_API uint32_t DrawingGetCoordSpaceUnit(DrawingStruct* drawing, int second) {
  // Coordinate space 0 uses the name unit; any other uses the first or second paper unit.
  if (DrawingGetCoordSpace(drawing) == 0) return kVarLUName;
  return second ? kVarLUPaper2 : kVarLUPaper1;
}

DRAWBASE_API int DrawingStdNumericToTextEx3(DrawingStruct* drawing, double value, char* buf, int len,
                                            uint16_t sourceIsPaper, uint16_t targetUnitVar,
                                            HTABLE table) {
  // The buffer is emptied before the other checks, so an early 0 return leaves it empty.
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!drawing) return 0;
  // HUGE_VAL writes the indeterminate text, cut to len if needed, and counts as success.
  if (IsIndeterminate(value)) {
    WriteIndeterminate(buf, len);
    return 1;
  }
  if (!table) table = Defaults(drawing);
  // Only sourceIsPaper 1 selects kVarLUPaper1; any other value reads the source as kVarLUName. The
  // result is folded to 1 or 0.
  return UnitsNumericToTextEx(table, sourceIsPaper == 1 ? kVarLUPaper1 : kVarLUName, targetUnitVar,
                              value, buf, len, nullptr, 1, 0) != 0;
}

DRAWBASE_API int DrawingStdNumericToTextEx(DrawingStruct* drawing, double value, char* buf, int len,
                                           uint16_t sourceIsPaper, uint16_t targetUnitVar) {
  return DrawingStdNumericToTextEx3(drawing, value, buf, len, sourceIsPaper, targetUnitVar, nullptr);
}

DRAWBASE_API int DrawingStdNumericToTextEx2(DrawingStruct* drawing, double value, char* buf, int len,
                                            int secondPaper, HTABLE table) {
  // The source is paper exactly when the coordinate-space unit is not kVarLUName, and that bool
  // passes as 1 or 0.
  uint32_t target = DrawingGetCoordSpaceUnit(drawing, secondPaper);
  return DrawingStdNumericToTextEx3(drawing, value, buf, len, target != kVarLUName,
                                    static_cast<uint16_t>(target), table);
}

DRAWBASE_API int DrawingStdNumericToText(DrawingStruct* drawing, double value, char* buf, int len,
                                         int secondPaper) {
  return DrawingStdNumericToTextEx2(drawing, value, buf, len, secondPaper, nullptr);
}

DRAWBASE_API int DrawingStdNumericToTextAdv(DrawingStruct* drawing, uint32_t printSpace, double value,
                                            char* buf, int len, int kind) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  // Kinds 1 and 2 take the length path, with kind 2 choosing the second paper unit; 3 is an area
  // and 4 a volume; anything else fails.
  if (!drawing || kind < 1 || kind > 4) return 0;
  Target t = PickTarget(drawing, printSpace, kind);
  // Lengths go through Ex3, which handles HUGE_VAL itself.
  if (kind <= 2)
    return DrawingStdNumericToTextEx3(drawing, value, buf, len, t.source_is_paper,
                                      static_cast<uint16_t>(t.unit_var), t.table);
  if (IsIndeterminate(value)) {
    WriteIndeterminate(buf, len);
    return 1;
  }
  // Areas and volumes: the number as a decimal length with its unit name, whose area or
  // volume unit takes the name's place. The value itself is not converted.
  HTABLE table = t.table ? t.table : Defaults(drawing);
  char text[256];
  // The number is written in the decimal system, whatever the table's own system is, so the text
  // is a number, one space, then the unit name.
  if (!NumericToText(table, t.source_is_paper == 1 ? kVarLUPaper1 : kVarLUName, t.unit_var, value,
                     text, sizeof text, nullptr, 1, 0, DB_LUNITS_DECIMAL))
    return 0;
  // The first space splits the number from the unit name. With no space, or a name MeasureUnitText
  // does not know, nothing is written and 0 comes back.
  const char* space = std::strchr(text, ' ');
  std::string unit_text;
  if (!space || !MeasureUnitText(kind == 3 ? Measure::kArea : Measure::kVolume, space + 1, &unit_text)) {
    DB_TRACE("no %s unit for \"%s\"", kind == 3 ? "area" : "volume", text);
    return 0;
  }
  // For a text such as "12.5 ft", the prefix "12.5 " is kept and the area or volume unit given for
  // "ft" is appended.
  std::string result = std::string(text, static_cast<std::size_t>(space + 1 - text)) + unit_text;
  CopyOut(result, buf, static_cast<std::size_t>(len));
  return 1;
}

DRAWBASE_API int DrawingStdTextToNumericEx3(DrawingStruct* drawing, const char* text, double* out,
                                            uint16_t reserved, uint16_t unitVar, HTABLE table) {
  (void)reserved;
  if (out) *out = 0;
  // An empty text fails with *out left at 0.
  if (!drawing || !text || !*text) return 0;
  if (IsIndeterminateText(text)) {
    if (out) *out = HUGE_VAL;
    return 0;
  }
  if (!table) table = Defaults(drawing);
  double v = 0;
  // The value comes back in the unit variable SpaceUnitVar reports for the table, read from text
  // taken to be in unitVar.
  const uint32_t result_var = SpaceUnitVar(table);
  if (!UnitsTextToNumericEx(table, unitVar, static_cast<int>(result_var), text, &v)) return 0;
  // *out is written only on success; a failure leaves the 0 set above.
  if (out) *out = v;
  return 1;
}

DRAWBASE_API int DrawingStdTextToNumericEx(DrawingStruct* drawing, const char* text, double* out,
                                           uint16_t reserved, uint16_t unitVar) {
  return DrawingStdTextToNumericEx3(drawing, text, out, reserved, unitVar, nullptr);
}

DRAWBASE_API int DrawingStdTextToNumericEx2(DrawingStruct* drawing, const char* text, double* out,
                                            int secondPaper, HTABLE table) {
  // The text is read in the coordinate-space unit, and reserved is passed as 0.
  return DrawingStdTextToNumericEx3(drawing, text, out, 0,
                                    static_cast<uint16_t>(DrawingGetCoordSpaceUnit(drawing, secondPaper)),
                                    table);
}

DRAWBASE_API int DrawingStdTextToNumeric(DrawingStruct* drawing, const char* text, double* out,
                                         int secondPaper) {
  return DrawingStdTextToNumericEx2(drawing, text, out, secondPaper, nullptr);
}

}  // extern "C"

extern "C" {

DRAWBASE_API int DrawingStdTextToNumericAdv(DrawingStruct* drawing, uint32_t printSpace,
                                            const char* text, double* out, int kind,
                                            uint32_t resultSpace) {
  if (out) *out = 0;
  if (!drawing || !text || !*text || kind < 1 || kind > 4) return 0;
  if (IsIndeterminateText(text)) {
    if (out) *out = HUGE_VAL;
    return 0;
  }
  Target t = PickTarget(drawing, printSpace, kind);
  HTABLE table = t.table ? t.table : Defaults(drawing);
  // resultSpace 0 asks for kVarLUName, and the active-space value asks for the table's own space
  // unit. Any other print space asks for the paper unit of the kind, the second one for kind 2.
  uint32_t result_var = resultSpace == 0            ? static_cast<uint32_t>(kVarLUName)
                        : resultSpace != kActiveSpace ? (kind == 2 ? kVarLUPaper2 : kVarLUPaper1)
                                                      : SpaceUnitVar(table);
  std::string length = text;
  if (kind >= 3) {
    // "12.5 m²": the area or volume unit names the linear unit the number is read in.
    const char* space = std::strchr(text, ' ');
    std::string linear;
    if (!space || !MeasureLinearName(kind == 3 ? Measure::kArea : Measure::kVolume, space + 1, &linear)) {
      DB_TRACE("no linear unit for \"%.40s\"", text);
      return 0;
    }
    // The unit name after the first space is swapped for its linear name, so UnitsTextToNumericEx
    // reads a plain length; the number is not raised to any power.
    length = std::string(text, static_cast<std::size_t>(space + 1 - text)) + linear;
  }
  double v = 0;
  if (!UnitsTextToNumericEx(table, t.unit_var, static_cast<int>(result_var), length.c_str(), &v)) return 0;
  if (out) *out = v;
  return 1;
}

DRAWBASE_API int DrawingStdAngleToText(DrawingStruct* drawing, double radians, char* buf, int len,
                                       int relative, int normalize) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!drawing) return 0;
  // Only a positive result from UnitsAngleToTextEx counts as success; relative and normalize pass
  // through unchanged.
  return UnitsAngleToTextEx(Defaults(drawing), radians, buf, len, relative, normalize) > 0;
}

DRAWBASE_API int DrawingStdAngleToTextAdv(DrawingStruct* drawing, uint32_t printSpace, double radians,
                                          char* buf, int len, int relative, int normalize) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!drawing) return 0;
  if (IsIndeterminate(radians)) {
    WriteIndeterminate(buf, len);
    return 1;
  }
  // Only the print space's table is used; its unit variable plays no part in angles.
  HTABLE table = PickTarget(drawing, printSpace, 1).table;
  return UnitsAngleToTextEx(table ? table : Defaults(drawing), radians, buf, len, relative, normalize) > 0;
}

DRAWBASE_API int DrawingStdTextToAngle(DrawingStruct* drawing, const char* text, double* out,
                                       int relative) {
  if (out) *out = 0;
  if (!drawing || !text || !*text) return 0;
  // The value from UnitsTextToAngleEx comes back as is, unlike the writers, which return 0 or 1.
  return UnitsTextToAngleEx(Defaults(drawing), text, out, relative);
}

DRAWBASE_API int DrawingStdTextToAngleAdv(DrawingStruct* drawing, uint32_t printSpace,
                                          const char* text, double* out, int relative) {
  if (out) *out = 0;
  if (!drawing || !text || !*text) return 0;
  if (IsIndeterminateText(text)) {
    if (out) *out = HUGE_VAL;
    return 0;
  }
  HTABLE table = PickTarget(drawing, printSpace, 1).table;
  // Indeterminate text is caught above; otherwise this matches DrawingStdTextToAngle, using the
  // print space's table when there is one.
  return UnitsTextToAngleEx(table ? table : Defaults(drawing), text, out, relative);
}

DRAWBASE_API int DrawingMakeScaleString(DrawingStruct* drawing, double scale, char* buf, int len) {
  // buf is cleared only when it can hold a character, so a null drawing still leaves an empty
  // string there.
  if (buf && len > 0) buf[0] = 0;
  if (!drawing) return 0;
  return UnitsMakeScaleString(Defaults(drawing), scale, buf, len);
}

DRAWBASE_API double DrawingGetScaleValue(DrawingStruct* drawing, const char* text) {
  // A null drawing gives 0, which the caller cannot tell apart from a scale read as 0.
  if (!drawing) return 0;
  return UnitsGetScaleValue(Defaults(drawing), text);
}

DRAWBASE_API double DrawingGetUnitsToInternalZoomFactor(DrawingStruct* drawing) {
  // The linear unit's size in millimetres over 25.4 gives inches per unit: a 304.8 mm unit gives
  // 12.
  return UnitsGetLinearUnitInMm(Defaults(drawing)) / 25.4;
}

}  // extern "C"
