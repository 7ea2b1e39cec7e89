// Seeds of the host commands target: command lines of the examples in the commands' help,
// with lengths and angles written by the library's formatters. Each seed is the command's
// selector byte (units 0, matrix 1, numeric 2, view 3) and the arguments separated by 0 bytes.
#include "seeds.h"

#include <drawbase/units.h>

#include <initializer_list>
#include <string>

namespace {

// Builds a seed as the selector byte followed by the arguments joined by single 0 bytes, with no 0
// after the last one. For example, Line(2, {"hex", "4294967295"}) gives byte 2, "hex", a 0 byte,
// then "4294967295". An empty list gives the selector byte alone.
std::string Line(char command, std::initializer_list<std::string> args) {
  std::string out(1, command);
  bool first = true;
  for (const std::string& a : args) {
    if (!first) out += '\0';
    out += a;
    first = false;
  }
  return out;
}

// Formats a length in inches in the given unit system at precision 4. When the formatter returns 0
// or less, "0" is used, so the seed still carries an argument in that place.
std::string Length(double inches, uint16_t system) {
  char text[128];
  return LinearUnitToText(inches, system, text, sizeof text, 4) > 0 ? text : "0";
}

// Formats an angle the same way; the third formatter argument is passed as 0.
std::string Angle(double degrees, uint16_t system) {
  char text[128];
  return AngularUnitToText(degrees, system, 0, text, sizeof text, 4) > 0 ? text : "0";
}

}  // namespace

FUZZ_SEEDS(cli_args) {
  seeds.Add("units-decimal", Line(0, {"12.5 m", "--to", "ft", "--format", "decimal", "--precision", "3"}));
  // The value is written by the library's own formatter, so the command reads exactly the text the
  // formatter produces for 150.5 inches.
  seeds.Add("units-architectural", Line(0, {Length(150.5, DB_LUNITS_ARCHITECTURAL), "--to", "mm"}));
  seeds.Add("units-engineering", Line(0, {Length(66.5, DB_LUNITS_ENGINEERING), "--format", "architectural"}));
  seeds.Add("units-fractional", Line(0, {"6 1/2", "--from", "in", "--format", "scientific"}));
  seeds.Add("units-dms", Line(0, {Angle(45.5042, DB_AUNITS_DMS), "--angle", "--format", "rad"}));
  seeds.Add("units-bearing", Line(0, {Angle(30, DB_AUNITS_SURVEYOR), "--angle", "--format", "grad"}));
  seeds.Add("units-angle", Line(0, {"1.5", "--angle", "--from", "rad", "--format", "bearing", "--precision", "8"}));
  seeds.Add("matrix-terms", Line(1, {"move", "1", "2", "3", "rotz", "30", "scale", "2", "--point", "1", "1", "1"}));
  seeds.Add("matrix-invert", Line(1, {"scale", "1", "2", "3", "roty", "90", "--invert"}));
  // Sixteen numbers follow "matrix", which gives a full 4 by 4 element list before "--invert".
  seeds.Add("matrix-elements", Line(1, {"matrix", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0", "5", "6", "7",
                                        "1", "--invert"}));
  seeds.Add("numeric-compare", Line(2, {"compare", "1", "1.00001"}));
  // Half a unit below the smallest 32-bit signed integer.
  seeds.Add("numeric-int", Line(2, {"int", "-2147483648.5"}));
  // The largest 32-bit unsigned value.
  seeds.Add("numeric-hex", Line(2, {"hex", "4294967295"}));
  seeds.Add("numeric-unhex", Line(2, {"unhex", "DEADBEEF"}));
  seeds.Add("numeric-real6", Line(2, {"real6", "1e30"}));
  seeds.Add("view-default", Line(3, {"--to-device", "0", "0", "0", "--to-world", "400", "300"}));
  seeds.Add("view-camera", Line(3, {"--line", "0", "0", "0", "10", "10", "10", "--camera", "50", "-50", "50", "0", "0", "0",
                                    "--perspective", "40", "--zoom", "in", "5", "5", "--size", "64", "48"}));
}
