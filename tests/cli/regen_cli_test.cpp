// The regen command of the command-line host, run as a user runs it.
#include "common/run_cli.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RegenCommand, ListsTheShippedMethodsWithTheirProperties) {
  // Without options the command lists the methods and the names of their properties.
  ShellRun list = RunHost("regen");
  ASSERT_EQ(list.status, 0) << list.out;
  for (const char* text : {"RegularPolygon", "RoundedRectangle", "Spiral", "CornerRadius", "Turns"})
    EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;
  ShellRun json = RunHost("regen --json");
  ASSERT_EQ(json.status, 0) << json.out;
  // rfind at position 0 matches only at the start, so the JSON must begin with the methods array.
  EXPECT_EQ(json.out.rfind("{\"methods\":[{\"id\":", 0), 0u) << json.out;
  EXPECT_NE(json.out.find(",\"name\":\"Sides\",\"type\":\"I4\"}"), std::string::npos) << json.out;
}

TEST(RegenCommand, MakesAGraphicAndPrintsItsChildren) {
  // The lower-case method name is accepted; with radius 2 about x = 10 the first vertices are (12,
  // 0, 0), then (10, 2, 0) and (8, ...), and the four sides give five vertices.
  ShellRun square = RunHost("regen --method regularpolygon --set Sides=4 --set Radius=2 --set CenterX=10");
  ASSERT_EQ(square.status, 0) << square.out;
  EXPECT_NE(square.out.find("child 0: kind 11, 5 vertices\n  12 0 0\n  10 2 0\n  8 "), std::string::npos)
      << square.out;
  ShellRun json = RunHost("regen --method Spiral --set Turns=0.5 --json");
  ASSERT_EQ(json.status, 0) << json.out;
  EXPECT_NE(json.out.find("\"Turns\":0.5"), std::string::npos) << json.out;
  // Property values set on the command line come back in the JSON, and the spiral's first vertex
  // is the origin.
  EXPECT_NE(json.out.find("\"children\":[{\"kind\":11,\"vertices\":[[0,0,0],"), std::string::npos) << json.out;
}

TEST(RegenCommand, RefusesWhatCannotBeDone) {
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // Exit 1 for requests the method refuses, exit 2 for malformed command lines; only a part of
  // each message is matched.
  for (const Case& c : {Case{"regen --method Nope", 1, "no regeneration method named \"Nope\""},
                        Case{"regen --method Spiral --set Turns=-1", 1, "Turns=-1 was refused"},
                        Case{"regen --method Spiral --set Colour=3", 1, "has no property \"Colour\""},
                        Case{"regen --set Turns=1", 2, "--set needs --method"},
                        Case{"regen --method Spiral --set Turns", 2, "PROPERTY=VALUE"},
                        Case{"regen --bogus", 2, "unknown argument"}}) {
    ShellRun run = RunHost(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << "\n" << run.out;
  }
  ShellRun help = RunHost("regen --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("drawbase regen --method RegularPolygon"), std::string::npos) << help.out;
}

}  // namespace
