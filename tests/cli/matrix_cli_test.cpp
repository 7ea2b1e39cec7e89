// The matrix subcommand of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

using CliRun = ShellRun;

// Prefixes the subcommand, so each test passes only the terms and options that follow it, as one
// shell command line.
CliRun Cli(const std::string& args) { return RunHost("matrix " + args); }

}  // namespace

TEST(MatrixCommand, ComposesInvertsAndTransforms) {
  // Scale by 2, then move by (1, 2, 3): the point (1, 1, 1) lands on (3, 4, 5).
  CliRun r = Cli("scale 2 move 1 2 3 --point 1 1 1 --invert");
  // The matrix prints row by row with the move in its last row, so the inverse halves the scale
  // and negates the halved move: (1, 2, 3) becomes (-0.5, -1, -1.5), and the determinant is 2 * 2
  // * 2 = 8.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "matrix\n"
            "               2              0              0              0\n"
            "               0              2              0              0\n"
            "               0              0              2              0\n"
            "               1              2              3              1\n"
            "determinant 8, xy scale 2, orthonormal no, identity no\n"
            "point (1, 1, 1) -> (3, 4, 5)\n"
            "inverse\n"
            "             0.5              0              0              0\n"
            "               0            0.5              0              0\n"
            "               0              0            0.5              0\n"
            "            -0.5             -1           -1.5              1\n");

  r = Cli("rotz 90 --point 1 0 0");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("orthonormal yes"), std::string::npos) << r.out;
  // cos 90° is not exactly zero in double arithmetic, so the image's x prints as 6.123233996e-17
  // rather than 0, yet the rotation still counts as orthonormal.
  EXPECT_NE(r.out.find("-> (6.123233996e-17, 1, 0)"), std::string::npos) << r.out;

  // With no terms at all the matrix is the identity and the command still succeeds.
  r = Cli("");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("identity yes"), std::string::npos) << r.out;
}

TEST(MatrixCommand, SingularAndBadUsage) {
  // A zero z scale makes the determinant 0, so inverting is work that cannot be done and exits 1.
  CliRun r = Cli("scale 1 1 0 --invert");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("drawbase: the matrix is singular: no inverse"), std::string::npos) << r.out;
  // Each case is a usage error: exit 2, and the whole output equals the message; 'nan' counts as
  // no number, so it gets the same message as a missing one.
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"move 1 2", "drawbase: move needs X Y Z\n"},
      {"scale", "drawbase: scale needs S or SX SY SZ\n"},
      {"rotz ninety", "drawbase: rotz needs an angle in degrees\n"},
      {"matrix 1 2 3", "drawbase: matrix needs 16 numbers, row by row\n"},
      {"move 1 nan 2", "drawbase: move needs X Y Z\n"},
      {"shear 3", "drawbase: unknown term 'shear' (see 'drawbase matrix --help')\n"},
      {"--point 1", "drawbase: --point needs X Y Z\n"},
  };
  for (const Case& c : cases) {
    r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, c.message) << c.args;
  }
  r = Cli("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: drawbase matrix"), std::string::npos);
}

// A result that overflows is a failure: exit 1, one line on standard error, and no "inf" or
// "nan" printed as if it were a matrix.
TEST(MatrixCommand, NonFiniteResultFails) {
  // 1e200 * 1e200 and 1e308 + 1e308 exceed the largest double, so an element is infinite; with
  // scale 1e200 1e200 1 each element is finite but the determinant is 1e400; 1e300 * 1e10
  // overflows only in the point's image.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"scale", "1e200", "scale", "1e200"},
       "drawbase: the matrix is out of range: an element is not finite\n"},
      {{"move", "1e308", "0", "0", "move", "1e308", "0", "0"},
       "drawbase: the matrix is out of range: an element is not finite\n"},
      {{"scale", "1e200", "1e200", "1"},
       "drawbase: the matrix is out of range: its determinant or scale is not finite\n"},
      {{"scale", "1e300", "1", "1", "--point", "1e10", "0", "0"},
       "drawbase: the image of the point is out of range: not finite\n"},
      // Its inverse would overflow: refused (as singular) rather than printed.
      {{"scale", "1e-150", "1", "1", "move", "1e200", "0", "0", "--invert"}, nullptr},
  };
  for (const Case& c : cases) {
    // The arguments go to RunCli as a vector with "matrix" put first, not through a shell string.
    CliResult r = RunCli([&] {
      std::vector<std::string> a{"matrix"};
      a.insert(a.end(), c.args.begin(), c.args.end());
      return a;
    }());
    EXPECT_EQ(r.exit_code, 1) << c.args[0] << ": " << r.out << r.err;
    if (c.message) {
      EXPECT_EQ(r.err, c.message);
    }
    // Exactly one newline on standard error: the failure is reported in a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The word boundaries and icase catch "inf", "INF" or "NaN" as words anywhere in standard
    // output.
    EXPECT_FALSE(std::regex_search(r.out, std::regex(R"(\b(inf|nan)\b)", std::regex::icase))) << r.out;
  }
}
