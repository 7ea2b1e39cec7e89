// Shared fixture of the engine tests: subscribers that log what they receive and may act
// (re-enter the engine) while they are called.
#pragma once

#include <drawbase/dbnfapi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace notify_test {

struct Event {
  std::string who;
  DWORD code;
  WORD flags;
  DWORD count;
  LONG priority;  // NotifyEngineGetCurrentPriority() during the call
  bool operator==(const Event&) const = default;
};

inline std::vector<Event>& Log() {
  static std::vector<Event> log;
  return log;
}

struct Sub {
  using Action = std::function<void(DWORD code, DWORD count, DbnfParam* params, WORD flags)>;
  Sub() = default;
  explicit Sub(std::string n, LONG r = 0, Action a = {}) : name(std::move(n)), result(r), action(std::move(a)) {}
  std::string name;
  LONG result = 0;
  Action action;
};

inline LONG Callback(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  Sub* sub = reinterpret_cast<Sub*>(user);
  Log().push_back(Event{sub->name, code, flags, count, NotifyEngineGetCurrentPriority()});
  if (sub->action) sub->action(code, count, params, flags);
  return sub->result;
}

// A second callback function, for sink locks (which are per callback function).
inline LONG OtherCallback(DWORD code, DB_UINT_PTR user, DWORD count, DbnfParam* params, WORD flags) {
  return Callback(code, user, count, params, flags);
}

// Sends `code` with the object as parameter 0 and `extra` further cells.
inline void Send(const void* object, DWORD code, DWORD mode = 0, LONG priority = 0) {
  DbnfParam source(object);
  NotifyEngineNotify(priority, __FILE__, __LINE__, code, mode, 1, &source);
}

// The codes of the logged events, in order, with the subscriber's name: "a:5".
inline std::vector<std::string> Trail() {
  std::vector<std::string> out;
  for (const Event& e : Log()) out.push_back(e.who + ":" + std::to_string(e.code));
  return out;
}

class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override { Log().clear(); }
  void TearDown() override {
    for (auto& s : subscriptions_)
      if (s.cookies) NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 1, s.code);
    subscriptions_.clear();
    Log().clear();
  }

  // Subscribes `sub` to `code` on `object`; unsubscribed at the end of the test.
  void** Advise(const void* object, DWORD code, Sub* sub, LONG priority = -1,
                DbNotifyCallback callback = &Callback) {
    void** cookies =
        priority == -1
            ? NotifyEngineAdviseDbNotify(object, callback, reinterpret_cast<DB_UINT_PTR>(sub), 1, code)
            : NotifyEngineAdviseDbNotifyEx(priority, object, callback,
                                           reinterpret_cast<DB_UINT_PTR>(sub), 1, code);
    EXPECT_NE(cookies, nullptr);
    subscriptions_.push_back({object, code, cookies});
    return cookies;
  }
  // Unsubscribes what Advise returned (and forgets it).
  void Unadvise(void** cookies) {
    for (auto& s : subscriptions_) {
      if (s.cookies == cookies) {
        NotifyEngineUnadviseDbNotify(s.object, s.cookies, nullptr, 1, s.code);
        s.cookies = nullptr;
      }
    }
  }

  struct Subscription {
    const void* object;
    DWORD code;
    void** cookies;
  };
  std::vector<Subscription> subscriptions_;
};

}  // namespace notify_test
