// Lengths in the units of a defaults table: the unit settings, conversions between units and
// the length texts.
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/trace.h"
#include "units/number_text.h"
#include "units/unit_catalog.h"
#include "units/unit_vars.h"

using namespace drawbase::units;

namespace {

// Feet-and-inch systems get their own path in NumericToText: their text already carries the unit
// marks.
bool IsFeetInch(uint16_t system) {
  return system == DB_LUNITS_ENGINEERING || system == DB_LUNITS_ARCHITECTURAL;
}

// Millimetres of a unit name token, with a fallback name; false when neither is known.
bool NameMm(const char* name, const char* fallback, double* mm) {
  // No application is passed. The name is tried first and then the fallback, and the millimetres
  // go to *mm.
  return AppGetLUnitValue(nullptr, name, fallback, mm, nullptr) != 0;
}

}  // namespace

namespace drawbase::units {

// The value is converted from the source unit variable to the target unit variable and then
// formatted. A source of 0 means the value is in millimetres. The order is: pick the system and
// precision, handle feet and inches, scale, format, then append the unit name.
int NumericToText(HTABLE table, uint32_t sourceUnitVar, uint32_t targetUnitVar, double value,
                  char* buf, int len, const char* unitName, int appendUnit, int precision,
                  uint16_t system) {
  if (!buf || len < 1) return 0;
  buf[0] = 0;
  if (!table) {
    DB_TRACE("length to text without a defaults table");
    return 0;
  }
  if (system == 0) system = UnitsGetLinearSystem(table);
  const uint32_t space_var = SpaceUnitVar(table);
  // A target other than the space's own unit (the unit-name variable also counts as that target
  // when GDSpace is 1) is forced to decimal unless the system is scientific. Its precision is
  // capped at 6, so a table precision of 8 prints 6 digits.
  if (targetUnitVar != space_var &&
      !(GetIntVar(table, kVarGDSpace, 0) == 1 && targetUnitVar == kVarLUName)) {
    if (system != DB_LUNITS_SCIENTIFIC) system = DB_LUNITS_DECIMAL;
    if (precision == 0) precision = std::min(UnitsGetLinearPrec(table), 6);
  } else if (precision == 0) {
    precision = UnitsGetLinearPrec(table);
  }
  bool feet_inch = false;
  // Without an appended unit, architectural becomes fractional and engineering becomes decimal.
  // With a unit, the feet-and-inch formatter is kept, and the target is inches (kInchMm) instead
  // of a named unit.
  if (IsFeetInch(system)) {
    if (!appendUnit) {
      system = system == DB_LUNITS_ARCHITECTURAL ? DB_LUNITS_FRACTIONAL : DB_LUNITS_DECIMAL;
    } else {
      feet_inch = true;
    }
  }
  const bool append = appendUnit && !feet_inch;
  std::string default_name;
  // The table's name for the target is read only when it is needed: for appending, or as the
  // fallback name in the millimetre case.
  if (append || sourceUnitVar == 0) default_name = UnitNameOf(table, targetUnitVar, 32);
  std::string name = (unitName && *unitName) ? std::string(unitName) : default_name;
  // A millimetre value is divided by the target's millimetres. For example, 25.4 with a name that
  // resolves to 25.4 mm prints 1.
  if (sourceUnitVar == 0) {
    double target_mm = kInchMm;
    if (!feet_inch && !NameMm(name.c_str(), default_name.c_str(), &target_mm)) {
      DB_TRACE("unit \"%s\" unknown", name.c_str());
      return 0;
    }
    value /= target_mm;
  } else if (feet_inch || sourceUnitVar != targetUnitVar) {
    double source_mm = 1, target_mm = kInchMm;
    if (!UnitVarMm(table, sourceUnitVar, &source_mm) ||
        (!feet_inch && !UnitVarMm(table, targetUnitVar, &target_mm))) {
      DB_TRACE("length to text: a unit of variables %u, %u is unknown", sourceUnitVar, targetUnitVar);
      return 0;
    }
    value = value * source_mm / target_mm;
  }
  int n = LinearUnitToText(value, system, buf, static_cast<uint32_t>(len), precision);
  if (n <= 0) return 0;
  // The name is appended only when it is non-empty, the text has no inch mark, and the name fits
  // with room for the terminator. Example: len 16, n 6, name "mm": 6 + 2 + 1 = 9 < 16, so the text
  // becomes the number, a space and "mm". A name that does not fit is dropped and the bare number
  // is returned.
  if (append && !name.empty() && !std::strchr(buf, '"') &&
      static_cast<std::size_t>(n) + name.size() + 1 < static_cast<std::size_t>(len)) {
    buf[n] = ' ';
    std::memcpy(buf + n + 1, name.c_str(), name.size() + 1);
    n += static_cast<int>(name.size()) + 1;
  }
  return n;
}

}  // namespace drawbase::units

extern "C" {

DRAWBASE_API int UnitsNumericToTextEx(HTABLE table, uint32_t sourceUnitVar, uint32_t targetUnitVar,
                                      double value, char* buf, int len, const char* unitName,
                                      int appendUnit, int precision) {
  // A system of 0 makes NumericToText use the table's own linear system.
  return NumericToText(table, sourceUnitVar, targetUnitVar, value, buf, len, unitName, appendUnit,
                       precision, 0);
}

DRAWBASE_API int UnitsTextToNumericEx(HTABLE table, uint32_t defaultUnitVar, int resultUnitVar,
                                      const char* text, double* out) {
  double value = 0, mm = 0;
  char* end = nullptr;
  if (out) *out = 0;
  // mm comes back as the parsed unit's millimetres, or 0 when the text named no unit it knew.
  if (!text || !LinearTextToUnit(DB_UNITS_ANY, text, &value, &mm, &end, 1) || end == text) return 0;
  if (mm == 0) {
    // Without a table, a text with no unit returns its plain number, unscaled.
    if (!table) {
      if (out) *out = value;
      return 1;
    }
    std::string fallback = UnitNameOf(table, defaultUnitVar, 16);
    // The text after the number is tried as a unit name, with the name of the default unit
    // variable as the fallback.
    if (!NameMm(end, fallback.c_str(), &mm)) {
      DB_TRACE("length text \"%.40s\": unit unknown", text);
      return 0;
    }
  }
  value *= mm;
  // A resultUnitVar of 0 leaves the result in millimetres. Otherwise the result is divided into
  // that unit, so 1000 mm with a metre result gives 1.
  if (resultUnitVar != 0) {
    double result_mm = 1;
    if (!UnitVarMm(table, static_cast<uint32_t>(resultUnitVar), &result_mm)) {
      DB_TRACE("length text: unit of variable %d unknown", resultUnitVar);
      return 0;
    }
    value /= result_mm;
  }
  if (out) *out = value;
  return 1;
}

DRAWBASE_API int UnitsGetDefaultUnit(HTABLE table, uint32_t unitVar, char* buf, int len) {
  if (!buf || len <= 0) return 0;
  buf[0] = 0;
  if (!table) return 0;
  // A unitVar of 0 stands for the unit variable of the table's space.
  if (unitVar == 0) unitVar = SpaceUnitVar(table);
  std::string name = GetStringVar(table, unitVar, 260);
  return static_cast<int>(CopyOut(name, buf, static_cast<std::size_t>(len)));
}

DRAWBASE_API int UnitsGetLUnitValue(HTABLE table, uint32_t unitVar, double* mm) {
  double v = 1;
  // Zero or negative sizes count as failures, and *mm then gets 1, so callers always receive a
  // usable divisor.
  int ok = table && UnitVarMm(table, unitVar, &v) && v > 0;
  if (!ok) v = 1;
  if (mm) *mm = v;
  return ok;
}

DRAWBASE_API double UnitsGetLinearUnitInMm(HTABLE table) {
  double mm = 1;
  // The success flag is ignored, so an unknown unit reads as 1 mm.
  UnitsGetLUnitValue(table, 0, &mm);
  return mm;
}

DRAWBASE_API uint16_t UnitsGetLinearSystem(HTABLE table) {
  // BySpace picks between the two variables by the table's space. When the variable is absent, the
  // system reads 2 and the precision below reads 4.
  return static_cast<uint16_t>(GetIntVar(table, BySpace(table, kVarLUnits, kVarPLUnits), 2));
}

DRAWBASE_API int UnitsSetLinearSystem(HTABLE table, uint16_t system) {
  return SetIntVar(table, BySpace(table, kVarLUnits, kVarPLUnits), system);
}

DRAWBASE_API int UnitsGetLinearPrec(HTABLE table) {
  return GetIntVar(table, BySpace(table, kVarLUPrec, kVarPLUPrec), 4);
}

DRAWBASE_API uint16_t UnitsGetMeasureSystem(HTABLE table) {
  return static_cast<uint16_t>(GetIntVar(table, BySpace(table, kVarLUnitSys, kVarPLUnitSys), 1));
}

DRAWBASE_API int UnitsSetMeasureSystem(HTABLE table, uint16_t system) {
  return SetIntVar(table, BySpace(table, kVarLUnitSys, kVarPLUnitSys), system);
}

DRAWBASE_API int UnitsGetLinearUnit(HTABLE table, char* buf, int len) {
  return UnitsGetDefaultUnit(table, 0, buf, len);
}

DRAWBASE_API int UnitsSetLinearUnit(HTABLE table, const char* name) {
  return SetStringVar(table, SpaceUnitVar(table), name);
}

}  // extern "C"

namespace {

// Reads a vertex variable into x, y, z of `out` (the defaults when absent).
int ReadVertex(HTABLE table, uint32_t id, double x, double y, VertexStruct* out) {
  double xyz[3] = {x, y, 0};
  // out is filled even when the read fails, with whatever GetVertexVar left in xyz.
  int ok = GetVertexVar(table, id, xyz);
  if (out) {
    out->x = xyz[0];
    out->y = xyz[1];
    out->z = xyz[2];
  }
  return ok;
}

int WriteVertex(HTABLE table, uint32_t id, const VertexStruct* value) {
  // A null value is refused before the table is touched.
  if (!value) return 0;
  const double xyz[3] = {value->x, value->y, value->z};
  return SetVertexVar(table, id, xyz);
}

}  // namespace

extern "C" {

DRAWBASE_API int UnitsGetLinearFactors(HTABLE table, VertexStruct* factors) {
  return ReadVertex(table, BySpace(table, kVarLUFactors, kVarPLUFactors), 1, 1, factors);
}

DRAWBASE_API int UnitsSetLinearFactors(HTABLE table, const VertexStruct* factors) {
  return WriteVertex(table, BySpace(table, kVarLUFactors, kVarPLUFactors), factors);
}

DRAWBASE_API int UnitsGetLinearOrigin(HTABLE table, VertexStruct* origin) {
  return ReadVertex(table, kVarLUOrigin, 0, 0, origin);
}

DRAWBASE_API int UnitsSetLinearOrigin(HTABLE table, const VertexStruct* origin) {
  return WriteVertex(table, kVarLUOrigin, origin);
}

// Distances scale by the x factor (axis 'X' or 'x') or the y factor of the linear factors;
// a factor of 0 counts as 1.
static double AxisFactor(HTABLE table, char axis) {
  double xyz[3] = {1, 1, 0};
  GetVertexVar(table, BySpace(table, kVarLUFactors, kVarPLUFactors), xyz);
  double f = (axis == 'X' || axis == 'x') ? xyz[0] : xyz[1];
  // Non-finite factors are also replaced by 1, so the division in UnitsDistanceUToI never divides
  // by 0.
  if (f == 0 || !std::isfinite(f)) {
    DB_TRACE("linear factor %g ignored", f);
    f = 1;
  }
  return f;
}

DRAWBASE_API double UnitsDistanceIToU(HTABLE table, double value, char axis) {
  // fabs keeps distances non-negative even with a mirrored factor: factor -2 and value 3 give 6.
  return std::fabs(value * AxisFactor(table, axis));
}

DRAWBASE_API double UnitsDistanceUToI(HTABLE table, double value, char axis) {
  return std::fabs(value / AxisFactor(table, axis));
}

DRAWBASE_API int UnitsVertexIToU(HTABLE table, VertexStruct* vertex, DB_UINT_PTR reserved1,
                                 DB_UINT_PTR reserved2) {
  (void)reserved1;
  (void)reserved2;
  // The reserved arguments are ignored, and the vertex is never modified. The result only reports
  // whether both handles are non-null.
  return table && vertex ? 1 : 0;  // internal and user coordinates of a point are the same
}

DRAWBASE_API int UnitsVertexUToI(HTABLE table, VertexStruct* vertex, DB_UINT_PTR reserved1,
                                 DB_UINT_PTR reserved2) {
  (void)reserved1;
  (void)reserved2;
  return table && vertex ? 1 : 0;
}

}  // extern "C"
