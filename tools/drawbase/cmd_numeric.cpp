// drawbase numeric: the library's tolerant comparison, double-to-integer conversion,
// hexadecimal text and 6-byte real format, on numbers given on the command line.
#include <drawbase/numeric.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"

namespace {

// Shared by `--help` and by the registration at the end of the file.
const char kHelp[] =
    "Usage: drawbase numeric compare A B    tolerant comparison of two numbers: -1, 0 or 1\n"
    "       drawbase numeric int X          X converted to a 32-bit integer\n"
    "       drawbase numeric hex N          N (0 to 4294967295) as 8 hexadecimal digits\n"
    "       drawbase numeric unhex TEXT     the value of up to 8 hexadecimal digits\n"
    "       drawbase numeric real6 X        X in the 6-byte real format, and its value back\n"
    "\n"
    "compare treats numbers that agree to about 16 fraction bits (a relative difference of\n"
    "about 1.5e-5) as equal, and +0 and -0 as equal.\n"
    "int rounds the number to 32 significant bits and truncates toward zero; a number outside\n"
    "-2147483648 .. 2147483647 fails with exit code 1.\n"
    "real6 prints the six bytes in hexadecimal, byte 0 first; a number too large for the\n"
    "format fails with exit code 1.\n"
    "\n"
    "Examples:\n"
    "  drawbase numeric compare 1 1.0000001    prints 0\n"
    "  drawbase numeric int -2.7               prints -2\n"
    "  drawbase numeric real6 1                prints 810000000000 1\n";

// Succeeds only when the whole text is consumed: "1.5" parses, while "1.5x" and an empty text
// fail.
bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

int Compare(const std::vector<std::string>& a) {
  if (a.size() != 3) return cli::UsageError("compare needs two numbers");
  double x, y;
  if (!ParseDouble(a[1], &x) || !ParseDouble(a[2], &y)) return cli::UsageError("compare needs two numbers");
  // DoubleVsDouble takes both values by address. Its -1, 0 or 1 result is printed as is.
  std::printf("%d\n", DoubleVsDouble(&x, &y));
  return cli::kOk;
}

int ToInt(const std::vector<std::string>& a) {
  double x;
  if (a.size() != 2 || !ParseDouble(a[1], &x)) return cli::UsageError("int needs one number");
  int32_t value = 0;
  // A non-zero status picks the message by its sign: positive means too large, negative means too
  // small. For example, 3e9 exceeds 2147483647 and takes the "too large" branch.
  int status = DoubleToInt(&x, &value);
  if (status != 0) return cli::Failure(a[1] + (status > 0 ? " is too large" : " is too small") + " for a 32-bit integer");
  std::printf("%d\n", value);
  return cli::kOk;
}

int Hex(const std::vector<std::string>& a) {
  // A leading '-' is refused because strtoull would accept "-1" and wrap it to a huge unsigned
  // value.
  if (a.size() != 2 || a[1].empty() || a[1][0] == '-') return cli::UsageError("hex needs one number from 0 to 4294967295");
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(a[1].c_str(), &end, 10);
  // errno catches values beyond unsigned long long, and the comparison caps the value at
  // 4294967295. The nine-byte buffer holds the 8 digits and the terminator.
  if (*end || errno || n > 0xFFFFFFFFull) return cli::UsageError("hex needs one number from 0 to 4294967295");
  char buf[9];
  std::printf("%s\n", DWordToHex(static_cast<uint32_t>(n), buf));
  return cli::kOk;
}

int Unhex(const std::vector<std::string>& a) {
  if (a.size() != 2) return cli::UsageError("unhex needs one text");
  // The text is passed to HexToDWord unchecked. Whatever value it returns is printed as unsigned.
  std::printf("%u\n", HexToDWord(a[1].c_str()));
  return cli::kOk;
}

int Real6(const std::vector<std::string>& a) {
  double x;
  if (a.size() != 2 || !ParseDouble(a[1], &x)) return cli::UsageError("real6 needs one number");
  unsigned char six[6];
  // A false result from Numeric8to6 means the value does not fit the 6-byte format, which gives
  // exit code 1.
  if (!Numeric8to6(&x, six)) return cli::Failure(a[1] + " is too large for the 6-byte real format");
  double back = 0;
  // Converting back shows the value the six bytes actually hold, printed with 17 significant
  // digits. Per the help, 1 gives bytes 810000000000 and value 1.
  Numeric6to8(six, &back);
  for (unsigned char b : six) std::printf("%02X", b);
  std::printf(" %.17g\n", back);
  return cli::kOk;
}

int Run(const std::vector<std::string>& args) {
  if (cli::WantsHelp(args)) {
    std::fputs(kHelp, stdout);
    return cli::kOk;
  }
  if (args.empty()) return cli::UsageError("numeric needs an action (see 'drawbase numeric --help')");
  // Each action receives the whole argument list, including the action word. That is why the size
  // checks expect 2 or 3.
  const std::string& action = args[0];
  if (action == "compare") return Compare(args);
  if (action == "int") return ToInt(args);
  if (action == "hex") return Hex(args);
  if (action == "unhex") return Unhex(args);
  if (action == "real6") return Real6(args);
  return cli::UsageError("unknown action '" + action + "' (see 'drawbase numeric --help')");
}

}  // namespace

DRAWBASE_COMMAND("numeric", "tolerant comparison, integer conversion, hexadecimal and 6-byte reals", kHelp, &Run);
