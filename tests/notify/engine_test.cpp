// The notification engine seen from a host: subscription order, delivery, notify records with
// their brackets, nesting, deferral, lock and freeze, and subscribers that re-enter it.
#include "notify_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace notify_test;

namespace {
int kApp, kDrawing, kTable;  // addresses used as source objects
// Only the addresses matter. They give three distinct source identities that parameter 0 of a
// notification can name.
const void* const A = &kApp;
const void* const D = &kDrawing;
const void* const T = &kTable;
}  // namespace

// ---- subscription order and delivery ------------------------------------------------------

struct OrderCase {
  const char* name;
  std::vector<LONG> priorities;   // subscription order; subscriber i is named "i"
  std::vector<LONG> results;      // what each returns
  // The expected names in delivery order.
  std::vector<std::string> expected;
};

class DeliveryOrder : public NotifyTest, public ::testing::WithParamInterface<OrderCase> {};

// Example for "smaller_first": priorities {7,3,0,-1,3} deliver 2 (priority 0), then 1 and 4 (both
// 3, in subscription order), then 0 (7), and last 3 (-1, which sorts after every non-negative
// priority).
TEST_P(DeliveryOrder, FollowsPriorityAndStopsOnOne) {
  const OrderCase& c = GetParam();
  std::vector<Sub> subs(c.priorities.size());
  for (size_t i = 0; i < subs.size(); ++i) {
    subs[i].name = std::to_string(i);
    // An empty results list means every subscriber returns 0 and so lets delivery go on.
    subs[i].result = c.results.empty() ? 0 : c.results[i];
    Advise(D, NFE_DWG_MODIFIED, &subs[i], c.priorities[i]);
  }
  Send(D, NFE_DWG_MODIFIED);
  std::vector<std::string> who;
  for (const Event& e : Log()) who.push_back(e.who);
  EXPECT_EQ(who, c.expected);
}

// A return value of exactly 1 stops delivery to the remaining subscribers. Other non-zero values
// such as 2, -1 and 0x10001 do not, as "other_values_go_on" shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeliveryOrder,
    ::testing::Values(
        OrderCase{"equal_priorities_keep_order", {5, 5, -1}, {}, {"0", "1", "2"}},
        OrderCase{"unprioritised_last", {-1, 5, -1, 5}, {}, {"1", "3", "0", "2"}},
        OrderCase{"smaller_first", {7, 3, 0, -1, 3}, {}, {"2", "1", "4", "0", "3"}},
        OrderCase{"one_stops_the_rest", {5, 5, -1}, {0, 1, 0}, {"0", "1"}},
        OrderCase{"other_values_go_on", {-1, -1, -1}, {2, -1, 0x10001}, {"0", "1", "2"}},
        OrderCase{"first_stops", {1, 2}, {1, 0}, {"0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotifyTest, ImmediateDeliveryCarriesFlagsPriorityAndParameters) {
  // The action runs inside the callback and checks the three cells as delivered: the source
  // object, a 4-byte unsigned 42, and a string that keeps its non-ASCII character.
  Sub s{"s", 0, [](DWORD, DWORD count, DbnfParam* p, WORD) {
          ASSERT_EQ(count, 3u);
          EXPECT_EQ(p[0].Object(), D);
          EXPECT_EQ(p[1].var.vt, VT_UI4);
          EXPECT_EQ(p[1].var.ulVal, 42u);
          EXPECT_EQ(p[2].var.vt, VT_BSTR);
          EXPECT_EQ(std::u16string(p[2].var.bstrVal), u"Layer ä");
        }};
  Advise(D, NFE_DWG_RENAMED, &s);
  DbnfParam d(D), id(42u), name("Layer ä");
  // The first argument, 17, is the priority. It reaches the subscriber and is still what the
  // engine reports as current once delivery returns.
  NotifyEngineNotify(17, __FILE__, __LINE__, NFE_DWG_RENAMED, 0, 3, &d, &id, &name);
  ASSERT_EQ(Log().size(), 1u);
  // Outside any record a notification is both first and last of its batch and is flagged as
  // immediate.
  EXPECT_EQ(Log()[0].flags, NFF_FIRST | NFF_LAST | NFF_IMMEDIATE);
  EXPECT_EQ(Log()[0].priority, 17);
  EXPECT_EQ(NotifyEngineGetCurrentPriority(), 17);
}

// Delivery is keyed on parameter 0 as the source object plus the code. A notification whose
// parameter 0 is not an object, or that has no parameters, reaches nobody.
TEST_F(NotifyTest, OnlyTheSourceObjectAndCodeReachSubscribers) {
  Sub s{"s"};
  Advise(D, NFE_DWG_MODIFIED, &s);
  Send(A, NFE_DWG_MODIFIED);  // another object
  Send(D, NFE_DWG_ACTIVATE);  // another code
  DbnfParam notObject(7u);    // parameter 0 is not an object
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 1, &notObject);
  NotifyEngineNotify(0, __FILE__, __LINE__, NFE_DWG_MODIFIED, 0, 0);  // no parameters
  EXPECT_TRUE(Log().empty());
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_EQ(Log().size(), 1u);
}

// Each advise call gives one cookie per code, and the cookies differ. Two subscriptions with the
// same callback and user data are delivered separately.
TEST_F(NotifyTest, OneCallbackSubscribedTwiceIsCalledTwiceAndUnadviseReturnsUserData) {
  Sub s{"s"};
  void** first = NotifyEngineAdviseDbNotify(D, &Callback, reinterpret_cast<DB_UINT_PTR>(&s), 2,
                                            NFE_DWG_MODIFIED, NFE_DWG_ACTIVATE);
  void** second = NotifyEngineAdviseDbNotify(D, &Callback, reinterpret_cast<DB_UINT_PTR>(&s), 1,
                                             NFE_DWG_MODIFIED);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first[0], first[1]);
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_EQ(Log().size(), 2u);

  DB_UINT_PTR user = 0;
  // Unadvise writes the subscription's user data back through the pointer.
  NotifyEngineUnadviseDbNotify(D, first, &user, 2, NFE_DWG_MODIFIED, NFE_DWG_ACTIVATE);
  EXPECT_EQ(user, reinterpret_cast<DB_UINT_PTR>(&s));
  Log().clear();
  Send(D, NFE_DWG_MODIFIED);
  Send(D, NFE_DWG_ACTIVATE);
  // Only the second subscription's MODIFIED is left. ACTIVATE now has no subscriber.
  EXPECT_EQ(Log().size(), 1u);
  NotifyEngineUnadviseDbNotify(D, second, nullptr, 1, NFE_DWG_MODIFIED);
}

TEST_F(NotifyTest, BadSubscriptionInputIsRefusedOrIgnored) {
  Sub s{"s"};
  // A null object, a null callback, or zero codes each make advise return null.
  EXPECT_EQ(NotifyEngineAdviseDbNotify(nullptr, &Callback, 0, 1, 5u), nullptr);
  EXPECT_EQ(NotifyEngineAdviseDbNotify(D, nullptr, 0, 1, 5u), nullptr);
  EXPECT_EQ(NotifyEngineAdviseDbNotify(D, &Callback, 0, 0), nullptr);

  // Unknown cookies are left alone; the array is released in every case (leak-checked).
  void** known = Advise(D, NFE_DWG_MODIFIED, &s);
  // The array is allocated with the library's allocator because unadvise releases it, whatever the
  // cookies turn out to be.
  void** bogus = static_cast<void**>(DBAPINewEx(2 * sizeof(void*)));
  // Slot 0 is a plain address, not a cookie, so it matches nothing.
  bogus[0] = &kTable;
  bogus[1] = known[0];  // a real cookie, but given for a code it does not belong to
  NotifyEngineUnadviseDbNotify(D, bogus, nullptr, 2, NFE_DWG_MODIFIED, NFE_DWG_ACTIVATE);
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_EQ(Log().size(), 1u);

  // An object without subscriptions, and a null object: the array is still released.
  NotifyEngineUnadviseDbNotify(T, static_cast<void**>(DBAPINewEx(sizeof(void*))), nullptr, 1, 5u);
  NotifyEngineUnadviseDbNotify(nullptr, static_cast<void**>(DBAPINewEx(sizeof(void*))), nullptr, 1, 5u);
  // A null array with a count of 1 must be tolerated.
  NotifyEngineUnadviseDbNotify(D, nullptr, nullptr, 1, 5u);
}

// ---- notify records ------------------------------------------------------------------------

// A record holding `n` notifications, flushed by the second of two closes.
class RecordFlush : public NotifyTest, public ::testing::WithParamInterface<int> {};

// Open with 1 creates the record and returns depth 1. Open with 0 only counts up an existing one.
// Each close returns the remaining depth, and only the close that reaches 0 flushes.
TEST_P(RecordFlush, DeliversQueueInsideBracketsOnTheOutermostClose) {
  const int n = GetParam();
  Sub s{"s"};
  for (DWORD code : {DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY), DWORD(NFE_DWG_MODIFIED)})
    Advise(D, code, &s);
  EXPECT_EQ(NotifyEngineOpenNotifyRecord(D, 1), 1);
  EXPECT_EQ(NotifyEngineOpenNotifyRecord(D, 0), 2);  // an existing record counts up
  for (int i = 0; i < n; ++i) Send(D, NFE_DWG_MODIFIED, 0, 10 + i);
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(D, 0), 1);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(D, 0), 0);

  // Expected for n=2: the opening bracket, then the first queued notification flagged FIRST and
  // the second flagged LAST, then the closing bracket. With n=1 the single entry carries both
  // flags. Neither is flagged immediate.
  std::vector<Event> expected;
  expected.push_back({"s", NFE_FIRST_NOTIFY, 0, 1, 0});
  for (int i = 0; i < n; ++i) {
    WORD f = (i == 0 ? NFF_FIRST : 0) | (i == n - 1 ? NFF_LAST : 0);
    expected.push_back({"s", NFE_DWG_MODIFIED, f, 1, 10 + i});
  }
  expected.push_back({"s", NFE_LAST_NOTIFY, 0, 1, 0});
  EXPECT_EQ(Log(), expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordFlush, ::testing::Values(1, 2, 3));

TEST_F(NotifyTest, RecordEdgesAnswerZero) {
  Sub s{"s"};
  for (DWORD code : {DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY)}) Advise(D, code, &s);
  // Open with 0 never creates a record, and lock needs an open record, so each of these answers 0.
  EXPECT_EQ(NotifyEngineOpenNotifyRecord(D, 0), 0);  // no record, no creation
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(D, 0), 0);  // unbalanced close
  EXPECT_EQ(NotifyEngineLockNotifyRecord(D, 1), 0);
  EXPECT_EQ(NotifyEngineOpenNotifyRecord(nullptr, 1), 0);
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(nullptr, 0), 0);
  // An empty record gives no brackets.
  NotifyEngineOpenNotifyRecord(D, 1);
  // A record that queued nothing closes without sending either bracket notification.
  EXPECT_EQ(NotifyEngineCloseNotifyRecord(D, 0), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(NotifyTest, LockDeliversAtOnceFreezeDropsModeOneBypassesQueue) {
  Sub s{"s"};
  Advise(D, NFE_DWG_MODIFIED, &s);
  NotifyEngineOpenNotifyRecord(D, 1);
  // While the record is locked, a notification bypasses the queue and arrives with the same flags
  // as one sent outside any record.
  EXPECT_EQ(NotifyEngineLockNotifyRecord(D, 1), 1);
  Send(D, NFE_DWG_MODIFIED);  // locked: at once
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].flags, NFF_FIRST | NFF_LAST | NFF_IMMEDIATE);
  EXPECT_EQ(NotifyEngineLockNotifyRecord(D, 0), 0);
  EXPECT_EQ(NotifyEngineLockNotifyRecord(D, 0), 0);  // not below 0

  // The third Send argument is the mode. Mode 1 delivers at once even though the record is open
  // and unlocked.
  Send(D, NFE_DWG_MODIFIED, 1);  // mode 1: at once although a record is open
  EXPECT_EQ(Log().size(), 2u);

  // With a record open, a freeze applies to the record. Notifications sent while it is frozen are
  // dropped, not queued, even in mode 1.
  NotifyEngineFreezeDbNotify(D, 1, 0);  // the record's freeze count
  Send(D, NFE_DWG_MODIFIED);
  Send(D, NFE_DWG_MODIFIED, 1);
  NotifyEngineFreezeDbNotify(D, 0, 0);
  NotifyEngineFreezeDbNotify(D, 0, 0);  // not below 0
  Send(D, NFE_DWG_MODIFIED);            // queued
  EXPECT_EQ(Log().size(), 2u);
  NotifyEngineCloseNotifyRecord(D, 0);
  // Of the sends after the lock was released, only the one made after the thaw was queued. The
  // close delivers it, bringing the count from 2 to 3.
  EXPECT_EQ(Log().size(), 3u);  // only the one queued after the thaw
}

TEST_F(NotifyTest, FrozenListsReceiveNothing) {
  Sub s{"s"};
  Advise(D, NFE_DWG_MODIFIED, &s);
  Advise(D, NFE_DWG_ACTIVATE, &s);
  // The trailing count and code freeze just that one list. The other code's list still delivers.
  NotifyEngineFreezeDbNotify(D, 1, 1, DWORD(NFE_DWG_MODIFIED));
  Send(D, NFE_DWG_MODIFIED);
  Send(D, NFE_DWG_ACTIVATE);
  EXPECT_EQ(Trail(), (std::vector<std::string>{"s:19"}));
  NotifyEngineFreezeDbNotify(D, 0, 1, DWORD(NFE_DWG_MODIFIED));
  // This is the object-wide form: with no record open and no codes given, every list on D is
  // frozen until the matching thaw.
  NotifyEngineFreezeDbNotify(D, 1, 0);  // no record: every list of the object
  Send(D, NFE_DWG_MODIFIED);
  Send(D, NFE_DWG_ACTIVATE);
  EXPECT_EQ(Log().size(), 1u);
  NotifyEngineFreezeDbNotify(D, 0, 0);
  Send(D, NFE_DWG_MODIFIED);
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(NotifyTest, ReverseModeFlagsEveryQueuedNotification) {
  Sub s{"s"};
  Advise(D, NFE_DWG_MODIFIED, &s);
  NotifyEngineOpenNotifyRecord(D, 1);
  Send(D, NFE_DWG_MODIFIED);
  Send(D, NFE_DWG_MODIFIED);
  // Closing with 1 marks every queued notification with REVERSE. FIRST and LAST are still set on
  // the first and last delivered.
  NotifyEngineCloseNotifyRecord(D, 1);
  ASSERT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0].flags, NFF_REVERSE | NFF_FIRST);
  EXPECT_EQ(Log()[1].flags, NFF_REVERSE | NFF_LAST);
}

TEST_F(NotifyTest, QueuedCopiesAreTheEnginesOwn) {
  double value = 2.5;
  Sub s{"s", 0, [](DWORD, DWORD count, DbnfParam* p, WORD) {
          ASSERT_EQ(count, 3u);
          // Queueing stored the dereferenced value, so the later write of 9.0 to `value` cannot
          // reach the subscriber. The string copy likewise outlives `text`, which is destroyed
          // before the scope flushes.
          EXPECT_EQ(p[1].var.vt, VT_R8);  // the by-reference value was dereferenced
          EXPECT_EQ(p[1].var.dblVal, 2.5);
          EXPECT_EQ(std::u16string(p[2].var.bstrVal), u"old");
        }};
  Advise(D, NFE_GRF_CHANGE, &s);
  {
    NotifyRecordScope scope(D);
    DbnfParam byRef;
    byRef.var.vt = VT_BYREF | VT_R8;
    byRef.var.pdblVal = &value;
    DbnfParam text("old");
    // scope.Object() supplies parameter 0, naming D as the source.
    NotifyEngineNotify(0, __FILE__, __LINE__, NFE_GRF_CHANGE, 0, 3, scope.Object(), &byRef, &text);
    value = 9.0;  // the caller's cells change; the queued copy does not
  }
  EXPECT_EQ(Log().size(), 1u);
}

// ---- deferral and sink locks ---------------------------------------------------------------

TEST_F(NotifyTest, RecordClosedDuringFlushIsDeliveredAfterItInsideTheSameBrackets) {
  // A record closed for the same object while its flush is running is not flushed at that point.
  // Its notifications run after the rest of the current flush and before the closing bracket.
  Sub inner{"inner"};
  Sub outer{"outer", 0, [](DWORD code, DWORD, DbnfParam*, WORD) {
              if (code != NFE_DWG_MODIFIED) return;
              NotifyRecordScope scope(D);
              Send(D, NFE_DWG_ACTIVATE);
              Send(T, NFE_TBL_PROP_ADD);  // another object: delivered at once (no record)
            }};
  for (DWORD code : {DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY)}) Advise(D, code, &inner);
  Advise(D, NFE_DWG_MODIFIED, &outer);
  Advise(D, NFE_DWG_ACTIVATE, &inner);
  Advise(D, NFE_DWG_DEACTIVATE, &inner);
  Advise(T, NFE_TBL_PROP_ADD, &inner);
  {
    NotifyRecordScope scope(D);
    Send(D, NFE_DWG_MODIFIED);
    Send(D, NFE_DWG_DEACTIVATE);
  }
  // The order pinned here: opening bracket; MODIFIED to outer; T's notification delivered at once
  // during outer's call; the remaining DEACTIVATE; then the deferred ACTIVATE; then the closing
  // bracket.
  EXPECT_EQ(Trail(), (std::vector<std::string>{"inner:80", "outer:18", "inner:1", "inner:20",
                                               "inner:19", "inner:81"}));
  EXPECT_EQ(Log()[4].flags, NFF_FIRST | NFF_LAST);  // the deferred record's own flush
}

// Here the record belongs to T. Its flush waits until D's batch has sent its closing bracket, and
// then runs inside a bracket pair of its own.
TEST_F(NotifyTest, RecordOfAnotherObjectClosedDuringFlushGetsItsOwnBrackets) {
  Sub s{"s"};
  Sub trigger{"t", 0, [](DWORD, DWORD, DbnfParam*, WORD) {
                NotifyRecordScope scope(T);
                Send(T, NFE_TBL_PROP_ADD);
              }};
  for (const void* o : {D, T})
    for (DWORD code : {DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY)}) Advise(o, code, &s);
  Advise(D, NFE_DWG_MODIFIED, &trigger);
  Advise(T, NFE_TBL_PROP_ADD, &s);
  {
    NotifyRecordScope scope(D);
    Send(D, NFE_DWG_MODIFIED);
  }
  EXPECT_EQ(Trail(), (std::vector<std::string>{"s:80", "t:18", "s:81", "s:80", "s:1", "s:81"}));
}

// A subscriber locks its own callback out of the record it opens during its own delivery. When
// that record is flushed, only subscribers with another callback receive it.
TEST_F(NotifyTest, SinkLockKeepsASubscriberFromItsOwnRecord) {
  Sub self{"self"};
  Sub other{"other"};
  self.action = [](DWORD code, DWORD, DbnfParam*, WORD) {
    if (code != NFE_DWG_MODIFIED) return;
    NotifyRecordScope scope(D);
    // The lock call itself answers 0 here.
    EXPECT_EQ(NotifyEngineLockNotifyRecordSink(D, 1, &Callback), 0);
    Send(D, NFE_DWG_ACTIVATE);
  };
  Advise(D, NFE_DWG_MODIFIED, &self);
  Advise(D, NFE_DWG_ACTIVATE, &self);
  Advise(D, NFE_DWG_ACTIVATE, &other, -1, &OtherCallback);
  // Outside a flush the sink lock does nothing.
  NotifyEngineOpenNotifyRecord(D, 1);
  NotifyEngineLockNotifyRecordSink(D, 1, &Callback);
  Send(D, NFE_DWG_MODIFIED);
  NotifyEngineCloseNotifyRecord(D, 0);
  EXPECT_EQ(Trail(), (std::vector<std::string>{"self:18", "other:19"}));
}

// Nesting depth is capped at 3, so MODIFIED is delivered four times: the outer send and three
// nested ones.
TEST_F(NotifyTest, DeferredRecordsClosedDuringADeferredFlushAreDeferredAgain) {
  // Each level opens a record of its own from inside the previous level's delivery.
  Sub s{"s"};
  int depth = 0;
  s.action = [&](DWORD code, DWORD, DbnfParam*, WORD) {
    if (code != NFE_DWG_MODIFIED || depth >= 3) return;
    ++depth;
    {
      NotifyRecordScope scope(D);
      Send(D, NFE_DWG_MODIFIED);
    }
    // The marker lands in the log when the scope returns. Because it comes before the next
    // delivery, the inner record was deferred and not flushed inside the callback.
    Log().push_back({"closed", 0, 0, 0, 0});
  };
  Sub b("b");
  Advise(D, NFE_DWG_MODIFIED, &s);
  for (DWORD code : {DWORD(NFE_FIRST_NOTIFY), DWORD(NFE_LAST_NOTIFY)}) Advise(D, code, &b);
  {
    NotifyRecordScope scope(D);
    Send(D, NFE_DWG_MODIFIED);
  }
  // Every delivery completes before the next record is flushed, all in one bracket pair.
  EXPECT_EQ(Trail(), (std::vector<std::string>{"b:80", "s:18", "closed:0", "s:18", "closed:0",
                                               "s:18", "closed:0", "s:18", "b:81"}));
}

// ---- re-entrant subscribers ----------------------------------------------------------------

struct ReentryCase {
  const char* name;
  // What subscriber "a" (first of three) does on its first call; b and c are plain.
  std::function<void(NotifyTest*, void** a, void** b, Sub* late)> act;
  std::vector<std::string> first;   // who receives the notification during which "a" acts
  std::vector<std::string> second;  // who receives the next one
};

// The using-declarations make the fixture's helpers callable as public members through a Reentry
// pointer, which is how the case lambdas reach them.
class Reentry : public NotifyTest, public ::testing::WithParamInterface<ReentryCase> {
 public:
  using NotifyTest::Advise;
  using NotifyTest::Unadvise;
};

// Each case runs once immediate and once inside a record, and expects the same result both times.
// The `acted` flag makes "a" act only on its first call, so the nested send in notify_inside does
// not recurse.
TEST_P(Reentry, DuringDeliveryChangesOnlyLaterNotifications) {
  for (bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "immediate");
    Log().clear();
    Sub a{"a"}, b{"b"}, c{"c"}, late{"late"};
    void** ca = nullptr;
    void** cb = nullptr;
    bool acted = false;
    a.action = [&](DWORD, DWORD, DbnfParam*, WORD) {
      if (acted) return;
      acted = true;
      GetParam().act(this, ca, cb, &late);
    };
    ca = Advise(D, NFE_DWG_MODIFIED, &a);
    cb = Advise(D, NFE_DWG_MODIFIED, &b);
    Advise(D, NFE_DWG_MODIFIED, &c);
    if (queued) NotifyEngineOpenNotifyRecord(D, 1);
    Send(D, NFE_DWG_MODIFIED);
    if (queued) NotifyEngineCloseNotifyRecord(D, 0);
    std::vector<std::string> got;
    for (const Event& e : Log()) got.push_back(e.who);
    EXPECT_EQ(got, GetParam().first);
    Log().clear();
    Send(D, NFE_DWG_MODIFIED);
    got.clear();
    for (const Event& e : Log()) got.push_back(e.who);
    EXPECT_EQ(got, GetParam().second);
    // This thaws the list in case freeze_list left it frozen. TearDown clears the subscriptions
    // before this iteration's Sub objects go out of scope.
    NotifyEngineFreezeDbNotify(D, 0, 1, DWORD(NFE_DWG_MODIFIED));
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reentry,
    ::testing::Values(
        ReentryCase{"unadvise_self", [](NotifyTest* t, void** a, void**, Sub*) {
                      // "a" is already being called, so it keeps this notification; only the next
                      // one loses it.
                      static_cast<Reentry*>(t)->Unadvise(a);
                    },
                    {"a", "b", "c"}, {"b", "c"}},
        ReentryCase{"unadvise_next", [](NotifyTest* t, void**, void** b, Sub*) {
                      // b is removed before its turn yet still receives the current notification,
                      // so the list being walked is not affected by the removal.
                      static_cast<Reentry*>(t)->Unadvise(b);
                    },
                    {"a", "b", "c"}, {"a", "c"}},
        ReentryCase{"advise_new", [](NotifyTest* t, void**, void**, Sub* late) {
                      // Priority 0 places "late" ahead of a, b and c from the next notification
                      // on, but not during the current one.
                      static_cast<Reentry*>(t)->Advise(D, NFE_DWG_MODIFIED, late, 0);
                    },
                    {"a", "b", "c"}, {"late", "a", "b", "c"}},
        ReentryCase{"notify_inside", [](NotifyTest*, void**, void**, Sub*) { Send(D, NFE_DWG_MODIFIED); },
                    {"a", "a", "b", "c", "b", "c"}, {"a", "b", "c"}},
        ReentryCase{"freeze_list", [](NotifyTest*, void**, void**, Sub*) {
                      NotifyEngineFreezeDbNotify(D, 1, 1, DWORD(NFE_DWG_MODIFIED));
                    },
                    {"a", "b", "c"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// During the mode-1 delivery, a's close flushes the queued ACTIVATE to b before b gets the
// MODIFIED that is still being delivered.
TEST_F(NotifyTest, SubscriberClosingTheRecordOfAnImmediateDeliveryIsSafe) {
  // Mode 1 delivers at once while a record is open; a subscriber ends that record.
  Sub a{"a", 0, [](DWORD code, DWORD, DbnfParam*, WORD) {
          if (code == NFE_DWG_MODIFIED) NotifyEngineCloseNotifyRecord(D, 0);
        }};
  Sub b{"b"};
  Advise(D, NFE_DWG_MODIFIED, &a);
  Advise(D, NFE_DWG_MODIFIED, &b);
  Advise(D, NFE_DWG_ACTIVATE, &b);
  NotifyEngineOpenNotifyRecord(D, 1);
  Send(D, NFE_DWG_ACTIVATE);
  Send(D, NFE_DWG_MODIFIED, 1);
  EXPECT_EQ(Trail(), (std::vector<std::string>{"a:18", "b:19", "b:18"}));
}

// While a callback runs on one thread, another thread's call into the engine blocks until that
// callback returns. `doneDuringCallback` starts out true, so the test only passes if the callback
// actually observed the other thread still waiting.
TEST_F(NotifyTest, AnotherThreadWaitsWhileACallbackRuns) {
  std::atomic<bool> inside{false}, otherDone{false};
  bool doneDuringCallback = true;
  Sub s{"s", 0, [&](DWORD, DWORD, DbnfParam*, WORD) {
          inside = true;
          // The 100 ms sleep gives the second thread time to finish if it were not blocked.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          doneDuringCallback = otherDone.load();
        }};
  Advise(D, NFE_DWG_MODIFIED, &s);
  std::thread sender([&] { Send(D, NFE_DWG_MODIFIED); });
  while (!inside) std::this_thread::yield();
  std::thread other([&] {
    NotifyEngineGetCurrentPriority();
    otherDone = true;
  });
  sender.join();
  other.join();
  EXPECT_FALSE(doneDuringCallback);
  EXPECT_TRUE(otherDone);
}

// ---- codes -------------------------------------------------------------------------------

TEST(NotifyCodes, TraceNamesArePaddedUpToCode66AndFor86) {
  struct {
    DWORD code;
    const char* name;
  } cases[] = {{0, "NFE_UNKNOWN                     "},
               {29, "NFE_DWG_GRF_ADD                 "},
               {66, "NFE_APP_DWG_ENDRENDER           "},
               {67, "NFE_PS_ADDED"},
               {81, "NFE_LAST_NOTIFY"},
               {86, "NFE_FACET_MAT_CHANGE            "},
               {128, "NFE_GRF_CHANGE_FORRS"},
               {7, "NFE_UNKNOWN                     "},
               {117, "NFE_UNKNOWN                     "},
               {129, "NFE_UNKNOWN                     "},
               {0xFFFFFFFF, "NFE_UNKNOWN                     "}};
  for (const auto& c : cases) EXPECT_STREQ(NotifyEngineGetCodeName(c.code), c.name) << c.code;
}

TEST(NotifyCodes, GlobalSwitchAnswersItsArgument) {
  // The switch returns whatever value it is given.
  EXPECT_EQ(DBAPISetGlobalNotify(0), 0);
  EXPECT_EQ(DBAPISetGlobalNotify(1), 1);
}
