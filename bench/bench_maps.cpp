// The identifier map against std::unordered_map<uint32_t, void*> (the "Base" of each plain
// pair) and absl::flat_hash_map<uint32_t, void*> (the "Base" of each "...Absl" pair), on
// 1,000,000 sequential and 1,000,000 random 32-bit keys: insert into an empty map, look up
// every key (hit), look up absent keys (miss), erase every key, and walk every entry.
#include <drawbase/maps.h>

#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

// Size of each key list and of each probe pass. The reported rate is per key.
constexpr size_t kCount = 1000000;

struct KeySet {
  std::vector<uint32_t> hit;   // the keys in the map, in insertion order
  std::vector<uint32_t> miss;  // keys never in the map
};

// Hit keys run from 1 to 1,000,000 in order and miss keys from 1,000,001 to 2,000,000, so the
// lists never overlap. They are built once on first call and shared.
const KeySet& Sequential() {
  static const KeySet keys = [] {
    KeySet k;
    for (uint32_t i = 1; i <= kCount; ++i) k.hit.push_back(i);
    for (uint32_t i = 1; i <= kCount; ++i) k.miss.push_back(kCount + i);
    return k;
  }();
  return keys;
}

const KeySet& Random() {
  static const KeySet keys = [] {
    // A fixed seed, so every run measures the same keys.
    std::mt19937 rng(20261212);
    std::vector<uint32_t> all;
    // Adds batches of 1,000,000 odd values, removing duplicates after each batch, until at least
    // 2,100,000 distinct keys exist.
    while (all.size() < 2 * kCount + kCount / 10) {
      for (size_t i = 0; i < kCount; ++i) all.push_back(rng() | 1);  // never 0
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    // Shuffling after the sort removes the sorted order. Because all values are distinct, the hit
    // and miss halves share no key, and values past the first 2,000,000 are dropped.
    std::shuffle(all.begin(), all.end(), rng);
    KeySet k;
    k.hit.assign(all.begin(), all.begin() + kCount);
    k.miss.assign(all.begin() + kCount, all.begin() + 2 * kCount);
    return k;
  }();
  return keys;
}

// A nonzero pointer-sized value derived from the key that is never dereferenced. For example, key
// 5 gives 40, so sums over values depend on every entry.
void* ValueOf(uint32_t key) { return reinterpret_cast<void*>(uintptr_t(key) * 8); }

struct Ours {
  CZrwMap map{127, 0, 0};
  void Insert(uint32_t k, void* v) { map.SetAt(k, v); }
  uintptr_t Find(uint32_t k) {
    void* v;
    map.Lookup(k, v);
    return reinterpret_cast<uintptr_t>(v);
  }
  void Erase(uint32_t k) { map.RemoveKey(k); }
  uintptr_t Walk() {
    uintptr_t sum = 0;
    // The loop is driven by GetCount rather than by testing a position, giving one GetNextAssoc
    // per entry.
    map.GetStartPosition();
    for (uint32_t i = map.GetCount(); i > 0; --i) {
      uint32_t k;
      void* v;
      map.GetNextAssoc(k, v);
      sum += k + reinterpret_cast<uintptr_t>(v);
    }
    return sum;
  }
};

template <class Table>
struct Other {
  Table map;
  void Insert(uint32_t k, void* v) { map[k] = v; }
  uintptr_t Find(uint32_t k) {
    auto it = map.find(k);
    // A miss gives 0, so miss probes add nothing to the sum.
    return it == map.end() ? 0 : reinterpret_cast<uintptr_t>(it->second);
  }
  void Erase(uint32_t k) { map.erase(k); }
  uintptr_t Walk() {
    uintptr_t sum = 0;
    for (auto& [k, v] : map) sum += k + reinterpret_cast<uintptr_t>(v);
    return sum;
  }
};

using Std = Other<std::unordered_map<uint32_t, void*>>;
using Absl = Other<absl::flat_hash_map<uint32_t, void*>>;

// Builds a full map from the hit keys. Callers build it outside timed regions.
template <class Map>
std::unique_ptr<Map> Filled(const KeySet& keys) {
  auto m = std::make_unique<Map>();
  for (uint32_t k : keys.hit) m->Insert(k, ValueOf(k));
  return m;
}

// Throughput per key: iterations times 1,000,000.
void Count(benchmark::State& state) {
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}

template <class Map, const KeySet& (*Keys)()>
void Insert(benchmark::State& state) {
  const KeySet& keys = Keys();
  for (auto _ : state) {
    // A fresh empty map each iteration, so every pass grows the map from nothing. Its destruction
    // is paused out of the timing.
    auto m = std::make_unique<Map>();
    for (uint32_t k : keys.hit) m->Insert(k, ValueOf(k));
    benchmark::DoNotOptimize(m.get());
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  Count(state);
}

template <class Map, const KeySet& (*Keys)(), bool kHit>
void Find(benchmark::State& state) {
  const KeySet& keys = Keys();
  auto m = Filled<Map>(keys);
  // kHit picks the probe list: the inserted keys or the never-inserted ones.
  const std::vector<uint32_t>& probe = kHit ? keys.hit : keys.miss;
  for (auto _ : state) {
    uintptr_t sum = 0;
    for (uint32_t k : probe) sum += m->Find(k);
    benchmark::DoNotOptimize(sum);
  }
  Count(state);
}

template <class Map, const KeySet& (*Keys)()>
void Erase(benchmark::State& state) {
  const KeySet& keys = Keys();
  for (auto _ : state) {
    state.PauseTiming();
    // Refilling is paused, so only erasing all 1,000,000 keys is timed.
    auto m = Filled<Map>(keys);
    state.ResumeTiming();
    for (uint32_t k : keys.hit) m->Erase(k);
    benchmark::DoNotOptimize(m.get());
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  Count(state);
}

template <class Map, const KeySet& (*Keys)()>
void Iterate(benchmark::State& state) {
  // Built once, and each iteration walks the same full map.
  auto m = Filled<Map>(Keys());
  for (auto _ : state) benchmark::DoNotOptimize(m->Walk());
  Count(state);
}

// Each case is measured as a pair against the standard map and as a pair against absl.
#define MAP_CASE(name, fn, ...)                                                           \
  BENCHMARK(fn<Ours, __VA_ARGS__>)->Name("BM_" #name "_Ours")->Unit(benchmark::kMillisecond); \
  BENCHMARK(fn<Std, __VA_ARGS__>)->Name("BM_" #name "_Base")->Unit(benchmark::kMillisecond);  \
  BENCHMARK(fn<Ours, __VA_ARGS__>)->Name("BM_" #name "Absl_Ours")->Unit(benchmark::kMillisecond); \
  BENCHMARK(fn<Absl, __VA_ARGS__>)->Name("BM_" #name "Absl_Base")->Unit(benchmark::kMillisecond)

// Registers BM_InsertSeq_Ours, BM_InsertSeq_Base, BM_InsertSeqAbsl_Ours and BM_InsertSeqAbsl_Base,
// so the Ours map is measured twice per case.
MAP_CASE(InsertSeq, Insert, Sequential);
MAP_CASE(InsertRandom, Insert, Random);
// The trailing true or false becomes kHit.
MAP_CASE(HitSeq, Find, Sequential, true);
MAP_CASE(HitRandom, Find, Random, true);
MAP_CASE(MissSeq, Find, Sequential, false);
MAP_CASE(MissRandom, Find, Random, false);
MAP_CASE(EraseSeq, Erase, Sequential);
MAP_CASE(EraseRandom, Erase, Random);
MAP_CASE(IterateSeq, Iterate, Sequential);
MAP_CASE(IterateRandom, Iterate, Random);

}  // namespace
