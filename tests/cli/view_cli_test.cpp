// The view subcommand of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {
ShellRun Cli(const std::string& args) { return RunHost("view " + args); }
}  // namespace

TEST(ViewCommand, FitsTheDrawingAndConvertsBothWays) {
  // The sample drawing, 100 x 50, widened by 1% (102 x 51) into 204 x 106 pixels: scale 2,
  // the view centred on (50, 25) and widened in y to fill the rectangle.
  ShellRun r = Cli("--size 204 106 --to-device 0 0 0 --to-device 100 50 7 --to-world 102 53");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "drawing: 5 lines, extents in view (0, 0, 0) - (100, 50, 0)\n"
            "device: 204 x 106 pixels at 96 dpi\n"
            "camera: none (plan view)\n"
            "view extents: (-1, -1.5) - (101, 51.5)\n"
            "mapping: origin (-1, 51.5), scale (2, -2)\n"
            "named view View_0: (0, 0, 0) - (297, 210, 0)\n"
            "world (0, 0, 0) -> device (2, 103)\n"
            "world (100, 50, 7) -> device (202, 3)\n"
            "device (102, 53) -> world (50, 25, 0)\n");

  // A zoom about the centre keeps the centre and scales by 1.5.
  r = Cli("--size 204 106 --zoom in 102 53 --to-device 50 25 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("mapping: origin (16, 42.66666667), scale (3, -3)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("world (50, 25, 0) -> device (102, 53)"), std::string::npos) << r.out;

  // A camera: the drawing is seen from above the point (50, 25); the view is centred on it.
  r = Cli("--line 0 0 0 100 50 0 --size 200 100 --camera 50 25 10 50 25 0 --to-device 50 25 0");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("camera: eye (50, 25, 10), target (50, 25, 0), up (0, 1, 0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("world (50, 25, 0) -> device (100, 50)"), std::string::npos) << r.out;

  // Perspective: a point behind the camera cannot be shown (exit 1).
  r = Cli("--camera 50 25 100 50 25 0 --perspective 60 --to-device 50 25 0 --to-device 0 0 200");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("perspective: angle 60 degrees"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(not in front of the camera)"), std::string::npos) << r.out;
}

TEST(ViewCommand, HelpAndBadUsage) {
  ShellRun r = Cli("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: drawbase view", 0), 0u) << r.out;
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"--line 0 0 0 1 1", "drawbase: --line needs X1 Y1 Z1 X2 Y2 Z2\n"},
      {"--size 0 10", "drawbase: --size needs W H, whole numbers from 1 to 32768\n"},
      {"--dpi 9.5", "drawbase: --dpi needs a whole number from 1 to 100000\n"},
      {"--perspective 60", "drawbase: --perspective needs --camera\n"},
      {"--camera 0 0 1 0 0 0 --perspective 180", "drawbase: --perspective needs a view angle between 0 and 180 degrees\n"},
      {"--zoom sideways 1 1", "drawbase: --zoom needs in or out and a device point X Y\n"},
      {"--to-device 1 nan 2", "drawbase: --to-device needs X Y Z\n"},
      {"--frobnicate", "drawbase: unknown option '--frobnicate' (see 'drawbase view --help')\n"},
  };
  for (const Case& k : cases) {
    r = Cli(k.args);
    EXPECT_EQ(r.status, 2) << k.args;
    EXPECT_EQ(r.out, k.message) << k.args;
  }
  // Work that cannot be done: exit 1 with a message.
  r = Cli("--camera 1 1 1 1 1 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "drawbase: the camera's eye and target must differ\n");
  r = Cli("--line 5 5 0 5 5 0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "drawbase: the drawing's extents cannot be fitted into the device\n");
}
