// The unit variables of a defaults table: identifiers, defaults, and typed access that picks
// the model-space or paper-space variable.
#pragma once

#include <drawbase/table.h>
#include <drawbase/types.h>

#include <cstdint>
#include <string>

namespace drawbase::units {

// Variable identifiers: the string identifiers of the variables' names.
enum UnitVar : uint32_t {
  kVarScaleSys = 20417,
  kVarPLUPrec = 20418,
  kVarPLUnits = 20419,
  kVarPLUnitSys = 20420,
  kVarScale = 20477,
  kVarPLUFactors = 20478,
  kVarAngDir = 20522,
  kVarAngBase = 20523,
  kVarAUnits = 20524,
  kVarAUPrec = 20525,
  kVarLUnits = 20528,
  kVarLUPrec = 20529,
  kVarLUnitSys = 20530,
  kVarLUName = 20531,
  kVarLUPaper1 = 20532,
  kVarLUPaper2 = 20533,
  kVarPScaleSys = 20535,
  kVarGDSpace = 20536,
  kVarTileMode = 20569,
  kVarLUFactors = 20595,
  kVarLUOrigin = 20596,
  kVarAUName = 20597,
  kVarPScale = 20640,
};

// Typed reads with the default for an absent (or unreadable) variable.
int GetIntVar(HTABLE table, uint32_t id, int fallback);
double GetNumericVar(HTABLE table, uint32_t id, double fallback);
std::string GetStringVar(HTABLE table, uint32_t id, std::size_t maxBytes);
bool GetVertexVar(HTABLE table, uint32_t id, double xyz[3]);
// Writes, adding the variable when the table does not hold it yet.
bool SetIntVar(HTABLE table, uint32_t id, int value);
bool SetNumericVar(HTABLE table, uint32_t id, double value);
bool SetStringVar(HTABLE table, uint32_t id, const char* value);
bool SetVertexVar(HTABLE table, uint32_t id, const double xyz[3]);

// True in model space: the table's "$TILEMODE" is 1 or absent.
bool IsModelSpace(HTABLE table);
// The model-space or paper-space variable of a pair, by the table's space.
inline uint32_t BySpace(HTABLE table, uint32_t model, uint32_t paper) {
  return IsModelSpace(table) ? model : paper;
}
// "$LUNAME" in model space, "$LUPAPER1" in paper space.
inline uint32_t SpaceUnitVar(HTABLE table) { return BySpace(table, kVarLUName, kVarLUPaper1); }

// The unit name held by a unit variable (0: the space unit variable), cut to `maxBytes` - 1
// bytes. An empty name means millimetres.
std::string UnitNameOf(HTABLE table, uint32_t unitVar, std::size_t maxBytes);
// Millimetres per unit of a unit variable's unit; false (and 1.0) when unknown.
bool UnitVarMm(HTABLE table, uint32_t unitVar, double* mm);

// UnitsNumericToTextEx in linear system `system` (0: the table's).
int NumericToText(HTABLE table, uint32_t sourceUnitVar, uint32_t targetUnitVar, double value,
                  char* buf, int len, const char* unitName, int appendUnit, int precision,
                  uint16_t system);

}  // namespace drawbase::units
