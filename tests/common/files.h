// File helpers shared by the tests.
#pragma once

#include <string>

// The whole content of the file at `path`, byte for byte ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
