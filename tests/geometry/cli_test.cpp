// The matrix subcommand of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>


#include <cstdio>
#include <string>

namespace {

using CliRun = ShellRun;

// Each case passes only the terms after the matrix subcommand; the result carries the exit status
// and the output the tests compare.
CliRun Cli(const std::string& args) { return RunHost("matrix " + args); }

}  // namespace

TEST(MatrixCommand, ComposesInvertsAndTransforms) {
  // Scale by 2, then move by (1, 2, 3): the point (1, 1, 1) lands on (3, 4, 5).
  CliRun r = Cli("scale 2 move 1 2 3 --point 1 1 1 --invert");
  EXPECT_EQ(r.status, 0) << r.out;
  // Terms apply left to right: (1, 1, 1) scaled by 2 is (2, 2, 2), then moved by (1, 2, 3) is (3,
  // 4, 5). Rows print with the translation last, so the inverse's last row is -(1, 2, 3)/2.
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
  // The cosine of 90 degrees is not exactly zero in double, and the point prints with ten
  // significant digits.
  EXPECT_NE(r.out.find("-> (6.123233996e-17, 1, 0)"), std::string::npos) << r.out;

  // No terms at all give the identity.
  r = Cli("");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("identity yes"), std::string::npos) << r.out;
}

TEST(MatrixCommand, SingularAndBadUsage) {
  CliRun r = Cli("scale 1 1 0 --invert");
  // A singular matrix with --invert exits with 1, while the usage errors below exit with 2 and
  // print only their one-line message.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("drawbase: the matrix is singular: no inverse"), std::string::npos) << r.out;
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
  // A term with a non-number such as nan is reported like a missing argument.
  for (const Case& c : cases) {
    r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, c.message) << c.args;
  }
  r = Cli("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: drawbase matrix"), std::string::npos);
}
