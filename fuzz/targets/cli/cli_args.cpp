// The drawbase host's commands that read numbers and units from their command line (units,
// matrix, numeric, view), run in the fuzzer's process on arguments it makes.
//
// Input: the command line after the program name, arguments separated by 0 bytes; the first
// byte picks the command.
//
// Properties:
//   - every run ends with exit code 0, 1 or 2;
//   - a run that fails (1 or 2) prints a message on standard error;
//   - no number printed is "inf" or "nan": a result out of range fails the command instead.
#include "fuzz_support.h"

#include "command.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Standard output and error of the commands go to two memory files, read after each run.
struct Captured {
  int out = -1, err = -1;
  Captured() {
    out = ::memfd_create("fuzz-stdout", MFD_CLOEXEC);
    err = ::memfd_create("fuzz-stderr", MFD_CLOEXEC);
    if (out < 0 || err < 0) fuzz::Fail(__FILE__, __LINE__, "no memory file");
  }
  void Start() {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    for (int fd : {out, err}) {
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) fuzz::Fail(__FILE__, __LINE__, "memory file");
    }
    ::dup2(out, 1);
    ::dup2(err, 2);
  }
  void Stop() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
  }
  static std::string Read(int fd) {
    std::string text;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    return text;
  }

 private:
  int saved_out_ = -1, saved_err_ = -1;
};

bool PrintsNonFinite(const std::string& text) {
  for (const char* word : {"inf", "nan", "INF", "NAN"}) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      // A whole word, as printf writes it ("-inf", " nan"), not part of a longer word
      // ("information").
      bool before = at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]));
      bool after = at + 3 >= text.size() || !std::isalpha(static_cast<unsigned char>(text[at + 3]));
      if (before && after) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kCommands[] = {"units", "matrix", "numeric", "view"};
  static Captured captured;
  if (size < 1 || size > 4096) return 0;
  std::vector<std::string> args{kCommands[data[0] % 4]};
  std::string arg;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  if (args.size() > 64) return 0;
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return 0;  // the help texts are fixed

  captured.Start();
  const int rc = cli::Dispatch(args);
  captured.Stop();
  const std::string out = Captured::Read(captured.out), err = Captured::Read(captured.err);
  std::string line;
  for (const std::string& a : args) line += " '" + fuzz::Printable(a) + "'";
  FUZZ_CHECK(rc == 0 || rc == 1 || rc == 2, "exit code " + std::to_string(rc) + " for" + line);
  FUZZ_CHECK(rc == 0 || !err.empty(), "a failure without a message for" + line);
  FUZZ_CHECK(!PrintsNonFinite(out), "printed a non-finite number for" + line + ":\n" + fuzz::Printable(out));
  return 0;
}
