// The linear units known to the parsers: unit names and symbols with their length in
// millimetres. The application's unit table is the source once an application installs it;
// until then (and for a fresh install) the built-in defaults answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <drawbase/table.h>
#include <drawbase/types.h>

namespace drawbase::foundation {
class CurrentApp;
}

namespace drawbase::units {

struct UnitInfo {
  double mm = 0;        // millimetres per unit
  uint16_t system = 0;  // linear system code given with the unit, 0 when none
};

// One built-in unit: its entry name and its data text ("25.4" or "25.4,4").
struct UnitDefault {
  const char* name;
  const char* data;
};
std::span<const UnitDefault> DefaultUnits();

// Reads a unit data text: millimetres written with '.', optionally "," and a system code.
bool ParseUnitData(std::string_view data, UnitInfo* info);

// Where unit names are looked up.
class UnitSource {
 public:
  virtual ~UnitSource() = default;
  // Finds a unit by its name (case-insensitive); false when unknown.
  virtual bool Lookup(std::string_view name, UnitInfo* info) const = 0;
  // True when the punctuation character `c` begins some unit name.
  virtual bool PunctuationStartsName(unsigned char c) const = 0;
};

// The built-in defaults.
const UnitSource& DefaultUnitSource();
// The unit table of the calling thread's current application (the built-in units without
// one). Any thread: each lookup pins the application for its length.
const UnitSource& ApplicationUnitSource();
// The source in use: the application's.
inline const UnitSource& CurrentUnitSource() { return ApplicationUnitSource(); }
// The unit table of `app`, filled with the built-in units when it is empty; null for a null
// application.
HTABLE AppUnitTable(AppStruct* app);
// The unit table of a pinned application; an application of another thread is only read, and
// its table answers only when it holds units (null otherwise: the built-in units answer).
HTABLE UnitTableOf(const foundation::CurrentApp& app);
// Gives an application whose profile has no scale systems a metric and an imperial one.
void SeedScaleSystems(AppStruct* app);
// Looks a unit name up in the unit table of `app` (null: the calling thread's current
// application, pinned for the lookup).
bool LookupUnitName(AppStruct* app, std::string_view name, UnitInfo* info);

// Exact values that make a token a foot or an inch mark.
constexpr double kFootMm = 304.8;
constexpr double kInchMm = 25.4;

// Reads a unit token at `p`: characters up to white space or punctuation (a punctuation
// character may begin the token when some unit name begins with it); with `stopAtDigit`
// the token also ends before the first digit. Returns the token's end (== p when there is no
// token).
const char* UnitTokenEnd(const char* p, bool stopAtDigit);
// Reads and looks up a unit token at `p`; returns its end, or null when there is no known
// unit there.
const char* ScanUnit(const char* p, bool stopAtDigit, UnitInfo* info);

}  // namespace drawbase::units
