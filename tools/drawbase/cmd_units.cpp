// drawbase units: converts and formats lengths and angles.
#include <drawbase/units.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"

namespace {

// Printed as-is by the dispatcher whenever --help or -h appears anywhere after the command name,
// before ParseArgs runs. Its defaults, examples and exit codes are plain text, so they must be
// kept in step with ParseArgs, RunLength and RunAngle by hand.
const char kHelp[] =
    "Usage: drawbase units TEXT [--to UNIT] [--from UNIT] [--format FORM] [--precision N]\n"
    "       drawbase units TEXT --angle [--from deg|grad|rad] [--format FORM] [--precision N]\n"
    "\n"
    "Reads a length or an angle the way a user types it and writes it in another unit or form.\n"
    "\n"
    "Lengths: TEXT is decimal (\"12.5\", \"12.5 m\"), fractional (\"6 1/2\"), engineering\n"
    "(\"5'-6.5\\\"\") or architectural (\"12'-6 1/2\\\"\"). A number without a unit is in the\n"
    "--from unit (default mm).\n"
    "  --to UNIT        unit of the result (mm, cm, m, km, in, ft, yd, mi, ...; default mm)\n"
    "  --format FORM    decimal (default), scientific, engineering, architectural, fractional;\n"
    "                   engineering and architectural texts are written in feet and inches\n"
    "  --precision N    decimal places, or the smallest fraction 1/2^N (default 4)\n"
    "\n"
    "Angles (--angle): TEXT is decimal with an optional suffix (\"30\", \"30d\", \"100g\",\n"
    "\"0.5r\"), degrees-minutes-seconds (\"30°15'30\\\"\") or a surveyor bearing (\"N 30 E\").\n"
    "Angles count counter-clockwise from east.\n"
    "  --from UNIT      unit of a number without suffix: deg (default), grad, rad\n"
    "  --format FORM    deg (default), dms, grad, rad, bearing\n"
    "  --precision N    decimal places; for dms and bearing 0 degrees, 1 minutes,\n"
    "                   2-4 seconds, 5 and more seconds with N-4 decimals (default 4)\n"
    "\n"
    "Examples:\n"
    "  drawbase units \"12'-6 1/2\\\"\" --to mm         prints 3822.7 mm\n"
    "  drawbase units 3822.7 --format architectural  prints 12'-6 1/2\"\n"
    "  drawbase units 30.5 --angle --format dms      prints 30°30'0\"\n"
    "\n"
    "Exit codes: 0 written, 1 the text is not read, a unit is unknown or the result is out of\n"
    "range for the form (its text could not be read back), 2 bad usage.\n";

// Filled by ParseArgs and read by RunLength or RunAngle. An empty from or format means the default
// chosen later: mm or decimal for lengths, deg for angles.
struct Options {
  std::string text;
  // Used only by the decimal, scientific and fractional length forms; angles and the feet-and-inch
  // forms ignore it.
  std::string to = "mm";
  std::string from;
  std::string format;
  // ParseArgs keeps this in 0..16.
  int precision = 4;
  bool angle = false;
};

// Returns cli::kOk, or cli::kUsage after printing one message. Options and TEXT may come in any
// order, and a repeated option keeps its last value. The first argument that is not an option
// becomes TEXT.
int ParseArgs(const std::vector<std::string>& args, Options* o) {
  bool have_text = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so "--to --angle" sets the unit to "--angle"
    // rather than turning on angle mode.
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    if (a == "--angle") {
      o->angle = true;
    } else if (a == "--to") {
      if (!value(&o->to)) return cli::UsageError("--to needs a unit");
    } else if (a == "--from") {
      if (!value(&o->from)) return cli::UsageError("--from needs a unit");
    } else if (a == "--format") {
      if (!value(&o->format)) return cli::UsageError("--format needs a form");
    } else if (a == "--precision") {
      std::string p;
      if (!value(&p)) return cli::UsageError("--precision needs a number");
      char* end = nullptr;
      long n = std::strtol(p.c_str(), &end, 10);
      // The empty check is needed because strtol on "" returns 0 and leaves end on the terminator.
      // The *end test rejects trailing text, for example "4x".
      if (p.empty() || *end || n < 0 || n > 16) return cli::UsageError("--precision must be 0 to 16");
      o->precision = static_cast<int>(n);
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return cli::UsageError("unknown option '" + a + "' (see 'drawbase units --help')");
    } else if (!have_text) {
      o->text = a;
      have_text = true;
    } else {
      return cli::UsageError("one TEXT only (quote texts with spaces)");
    }
  }
  if (!have_text) return cli::UsageError("missing TEXT (see 'drawbase units --help')");
  return cli::kOk;
}

// The format is checked before the text, so a bad --format gives exit 2 even when TEXT is
// unreadable. The text's value is turned into millimetres, and then either written in feet and
// inches or divided by the --to unit.
int RunLength(const Options& o) {
  uint16_t system = DB_LUNITS_DECIMAL;
  const std::string& f = o.format;
  if (f.empty() || f == "decimal") system = DB_LUNITS_DECIMAL;
  else if (f == "scientific") system = DB_LUNITS_SCIENTIFIC;
  else if (f == "engineering") system = DB_LUNITS_ENGINEERING;
  else if (f == "architectural") system = DB_LUNITS_ARCHITECTURAL;
  else if (f == "fractional") system = DB_LUNITS_FRACTIONAL;
  else return cli::UsageError("unknown length format '" + f + "'");

  double value = 0, mm_per_unit = 0;
  char* end = nullptr;
  // On success, end points at the text left after the number; it is used below as a possible unit
  // name.
  if (!LinearTextToUnit(DB_UNITS_ANY, o.text.c_str(), &value, &mm_per_unit, &end, 0))
    return cli::Failure("'" + o.text + "' is not a length");
  // A zero factor means the text carried no unit of its own.
  if (mm_per_unit == 0) {
    // A unit typed after the number, else the --from unit, else millimetres.
    const std::string from = o.from.empty() ? "mm" : o.from;
    // The error names the leftover text when there is some, and otherwise the --from unit.
    if (!AppGetLUnitValue(nullptr, end, from.c_str(), &mm_per_unit, nullptr))
      return cli::Failure("unknown unit '" + std::string(*end ? end : from.c_str()) + "'");
  }
  // For example, a value of 2 with a factor of 1000 gives 2000 mm.
  const double mm = value * mm_per_unit;
  char buf[512];
  if (system == DB_LUNITS_ENGINEERING || system == DB_LUNITS_ARCHITECTURAL) {
    // The feet-and-inch forms take inches. For example, 3822.7 mm / 25.4 = 150.5 in, which is 12
    // ft (144 in) plus 6.5 in, written 12'-6 1/2" as in the help.
    if (!LinearUnitToText(mm / 25.4, system, buf, sizeof buf, o.precision))
      return cli::Failure("the length is out of range for the " + f + " form");
    // No unit name is appended, because the text carries its own foot and inch marks.
    std::printf("%s\n", buf);
    return cli::kOk;
  }
  double target = 0;
  // target is in millimetres per --to unit, so mm / target counts those units.
  if (!AppGetLUnitValue(nullptr, o.to.c_str(), nullptr, &target, nullptr))
    return cli::Failure("unknown unit '" + o.to + "'");
  if (!LinearUnitToText(mm / target, system, buf, sizeof buf, o.precision))
    return cli::Failure("the length is out of range in " + o.to);
  // The unit is echoed as the user typed it.
  std::printf("%s %s\n", buf, o.to.c_str());
  return cli::kOk;
}

// Both --format and --from are checked before the text, so either one being wrong is a usage error
// regardless of TEXT.
int RunAngle(const Options& o) {
  uint16_t system = DB_AUNITS_DEGREES;
  double unit_out = 1;  // degrees per output unit
  const std::string& f = o.format;
  if (f.empty() || f == "deg") system = DB_AUNITS_DEGREES;
  else if (f == "dms") system = DB_AUNITS_DMS;
  else if (f == "grad") system = DB_AUNITS_GRADS, unit_out = 0.9;
  else if (f == "rad") system = DB_AUNITS_RADIANS, unit_out = 180 / M_PI;
  else if (f == "bearing") system = DB_AUNITS_SURVEYOR;
  else return cli::UsageError("unknown angle format '" + f + "'");
  // Degrees per unit of a number typed without a suffix. Grads use 0.9 because 400 grads make 360
  // degrees.
  double unit_in = 1;
  if (o.from.empty() || o.from == "deg") unit_in = 1;
  else if (o.from == "grad") unit_in = 0.9;
  else if (o.from == "rad") unit_in = 180 / M_PI;
  else return cli::UsageError("unknown angle unit '" + o.from + "'");

  double value = 0, deg_per_unit = 0;
  char* end = nullptr;
  if (!AngularTextToUnit(DB_UNITS_ANY, o.text.c_str(), &value, &deg_per_unit, &end, 0))
    return cli::Failure("'" + o.text + "' is not an angle");
  // A zero factor means the text had no suffix, so --from decides. For example, "100" with --from
  // grad gives 100 * 0.9 = 90 degrees.
  const double degrees = value * (deg_per_unit != 0 ? deg_per_unit : unit_in);
  char buf[512];
  // This converts back to the output unit. For example, 90 degrees with --format rad gives 90 /
  // (180/π) ≈ 1.5708.
  if (!AngularUnitToText(degrees / unit_out, system, 0, buf, sizeof buf, o.precision))
    return cli::Failure("the angle is out of range for the " + (f.empty() ? std::string("deg") : f) +
                        " form");
  std::printf("%s\n", buf);
  return cli::kOk;
}

// The registered entry point. Parsing stops the run before any conversion; ParseArgs returns kOk
// (0) on success.
int RunUnits(const std::vector<std::string>& args) {
  Options o;
  if (int rc = ParseArgs(args, &o); rc != cli::kOk) return rc;
  return o.angle ? RunAngle(o) : RunLength(o);
}

}  // namespace

// This registers "units" during static initialisation of this file, with no other file naming it.
DRAWBASE_COMMAND("units", "convert and format lengths and angles", kHelp, &RunUnits);
