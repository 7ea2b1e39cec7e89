/*
 * Gives typed access to a table's variables, each addressed by a string identifier. VarName loads
 * the variable's name from the library strings, and the Table*VarEx calls then read or write it
 * under that name. Reads return the fallback, or nothing, when the table, the name or the variable
 * is missing. Writers first try to set the variable; on failure they add an entry holding the
 * value as text and set it again. UnitNameOf and UnitVarMm turn a unit variable into millimetres
 * through AppGetLUnitValue.
 */
#include "units/unit_vars.h"

#include <drawbase/foundation.h>
#include <drawbase/units.h>
#include <drawbase/vertex.h>

#include <charconv>
#include <cstring>

#include "platform/text.h"
#include "platform/trace.h"

namespace drawbase::units {

namespace {

// The name of a variable: the library's string of its identifier.
bool VarName(uint32_t id, char (&name)[64]) {
  // An empty loaded string counts as no name.
  return DBAPILoadString(id, name, sizeof name) > 0 && name[0] != 0;
}

// Adds a variable holding `text` when the table has none of that name.
bool AddVar(HTABLE table, const char* name, const char* text) {
  std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(DBAPINewEx(n));
  if (!copy) return false;
  std::memcpy(copy, text, n);
  // The copy is released here only when TableEntryNew returns 0.
  if (TableEntryNew(table, name, copy, static_cast<DWORD>(n), 0) != 0) return true;
  DBAPIDisposeEx(copy);
  DB_TRACE("variable %s cannot be added", name);
  return false;
}

VertexStruct MakeVertex(const double xyz[3]) {
  VertexStruct v{};
  v.x = xyz[0];
  v.y = xyz[1];
  v.z = xyz[2];
  return v;
}

}  // namespace

int GetIntVar(HTABLE table, uint32_t id, int fallback) {
  char name[64];
  LONG v = 0;
  if (table && VarName(id, name) && TableGetIntVarEx(table, name, &v)) return v;
  return fallback;
}

double GetNumericVar(HTABLE table, uint32_t id, double fallback) {
  char name[64];
  double v = 0;
  if (table && VarName(id, name) && TableGetNumericVarEx(table, name, &v)) return v;
  return fallback;
}

std::string GetStringVar(HTABLE table, uint32_t id, std::size_t maxBytes) {
  char name[64];
  if (!table || maxBytes == 0 || !VarName(id, name)) return {};
  // The read fills a buffer of `maxBytes`, and the string is then cut at the first NUL.
  std::string buf(maxBytes, '\0');
  LONG n = TableGetStringVarEx(table, name, buf.data(), static_cast<LONG>(maxBytes), 1);
  if (n <= 0) return {};
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

bool GetVertexVar(HTABLE table, uint32_t id, double xyz[3]) {
  char name[64];
  VertexStruct v{};
  if (!table || !VarName(id, name) || !TableGetVertexVarEx(table, name, &v)) return false;
  xyz[0] = v.x;
  xyz[1] = v.y;
  xyz[2] = v.z;
  return true;
}

// Writes a number variable with `set`; a missing variable is added first with its text.
template <typename T, typename Setter>
bool SetNumberVar(HTABLE table, uint32_t id, T value, Setter set) {
  char name[64];
  if (!table || !VarName(id, name)) return false;
  if (set(table, name, value)) return true;
  char text[40];
  // One byte is kept back for the terminator. Worked example: 2.5 is written as "2.5" before being
  // added.
  auto r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = 0;
  return AddVar(table, name, text) && set(table, name, value);
}

bool SetIntVar(HTABLE table, uint32_t id, int value) {
  return SetNumberVar(table, id, value, TableSetIntVarEx);
}

bool SetNumericVar(HTABLE table, uint32_t id, double value) {
  return SetNumberVar(table, id, value, TableSetNumericVarEx);
}

bool SetStringVar(HTABLE table, uint32_t id, const char* value) {
  char name[64];
  if (!table || !VarName(id, name)) return false;
  if (!value) value = "";
  if (TableSetStringVarEx(table, name, value)) return true;
  return AddVar(table, name, value);
}

bool SetVertexVar(HTABLE table, uint32_t id, const double xyz[3]) {
  char name[64];
  if (!table || !VarName(id, name)) return false;
  VertexStruct v = MakeVertex(xyz);
  if (TableSetVertexVarEx(table, name, &v)) return true;
  // A missing vertex is added as "0,0,0" and then set to the real coordinates.
  return AddVar(table, name, "0,0,0") && TableSetVertexVarEx(table, name, &v);
}

// A table with no $TILEMODE counts as model space.
bool IsModelSpace(HTABLE table) { return GetIntVar(table, kVarTileMode, 1) != 0; }

std::string UnitNameOf(HTABLE table, uint32_t unitVar, std::size_t maxBytes) {
  if (unitVar == 0) unitVar = SpaceUnitVar(table);
  std::string name = GetStringVar(table, unitVar, maxBytes);
  // A drawing whose profile names no unit works in millimetres.
  return name.empty() ? std::string("mm") : name;
}

bool UnitVarMm(HTABLE table, uint32_t unitVar, double* mm) {
  // The name is capped at 15 bytes and looked up with a null application, that is, the calling
  // thread's current one. An unknown unit gives false with *mm set to 1.0.
  std::string name = UnitNameOf(table, unitVar, 16);
  uint16_t system = 0;
  return AppGetLUnitValue(nullptr, name.c_str(), nullptr, mm, &system) != 0;
}

}  // namespace drawbase::units
