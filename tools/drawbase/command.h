// The drawbase host's subcommands. Each subcommand lives in its own file and registers itself
// with a static DRAWBASE_COMMAND(...) so that adding one touches no other file.
// Exit codes: 0 success, 1 the work failed, 2 bad usage (with a one-line message on stderr).
#pragma once

#include <string>
#include <vector>

namespace cli {

enum ExitCode { kOk = 0, kFailed = 1, kUsage = 2 };

struct Command {
  const char* name;     // "info", "profile", "units" ...
  const char* summary;  // one line for the top-level --help
  const char* help;     // full help text of `drawbase NAME --help`
  int (*run)(const std::vector<std::string>& args);  // arguments after the name
};

// Runs the command line `args` (without the program name): a command, or the top-level help
// or version; returns the exit code.
int Dispatch(const std::vector<std::string>& args);
// The top-level help: the commands with their summaries.
void PrintTopHelp();

// Registers a command; returns true so it can initialise a static.
bool Register(const Command& command);
const std::vector<Command>& Commands();

// Prints "drawbase: <message>" on stderr and returns kUsage.
int UsageError(const std::string& message);
// Prints "drawbase: <message>" on stderr and returns kFailed.
int Failure(const std::string& message);
// True when args contain "--help" or "-h".
bool WantsHelp(const std::vector<std::string>& args);
// A whole argument read as a finite number (no trailing text, no overflow).
bool ParseNumber(const std::string& text, double* value);
// Reads `count` numbers following args[*i] into `out` and advances *i past them; false (and
// *i unchanged) when there are fewer or one is not a finite number.
bool TakeNumbers(const std::vector<std::string>& args, size_t* i, size_t count, double* out);

// `text` as a JSON string: quoted, with '"', '\\' and control characters escaped.
std::string Json(const std::string& text);

}  // namespace cli

#define DRAWBASE_COMMAND_CAT2(a, b) a##b
#define DRAWBASE_COMMAND_CAT(a, b) DRAWBASE_COMMAND_CAT2(a, b)
#define DRAWBASE_COMMAND(...) \
  static const bool DRAWBASE_COMMAND_CAT(registered_command_, __LINE__) = ::cli::Register(::cli::Command{__VA_ARGS__})
