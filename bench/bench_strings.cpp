// The text-buffer functions and the string classes against std::string doing the same work.
#include <drawbase/foundation.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char kPiece[] = "0123456789abcdef";                      // 16 characters
const char kText[] = "a layer name of forty characters length";  // beyond any short-string buffer
const char16_t kWideText[] = u"a layer name of forty characters length";

// Assigning a text into a buffer that already has room: in place for both.
void BM_Assign_Ours(benchmark::State& state) {
  uint32_t capacity = 0;
  void* owned = nullptr;
  char* buffer = DBAPIStrDup("", 64, &capacity, &owned);
  for (auto _ : state) {
    buffer = DBAPIStrCpy(buffer, kText, 0, &capacity, &owned);
    benchmark::DoNotOptimize(buffer);
  }
  DBAPIDisposeEx(owned);
}
void BM_Assign_Base(benchmark::State& state) {
  std::string s;
  s.reserve(64);
  for (auto _ : state) {
    s.assign(kText);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_AssignWide_Ours(benchmark::State& state) {
  uint32_t capacity = 0;
  void* owned = nullptr;
  char16_t* buffer = DBAPIStrDup_w(u"", 64, &capacity, &owned);
  for (auto _ : state) {
    buffer = DBAPIStrCpy_w(buffer, kWideText, 0, &capacity, &owned);
    benchmark::DoNotOptimize(buffer);
  }
  DBAPIDisposeEx(owned);
}
void BM_AssignWide_Base(benchmark::State& state) {
  std::u16string s;
  s.reserve(64);
  for (auto _ : state) {
    s.assign(kWideText);
    benchmark::DoNotOptimize(s.data());
  }
}

// A fresh copy of a text, allocated and released.
void BM_Dup_Ours(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t capacity = 0;
    void* owned = nullptr;
    char* b = DBAPIStrDup(kText, 0, &capacity, &owned);
    benchmark::DoNotOptimize(b);
    DBAPIDisposeEx(owned);
  }
}
void BM_Dup_Base(benchmark::State& state) {
  for (auto _ : state) {
    std::string s(kText);
    benchmark::DoNotOptimize(s.data());
  }
}

// Building a text of N pieces. The caller asks for twice the capacity whenever a piece does
// not fit, the way a host grows a buffer; the functions themselves measure the old text on
// every call, so the cost per piece grows with the text.
void BM_Append_Ours(benchmark::State& state) {
  const std::size_t pieces = std::size_t(state.range(0));
  for (auto _ : state) {
    uint32_t capacity = 0;
    void* owned = nullptr;
    char* buffer = nullptr;
    std::size_t length = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
      uint32_t minimum = length + 16 + 1 > capacity ? 2 * capacity + 32 : 0;
      buffer = DBAPIStrCat(buffer, kPiece, minimum, &capacity, &owned);
      length += 16;
    }
    benchmark::DoNotOptimize(buffer);
    DBAPIDisposeEx(owned);
  }
}
void BM_Append_Base(benchmark::State& state) {
  const std::size_t pieces = std::size_t(state.range(0));
  for (auto _ : state) {
    std::string s;
    for (std::size_t i = 0; i < pieces; ++i) s.append(kPiece);
    benchmark::DoNotOptimize(s.data());
  }
}

// The same with no minimum: every call that does not fit allocates exactly what it needs.
void BM_AppendExact_Ours(benchmark::State& state) {
  const std::size_t pieces = std::size_t(state.range(0));
  for (auto _ : state) {
    uint32_t capacity = 0;
    void* owned = nullptr;
    char* buffer = nullptr;
    for (std::size_t i = 0; i < pieces; ++i) buffer = DBAPIStrCat(buffer, kPiece, 0, &capacity, &owned);
    benchmark::DoNotOptimize(buffer);
    DBAPIDisposeEx(owned);
  }
}
void BM_AppendExact_Base(benchmark::State& state) { BM_Append_Base(state); }

// The string class: assignment (a new block each time) and case-insensitive comparison.
void BM_ClassAssign_Ours(benchmark::State& state) {
  CDbString s;
  for (auto _ : state) {
    s = kText;
    benchmark::DoNotOptimize(s.c_str());
  }
}
void BM_ClassAssign_Base(benchmark::State& state) {
  std::string s;
  for (auto _ : state) {
    s = std::string(kText);  // a new block each time, as the class makes one
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_ClassCompare_Ours(benchmark::State& state) {
  CDbString a("Layer_Construction_Lines"), b("LAYER_CONSTRUCTION_LINES");
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
void BM_ClassCompare_Base(benchmark::State& state) {
  std::string a("Layer_Construction_Lines"), b("LAYER_CONSTRUCTION_LINES");
  for (auto _ : state) {
    // A plain ASCII case-insensitive comparison, the least a case-insensitive name test does.
    bool equal = a.size() == b.size();
    for (std::size_t i = 0; equal && i < a.size(); ++i) {
      char x = a[i], y = b[i];
      if (x >= 'A' && x <= 'Z') x = char(x + 32);
      if (y >= 'A' && y <= 'Z') y = char(y + 32);
      equal = x == y;
    }
    benchmark::DoNotOptimize(equal);
  }
}

}  // namespace

BENCHMARK(BM_Assign_Ours);
BENCHMARK(BM_Assign_Base);
BENCHMARK(BM_AssignWide_Ours);
BENCHMARK(BM_AssignWide_Base);
BENCHMARK(BM_Dup_Ours);
BENCHMARK(BM_Dup_Base);
BENCHMARK(BM_Append_Ours)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_Append_Base)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_AppendExact_Ours)->Arg(16)->Arg(256);
BENCHMARK(BM_AppendExact_Base)->Arg(16)->Arg(256);
BENCHMARK(BM_ClassAssign_Ours);
BENCHMARK(BM_ClassAssign_Base);
BENCHMARK(BM_ClassCompare_Ours);
BENCHMARK(BM_ClassCompare_Base);
