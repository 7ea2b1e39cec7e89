// Notification delivery: immediate delivery of a 3-parameter notification to 1 and 10
// subscribers, and queueing a large number of notifications in one record and flushing it,
// each against a vector of std::function called with a copied parameter array.
#include <benchmark/benchmark.h>
#include <drawbase/dbnfapi.h>

#include <malloc.h>

#include <functional>
#include <vector>

namespace {

int g_drawing;
// The address serves only as the notification source; g_drawing is not used otherwise.
const void* const kSource = &g_drawing;
constexpr DWORD kCode = NFE_GRF_PROP_CHANGE;

// The subscriber both sides call: reads its parameters the way a real one would.
LONG Subscriber(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  // user carries the address of the benchmark's sum. With id 7 and value 2.5, each call adds code
  // + 3 + flags + 7 + 2, since 2.5 truncates to 2.
  auto* sum = reinterpret_cast<uint64_t*>(user);
  *sum += code + count + flags + params[1].var.ulVal + uint64_t(params[2].var.dblVal);
  // Returning 0 never stops the baseline loops, which break only on 1, so every subscriber runs.
  return 0;
}

// Registers n identical subscriptions on kSource for kCode, all adding into the same sum, and
// removes each by its cookie on destruction.
struct Subscriptions {
  explicit Subscriptions(int n, uint64_t* sum) {
    for (int i = 0; i < n; ++i)
      cookies.push_back(NotifyEngineAdviseDbNotify(kSource, &Subscriber,
                                                   reinterpret_cast<DB_UINT_PTR>(sum), 1, kCode));
  }
  ~Subscriptions() {
    for (void** c : cookies) NotifyEngineUnadviseDbNotify(kSource, c, nullptr, 1, kCode);
  }
  std::vector<void**> cookies;
};

using Function = std::function<LONG(DWORD, DB_UINT_PTR, DWORD, DbnfParam*, WORD)>;

std::vector<Function> BaselineSubscribers(int n) {
  return std::vector<Function>(size_t(n), Function(&Subscriber));
}

void BM_Immediate_Ours(benchmark::State& state) {
  uint64_t sum = 0;
  Subscriptions subs(int(state.range(0)), &sum);
  DbnfParam source(kSource), id(7u), value(2.5);
  for (auto _ : state)
    NotifyEngineNotify(0, __FILE__, __LINE__, kCode, 0, 3, &source, &id, &value);
  benchmark::DoNotOptimize(sum);
  // A zero sum means no subscriber was reached, so the result is flagged as an error.
  if (sum == 0) state.SkipWithError("no delivery");
}

void BM_Immediate_Base(benchmark::State& state) {
  uint64_t sum = 0;
  std::vector<Function> subs = BaselineSubscribers(int(state.range(0)));
  DbnfParam source(kSource), id(7u), value(2.5);
  const DbnfParam* given[3] = {&source, &id, &value};
  for (auto _ : state) {
    // A fresh vector is allocated and filled each iteration, so the baseline pays one allocation
    // and three copies per notification.
    std::vector<DbnfParam> params;
    params.reserve(3);
    for (const DbnfParam* p : given) params.push_back(*p);
    for (auto& f : subs)
      if (f(kCode, reinterpret_cast<DB_UINT_PTR>(&sum), 3, params.data(), 0xE) == 1) break;
  }
  benchmark::DoNotOptimize(sum);
}

// glibc's count of heap bytes currently allocated.
size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_QueueAndFlush_Ours(benchmark::State& state) {
  const int64_t n = state.range(0);
  uint64_t sum = 0;
  Subscriptions subs(1, &sum);
  DbnfParam id(7u), value(2.5);
  double bytes = 0;
  for (auto _ : state) {
    // The heap is sampled before the scope opens and again after queueing while the record is
    // still open, so the difference is the bytes held per queued notification.
    size_t before = HeapInUse();
    NotifyRecordScope scope(kSource);
    for (int64_t i = 0; i < n; ++i)
      NotifyEngineNotify(0, __FILE__, __LINE__, kCode, 0, 3, scope.Object(), &id, &value);
    // Overwritten each iteration, so the counter shows the last iteration's value.
    bytes = double(HeapInUse() - before) / double(n);
    // The scope's close flushes the record.
  }
  // sum grows only when the record is flushed at scope close, so a nonzero sum shows the queued
  // notifications were delivered.
  if (sum == 0) state.SkipWithError("no delivery");
  state.counters["bytes_per_queued"] = bytes;
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_QueueAndFlush_Base(benchmark::State& state) {
  const int64_t n = state.range(0);
  uint64_t sum = 0;
  std::vector<Function> subs = BaselineSubscribers(1);
  DbnfParam source(kSource), id(7u), value(2.5);
  struct Queued {
    DWORD code;
    std::vector<DbnfParam> params;
  };
  double bytes = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    std::vector<Queued> queue;
    // Each queued entry holds its own three-element parameter vector.
    for (int64_t i = 0; i < n; ++i) queue.push_back(Queued{kCode, {source, id, value}});
    // Measured after queueing and before delivery, the same point the library side samples.
    bytes = double(HeapInUse() - before) / double(n);
    for (Queued& q : queue)
      for (auto& f : subs)
        if (f(q.code, reinterpret_cast<DB_UINT_PTR>(&sum), 3, q.params.data(), 0) == 1) break;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["bytes_per_queued"] = bytes;
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_Immediate_Ours)->Arg(1)->Arg(10);
BENCHMARK(BM_Immediate_Base)->Arg(1)->Arg(10);
BENCHMARK(BM_QueueAndFlush_Ours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueAndFlush_Base)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
