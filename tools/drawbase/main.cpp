// drawbase: the command-line host of the drawing-database library.
#include "command.h"

#include <string>
#include <vector>

int main(int argc, char** argv) { return cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc)); }
