// The object notification manager of applications and drawings.
#include <drawbase/dbnfapi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// One entry per sink call: OnNotify fills a single code and count, OnNotifyMany the whole batch
// plus its string values; the defaulted == lets a test compare whole entries.
struct Received {
  std::string who;
  std::vector<DWORD> codes;
  std::vector<WORD> counts;
  std::vector<std::u16string> texts;  // string values, in order
  bool operator==(const Received&) const = default;
};

class LoggingSink : public CNotifySink {
 public:
  LoggingSink(std::string name, std::vector<Received>* log) : name_(std::move(name)), log_(log) {}
  // The count is narrowed to WORD to fit Received, and data is kept so a test can check that the
  // pointer arrives unchanged. The action runs after logging, so a sink can re-enter the manager
  // mid-delivery.
  LONG OnNotify(CNotifyManager*, DWORD code, DWORD count, void* data) override {
    log_->push_back({name_, {code}, {WORD(count)}, {}});
    last_data = data;
    if (action) action();
    return 0;
  }
  // values is one flat array: each code owns counts[i] consecutive values, so their sum is how
  // many are read. A code with counts 2 and 1 reads three values; non-strings are logged as "#".
  LONG OnNotifyMany(CNotifyManager*, DWORD n, const DWORD* codes, const WORD* counts,
                    const VARIANT* values) override {
    Received r{name_, std::vector<DWORD>(codes, codes + n), std::vector<WORD>(counts, counts + n), {}};
    size_t total = 0;
    for (DWORD i = 0; i < n; ++i) total += counts[i];
    for (size_t i = 0; i < total; ++i)
      r.texts.push_back(values[i].vt == VT_BSTR ? std::u16string(values[i].bstrVal) : u"#");
    log_->push_back(r);
    if (action) action();
    return 0;
  }
  void* last_data = nullptr;
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<Received>* log_;
};

// Allocates a BSTR that the caller must release with DbVariantClear; Values does this.
VARIANT Text(const char16_t* s) {
  VARIANT v;
  DbVariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = DbSysAllocString(s);
  return v;
}

// Owns the test's VARIANTs and clears them on destruction, so whatever a record keeps must be its
// own copy.
struct Values {
  std::vector<VARIANT> v;
  explicit Values(std::initializer_list<const char16_t*> texts) {
    for (auto t : texts) v.push_back(Text(t));
  }
  ~Values() {
    for (auto& x : v) DbVariantClear(&x);
  }
};

}  // namespace

// IDs start at 1, and a freed ID is reused smallest first: after freeing 1 and 3, the next three
// Advise calls give 1, 3 and then the new 4. Unknown or already freed IDs answer 0, and records
// are numbered apart from sinks.
TEST(NotifyManager, IdsStartAtOneAndReuseTheEarliestReleased) {
  CZRNotifyManager m;
  std::vector<Received> log;
  LoggingSink s("s", &log);
  EXPECT_EQ(m.Advise(&s), 1u);
  EXPECT_EQ(m.Advise(&s), 2u);
  EXPECT_EQ(m.Advise(&s), 3u);
  EXPECT_EQ(m.Unadvise(1), 1);
  EXPECT_EQ(m.Unadvise(1), 0);
  EXPECT_EQ(m.Unadvise(3), 1);
  EXPECT_EQ(m.Advise(&s), 1u);
  EXPECT_EQ(m.Advise(&s), 3u);
  EXPECT_EQ(m.Advise(&s), 4u);
  EXPECT_EQ(m.OpenRecord(), 1u);  // records have their own IDs
  EXPECT_EQ(m.CloseRecord(1), 1);
  EXPECT_EQ(m.CloseRecord(1), 0);
  EXPECT_EQ(m.SetFilter(99, 0, nullptr), 0);
  EXPECT_EQ(m.AddToRecord(99, 1, 0, nullptr), 0);
}

// An empty filter takes every code; otherwise a batch is delivered once if any of its codes is in
// the filter.
struct FilterCase {
  const char* name;
  std::vector<DWORD> filter;
  std::vector<DWORD> sent;  // NotifyMany codes
  bool delivered;
};

class ManagerFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ManagerFilter, MatchesAnyCodeOfTheBatch) {
  const FilterCase& c = GetParam();
  CZRNotifyManager m;
  std::vector<Received> log;
  LoggingSink s("s", &log);
  DWORD id = m.Advise(&s);
  EXPECT_EQ(m.SetFilter(id, DWORD(c.filter.size()), c.filter.data()), 1);
  // All counts are zero, so no values are read and null is passed for them.
  std::vector<WORD> counts(c.sent.size(), 0);
  m.NotifyMany(DWORD(c.sent.size()), c.sent.data(), counts.data(), nullptr);
  EXPECT_EQ(log.size(), c.delivered ? 1u : 0u);
  log.clear();
  // Single-code cases also go through Notify, which must filter the same way and pass the data
  // pointer through.
  if (c.sent.size() == 1) {
    int data = 0;
    m.Notify(c.sent[0], 7, &data);
    ASSERT_EQ(log.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      EXPECT_EQ(s.last_data, &data);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ManagerFilter,
                         ::testing::Values(FilterCase{"empty_takes_all", {}, {3, 4}, true},
                                           FilterCase{"one_of_the_codes", {5}, {3, 5}, true},
                                           FilterCase{"none_of_the_codes", {5}, {3, 4}, false},
                                           FilterCase{"single_match", {9, 5}, {5}, true},
                                           FilterCase{"single_miss", {9, 5}, {6}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Additions are held until CloseRecord, which delivers one batch with the codes in the order
// added, their counts, and all values concatenated in that order, AddManyToRecord's included.
TEST(NotifyManager, CloseRecordDeliversOneBatchWithConsecutiveValues) {
  CZRNotifyManager m;
  std::vector<Received> log;
  LoggingSink s("s", &log);
  m.Advise(&s);
  DWORD r = m.OpenRecord();
  Values v7{u"a", u"b"}, v9{u"c"};
  EXPECT_EQ(m.AddToRecord(r, 7, 2, v7.v.data()), 1);
  EXPECT_EQ(m.AddToRecord(r, 9, 1, v9.v.data()), 1);
  Values many{u"d", u"e", u"f"};
  DWORD codes[] = {11, 12};
  DWORD counts[] = {1, 2};
  EXPECT_EQ(m.AddManyToRecord(r, 2, codes, counts, many.v.data()), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(m.CloseRecord(r), 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], (Received{"s", {7, 9, 11, 12}, {2, 1, 1, 2}, {u"a", u"b", u"c", u"d", u"e", u"f"}}));
  // An empty record is closed without delivery.
  EXPECT_EQ(m.CloseRecord(m.OpenRecord()), 1);
  EXPECT_EQ(log.size(), 1u);
}

// A count of 65536 or more does not fit the WORD counts and is refused for filters and additions
// alike; 65535 is accepted.
TEST(NotifyManager, CountsAbove16BitsAreRefused) {
  CZRNotifyManager m;
  std::vector<Received> log;
  LoggingSink s("s", &log);
  DWORD id = m.Advise(&s);
  std::vector<DWORD> filter(65536, 5);
  EXPECT_EQ(m.SetFilter(id, 65536, filter.data()), 0);
  EXPECT_EQ(m.SetFilter(id, 65535, filter.data()), 1);
  DWORD r = m.OpenRecord();
  Values one{u"x"};
  EXPECT_EQ(m.AddToRecord(r, 5, 65536, one.v.data()), 0);
  DWORD codes[] = {5, 5};
  DWORD counts[] = {1, 0x10001};
  // One count of 0x10001 refuses the whole call, so its first code, with count 1, is not kept
  // either, as the single "x" delivered below shows.
  EXPECT_EQ(m.AddManyToRecord(r, 2, codes, counts, one.v.data()), 0);
  EXPECT_EQ(m.AddToRecord(r, 5, 1, one.v.data()), 1);
  EXPECT_EQ(m.CloseRecord(r), 1);
  ASSERT_EQ(log.size(), 1u);  // only what was accepted, nothing mis-sliced
  EXPECT_EQ(log[0].texts, std::vector<std::u16string>{u"x"});
}

// The record keeps its own string copies and one interface reference, raising the sink from 1 to 2
// references; deleting the manager with the record still open brings it back to 1.
TEST(NotifyManager, DestroyingTheManagerReleasesOpenRecordsWithTheirValues) {
  // Leak-checked under the sanitizers: the strings copied into the record must be released.
  auto* m = new CZRNotifyManager;
  DWORD r = m->OpenRecord();
  Values v{u"kept until the manager goes", u"another"};
  m->AddToRecord(r, 1, 2, v.v.data());
  auto* sink = new DbRefCounted<IDbUnknown>;
  VARIANT unk;
  DbVariantInit(&unk);
  unk.vt = VT_UNKNOWN;
  unk.punkVal = sink;
  m->AddToRecord(r, 2, 1, &unk);
  EXPECT_EQ(sink->References(), 2u);
  delete m;
  EXPECT_EQ(sink->References(), 1u);
  sink->Release();
}

// a removes b before b's turn, so b is not called; the sink c adds during delivery is not called
// in the same delivery.
TEST(NotifyManager, SinksMayUnadviseDuringDelivery) {
  CZRNotifyManager m;
  std::vector<Received> log;
  LoggingSink a("a", &log), b("b", &log), c("c", &log);
  m.Advise(&a);
  DWORD idB = m.Advise(&b);
  m.Advise(&c);
  a.action = [&] { m.Unadvise(idB); };  // removes a later sink
  c.action = [&] { m.Advise(&a); };     // adds one during delivery
  m.Notify(1, 0, nullptr);
  std::vector<std::string> who;
  for (auto& r : log) who.push_back(r.who);
  EXPECT_EQ(who, (std::vector<std::string>{"a", "c"}));
}

// One manager per owner pointer: a null owner gets none, creating twice returns the same manager,
// and disposing twice is harmless.
TEST(NotifyManager, ManagersByOwner) {
  int app = 0, drawing = 0;
  EXPECT_EQ(NotifyManagerGet(&app), nullptr);
  EXPECT_EQ(NotifyManagerCreate(nullptr), nullptr);
  CNotifyManager* ma = NotifyManagerCreate(&app);
  ASSERT_NE(ma, nullptr);
  EXPECT_EQ(NotifyManagerCreate(&app), ma);
  CNotifyManager* md = NotifyManagerCreate(&drawing);
  EXPECT_NE(md, ma);
  EXPECT_EQ(NotifyManagerGet(&drawing), md);
  md->OpenRecord();  // left open: released with the manager
  NotifyManagerDispose(&drawing);
  NotifyManagerDispose(&drawing);
  EXPECT_EQ(NotifyManagerGet(&drawing), nullptr);
  NotifyManagerDispose(&app);
}
