// What every fuzz target shares: property checks that stop the run with a message, a scratch
// folder of the process for the files a target reads and writes, and the application a
// target's drawings belong to.
//
// A target is one file defining LLVMFuzzerTestOneInput. It is built twice: with libFuzzer in the
// fuzz tree (clang, AddressSanitizer, UndefinedBehaviorSanitizer), and with the replay runner in
// the normal and sanitizer trees, where `make test` feeds it its seed corpus and regression
// inputs. So a target uses nothing but standard C++, the library and this header.
#pragma once

#include <drawbase/app.h>
#include <drawbase/drawing.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Stops the run (abort) with the property that failed; the fuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(cond, what)                                                        \
  do {                                                                                \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, std::string(#cond ": ") + (what)); \
  } while (0)

// The folder of this process's files (made on first use, removed at exit); the library's
// profile folder points into it (DRAWBASE_PROFILE_DIR) before the first library call.
const std::string& ScratchFolder();
// A path in the scratch folder.
std::string ScratchPath(std::string_view name);
// Replaces the file at `path` with `bytes`; removes what `path` held before (and a
// ".damaged*" file set aside beside it) so every input starts from nothing.
void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size);
void RemoveScratchFiles(const std::string& path);
// The whole file, "" when missing.
std::string ReadScratchFile(const std::string& path);

// One application for the process, started on a profile of its own in the scratch folder
// with a fonts folder of its own; every target that needs drawings makes them here.
AppStruct* Application();
// The fonts folder of that application.
std::string FontsFolder();

// Reads the input as consecutive fields: a selector byte, then text to the end. Missing bytes
// read as 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The rest of the input as a terminated text (bytes after a 0 byte are kept in `rest`).
  std::string Rest() {
    std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return rest;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Text for messages: printable bytes as they stand, others as \xNN, cut at 200 bytes.
std::string Printable(std::string_view text);

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
