// The demo's blocks and print spaces: a block placed a few hundred times, each placing
// another block (nested once), and two print spaces switched back and forth.
#pragma once

#include <string>

namespace cli {

// Builds and checks them in a drawing of their own; empty on success, else what went wrong.
// Prints one line unless `quiet`.
std::string DemoBlocks(bool quiet);

}  // namespace cli
