// The command registry of the drawbase host and the helpers its commands share.
#include "command.h"

#include <drawbase/foundation.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {
// A function-local static exists from the first call, so Register works from another file's static
// initialiser whatever order those initialisers run in.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

void PrintTopHelp() {
  std::printf(
      "drawbase %s: the drawing-database library's command-line host\n\n"
      "Usage: drawbase [--help] [--version] COMMAND [ARGS...]\n\n"
      "Commands:\n",
      DRAWBASE_VERSION_TEXT);
  // A sorted copy is used for printing, so the registration order that Dispatch searches stays
  // unchanged.
  std::vector<Command> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(),
            [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const Command& c : sorted) std::printf("  %-12s %s\n", c.name, c.summary);
  std::printf(
      "\nRun 'drawbase COMMAND --help' for the options of a command.\n"
      "Exit codes: 0 success, 1 the work failed, 2 bad usage.\n"
      "Environment: DRAWBASE_PROFILE_DIR (profile folder), DRAWBASE_PLUGIN_PATH (extra plug-in\n"
      "folders), DRAWBASE_TRACE=1 (library trace on standard error).\n");
}

// Duplicate names are not checked. Dispatch runs the first command registered under a name.
bool Register(const Command& command) {
  Registry().push_back(command);
  return true;
}

const std::vector<Command>& Commands() { return Registry(); }

int UsageError(const std::string& message) {
  std::fprintf(stderr, "drawbase: %s\n", message.c_str());
  return kUsage;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "drawbase: %s\n", message.c_str());
  return kFailed;
}

bool WantsHelp(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "--help" || a == "-h"; });
}

// strtod skips leading blanks, so " 5" is accepted while "5 " is not. "inf" and "nan" parse but
// fail isfinite. errno is cleared first so a stale ERANGE cannot reject a good number.
bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0' && errno != ERANGE && std::isfinite(*value);
}

bool TakeNumbers(const std::vector<std::string>& args, size_t* i, size_t count, double* out) {
  // The values must sit after args[*i]. For example, *i = 0 and count = 6 need at least 7
  // arguments. If a value in the middle is bad, out may already be partly written, but *i stays
  // unchanged.
  if (*i + count >= args.size()) return false;
  for (size_t k = 0; k < count; ++k)
    if (!ParseNumber(args[*i + 1 + k], &out[k])) return false;
  *i += count;
  return true;
}

// An empty command line prints the top help and returns kUsage. The top-level help words count
// only as the first argument. A command's own help is found anywhere after its name, so "units
// --to --help" prints help.
int Dispatch(const std::vector<std::string>& args) {
  if (args.empty()) {
    PrintTopHelp();
    return kUsage;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintTopHelp();
    return kOk;
  }
  if (first == "--version") {
    std::printf("drawbase %s\n", DRAWBASE_VERSION_TEXT);
    return kOk;
  }
  for (const Command& c : Commands()) {
    if (first == c.name) {
      std::vector<std::string> rest(args.begin() + 1, args.end());
      if (WantsHelp(rest)) {
        std::printf("%s", c.help);
        return kOk;
      }
      return c.run(rest);
    }
  }
  return UsageError("unknown command '" + first + "' (see 'drawbase --help')");
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

}  // namespace cli
