// Fails each allocation of the text-buffer functions and the string classes in turn: every
// failure must be reported (null or an unchanged string, result code 1), must leave the
// caller's data as it was, and must leak nothing (the sanitizer build checks the leaks).
#include <drawbase/automation.h>
#include <drawbase/foundation.h>

#include <gtest/gtest.h>

#include "common/fault_sweep.h"

#include <functional>
#include <string>

namespace {

// The run in progress; an attempt sets up its data first, then calls Arm() right before the
// operation under test.
const FaultRun* g_run = nullptr;
void Arm() { g_run->Arm(); }

// The shared sweep, where every failure must also be reported with result code 1.
int Sweep(const std::function<bool()>& attempt) {
  return SweepAllocations(
      [&](const FaultRun& run) {
        g_run = &run;
        bool fired = attempt();
        if (fired) {
          EXPECT_EQ(DBAPIResult(1), 1) << "attempt " << run.n;
        }
        return fired;
      },
      63);
}

template <class C>
std::basic_string<C> Text(const char* s) {
  return std::basic_string<C>(s, s + std::char_traits<char>::length(s));
}

// Text-buffer functions of one character type.
template <class C>
void SweepTextBuffers(C* (*dup)(const C*, uint32_t, uint32_t*, void**),
                      C* (*cpy)(C*, const C*, uint32_t, uint32_t*, void**),
                      C* (*cat)(C*, const C*, uint32_t, uint32_t*, void**)) {
  const std::basic_string<C> source = Text<C>("a longer text");
  EXPECT_EQ(Sweep([&] {
              uint32_t capacity = 7;
              void* owned = nullptr;
              Arm();
              C* b = dup(source.c_str(), 0, &capacity, &owned);
              bool fired = DBAPITestFaultFired();
              if (fired) {
                EXPECT_EQ(b, nullptr);
                EXPECT_EQ(owned, nullptr);
                EXPECT_EQ(capacity, 7u);
              }
              DBAPIDisposeEx(owned);
              return fired;
            }),
            1);
  for (auto op : {cpy, cat}) {
    EXPECT_EQ(Sweep([&] {
                uint32_t capacity = 0;
                void* owned = nullptr;
                C* b = dup(Text<C>("abc").c_str(), 0, &capacity, &owned);
                Arm();
                C* r = op(b, source.c_str(), 0, &capacity, &owned);
                bool fired = DBAPITestFaultFired();
                if (fired) {
                  EXPECT_EQ(r, nullptr);
                  EXPECT_EQ(std::basic_string<C>(b), Text<C>("abc"));
                  EXPECT_EQ(capacity, 4u);
                  EXPECT_EQ(owned, b);
                } else {
                  EXPECT_NE(r, nullptr);
                }
                DBAPIDisposeEx(owned);
                return fired;
              }),
              1);
  }
}

// The string class `S` of character type C; O is the other character type.
template <class S, class C, class O>
void SweepStringClass() {
  const std::basic_string<C> same = Text<C>("Caf\xC3\xA9 text");
  const std::basic_string<O> other = Text<O>("other text");
  const std::basic_string<C> original = Text<C>("original");
  auto is = [](const S& s, const std::basic_string<C>& t) { return std::basic_string<C>(s.c_str()) == t; };

  // Constructions: a failed one gives the empty string.
  const std::function<void(S&)> builds[] = {
      [&](S& out) { Arm(), out.~S(), new (&out) S(same.c_str()); },
      [&](S& out) { Arm(), out.~S(), new (&out) S(other.c_str()); },
      [&](S& out) {
        S from(same.c_str());
        Arm();
        out.~S(), new (&out) S(from);
        EXPECT_TRUE(is(from, same));
      },
  };
  for (const auto& build : builds) {
    EXPECT_GE(Sweep([&] {
                S s;
                build(s);
                bool fired = DBAPITestFaultFired();
                if (fired) {
                  EXPECT_TRUE(s.IsEmpty());
                }
                return fired;
              }),
              1);
  }

  // Changes of an existing string: a failed one leaves its text as it was.
  const std::function<void(S&)> changes[] = {
      [&](S& s) { Arm(), s = same.c_str(); },
      [&](S& s) { Arm(), s = other.c_str(); },
      [&](S& s) {
        S from(same.c_str());
        Arm();
        s = from;
      },
      [&](S& s) {
        Arm();
        bool failed = s.GetBuffer(100) == nullptr;
        EXPECT_EQ(failed, bool(DBAPITestFaultFired()));
      },
      [&](S& s) {
        Arm();
        bool failed = s.GetBufferSetLength(100) == nullptr;
        EXPECT_EQ(failed, bool(DBAPITestFaultFired()));
      },
      [&](S& s) {
        Arm();
        BSTR b = s.AllocSysString();
        EXPECT_EQ(b == nullptr, bool(DBAPITestFaultFired()));
        DbSysFreeString(b);
      },
  };
  for (const auto& change : changes) {
    EXPECT_GE(Sweep([&] {
                S s(original.c_str());
                change(s);
                bool fired = DBAPITestFaultFired();
                if (fired) {
                  EXPECT_TRUE(is(s, original));
                }
                return fired;
              }),
              1);
  }
}

}  // namespace

TEST(FaultSweep, TextBuffersNarrowAndWide) {
  SweepTextBuffers<char>(DBAPIStrDup, DBAPIStrCpy, DBAPIStrCat);
  SweepTextBuffers<char16_t>(DBAPIStrDup_w, DBAPIStrCpy_w, DBAPIStrCat_w);
}

TEST(FaultSweep, StringClasses) {
  SweepStringClass<CDbString, char, char16_t>();
  SweepStringClass<CDbString_w, char16_t, char>();
}
