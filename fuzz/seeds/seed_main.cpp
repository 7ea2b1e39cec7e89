// Writes the seed corpora: `fuzz_seeds CORPUS_FOLDER [TARGET...]` replaces the files of
// CORPUS_FOLDER/<target>/ with the seeds its generator makes (every registered target when
// none is named).
#include "seeds.h"

#include "fuzz_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace fuzz {

namespace {
// A function-local static, so registrations that run from other files' static initialisers find
// the map already built. std::map keeps targets ordered by name.
std::map<std::string, SeedFn>& Registry() {
  static std::map<std::string, SeedFn> registry;
  return registry;
}
}  // namespace

// A linear scan rejects a repeated name through Fail. The bytes are copied, so a view into a
// temporary is fine.
void Seeds::Add(const std::string& name, std::string_view bytes) {
  for (const Seed& s : seeds_)
    if (s.name == name) Fail(__FILE__, __LINE__, "seed name " + name + " given twice");
  seeds_.push_back({name, std::string(bytes)});
}

void Seeds::AddFile(const std::string& name, const std::string& path) { Add(name, ReadScratchFile(path)); }

// Registering the same target twice keeps the later function. The result is true so that it can
// initialise the static bool in FUZZ_SEEDS.
bool RegisterSeeds(const char* target, SeedFn fn) {
  Registry()[target] = fn;
  return true;
}

}  // namespace fuzz

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [TARGET...]\n", argv[0]);
    return 2;
  }
  // Target names come after the folder; an empty set means every target. Unknown names never match
  // and raise no error.
  std::set<std::string> wanted(argv + 2, argv + argc);
  fuzz::ScratchFolder();
  int written = 0;
  for (const auto& [target, make] : fuzz::Registry()) {
    if (!wanted.empty() && !wanted.count(target)) continue;
    fuzz::Seeds seeds;
    make(seeds);
    fs::path dir = fs::path(argv[1]) / target;
    // The target's folder is cleared first, so seeds from earlier runs do not stay behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& s : seeds.all()) {
      // Each seed's name is its file name, written in binary mode.
      std::ofstream(dir / s.name, std::ios::binary).write(s.bytes.data(), std::streamsize(s.bytes.size()));
      ++written;
    }
    std::printf("%s: %zu seeds\n", target.c_str(), seeds.all().size());
  }
  // Exits with 1 when no seed was written, for example when every named target is unknown.
  return written ? 0 : 1;
}
