// The seed generators: each target's seed corpus is made by the project's own writers (a
// profile written through the profile store, styles saved by their tables, texts made by the
// formatters), never copied from elsewhere. A generator is one function registered under its
// target's name:
//
//   FUZZ_SEEDS(units_linear) { seeds.Add("decimal", "\x02" "12.5"); ... }
//
// `scripts/fuzz-seeds` builds the generator program and writes fuzz/corpus/<target>/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class Seeds {
 public:
  // Adds one seed input; names are unique within a target.
  void Add(const std::string& name, std::string_view bytes);
  void AddFile(const std::string& name, const std::string& path);  // the bytes of a file

  struct Seed {
    std::string name;
    std::string bytes;
  };
  const std::vector<Seed>& all() const { return seeds_; }

 private:
  std::vector<Seed> seeds_;
};

using SeedFn = void (*)(Seeds& seeds);
bool RegisterSeeds(const char* target, SeedFn fn);

}  // namespace fuzz

#define FUZZ_SEEDS(target)                                                              \
  static void FuzzSeeds_##target(::fuzz::Seeds& seeds);                                 \
  [[maybe_unused]] static const bool kFuzzSeedsRegistered_##target =                    \
      ::fuzz::RegisterSeeds(#target, &FuzzSeeds_##target);                              \
  static void FuzzSeeds_##target(::fuzz::Seeds& seeds)
