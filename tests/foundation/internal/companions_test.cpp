// Companion modules and their forwarders: what reaches a module and comes back (pointer-sized
// values whole), what a missing module or entry answers, and that freeing a module leaves no
// cached entry or mark behind, whatever slot or forwarder held it.
#include <drawbase/undo.h>

#include <gtest/gtest.h>

#include "foundation/companions.h"
#include "foundation/undo_link.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace drawbase::foundation;

// Plays the companions of the slots it is given from the test modules' folder.
class CompanionFiles {
 public:
  CompanionFiles(std::initializer_list<std::pair<int, const char*>> files) {
    const char* old = std::getenv("DRAWBASE_PLUGIN_PATH");
    had_path_ = old != nullptr;
    if (had_path_) old_path_ = old;
    setenv("DRAWBASE_PLUGIN_PATH", DRAWBASE_TEST_MODULE_DIR, 1);
    for (auto [slot, file] : files) saved_.emplace_back(slot, SetCompanionFile(slot, file));
  }
  ~CompanionFiles() {
    for (auto& [slot, file] : saved_) SetCompanionFile(slot, file);
    if (had_path_)
      setenv("DRAWBASE_PLUGIN_PATH", old_path_.c_str(), 1);
    else
      unsetenv("DRAWBASE_PLUGIN_PATH");
  }

 private:
  std::vector<std::pair<int, std::string>> saved_;
  std::string old_path_;
  bool had_path_ = false;
};

int Counter(int slot, const char* name) {
  auto* p = static_cast<int*>(CompanionEntry(slot, name));
  return p ? *p : -1;
}

HDRAWING FakeDrawing() { return reinterpret_cast<HDRAWING>(uintptr_t(0x0000123456789AB0ull)); }

// Every forwarder's answer without its module.
void ExpectAllAbsent() {
  HDRAWING d = FakeDrawing();
  HGRAPHIC g = reinterpret_cast<HGRAPHIC>(uintptr_t(0x40));
  char buffer[8] = "x";
  DWORD depth = 9;
  int exercise = 9;
  EXPECT_EQ(UndoRedoIsPossible(d, 0, &depth), 0);
  EXPECT_EQ(UndoEngineNew(d), 0);
  EXPECT_EQ(UndoEngineDispose(d), 0);
  EXPECT_EQ(UndoEngineStartRecord(d, "t"), 0);
  EXPECT_EQ(UndoEngineEndRecord(d, 0), 0);
  EXPECT_EQ(UndoEngineLockRecord(d, 1), 0);
  EXPECT_EQ(UndoEngineIsRecordLocked(d), 0);
  EXPECT_EQ(UndoEngineGetCurrentRecord(d), 0u);
  EXPECT_EQ(UndoEngineGetRecordTitle(1, buffer, 8), 0);
  EXPECT_EQ(UndoEngineSetRecordTitle(1, "t", 0), 0);
  EXPECT_EQ(UndoEngineUndo(d), 0);
  EXPECT_EQ(UndoEngineRedo(d), 0);
  EXPECT_EQ(UndoEngineUndoPrompt(d, buffer, 8), 0);
  EXPECT_EQ(UndoEngineRedoPrompt(d, buffer, 8), 0);
  EXPECT_EQ(UndoEngineDropLast(d), 0);
  EXPECT_EQ(UndoEngineClear(d, 4), 0);
  EXPECT_EQ(UndoEngineSetPS(d, 1, 2, 0), 0);
  EXPECT_EQ(UndoEngineActivate(d, 1), 0);
  EXPECT_EQ(UndoEngineIsExercise(d, &exercise), 0);
  EXPECT_EQ(UndoEngineAddGraphic(d, g), 0);
  EXPECT_EQ(UndoEngineAddLink(d, g, g, 1), 0);
  EXPECT_EQ(UndoEngineAddTie(d, g, g, 1), 0);
  EXPECT_EQ(UndoEngineIsFreshGraphic(g), 0);
  EXPECT_EQ(UndoEngineUnFreshGraphic(g), 0);
  EXPECT_EQ(UndoAddGraphicCS(d, g), 0);
  EXPECT_EQ(UndoAddGraphicFixCS(d, g), 0);
  EXPECT_EQ(UndoAddGraphicRefPoint(d, g), 0);
  EXPECT_EQ(UndoAddGraphicProp(d, g, 5, 3), 0);
  EXPECT_EQ(dbUndoRecordAddTie(d, g, g, 1), 0);
  EXPECT_EQ(UndoRecordStructDispose(&depth), 0);
  // Nothing was written through the output pointers.
  EXPECT_EQ(depth, 9u);
  EXPECT_EQ(exercise, 9);
  EXPECT_STREQ(buffer, "x");
}

TEST(Companions, WithoutModulesEveryForwarderAnswersAbsent) {
  CompanionFiles files({{kCompanionTies, "missing-ties.so"}, {kCompanionUndo, "missing-undo.so"}});
  ExpectAllAbsent();
  CompanionsAttach();  // the modules are missing: skipped
  EXPECT_FALSE(CompanionLoaded(kCompanionUndo));
  ExpectAllAbsent();
  CompanionsDetach();
}

TEST(Companions, ForwardersPassPointerSizedValuesWholeAndAMissingEntryAnswersZero) {
  CompanionFiles files({{kCompanionTies, "fakeundo.so"}, {kCompanionUndo, "fakeundo.so"}});
  CompanionsAttach();
  ASSERT_TRUE(CompanionLoaded(kCompanionUndo));
  EXPECT_EQ(UndoEngineGetCurrentRecord(FakeDrawing()),
            reinterpret_cast<uintptr_t>(FakeDrawing()) ^ uintptr_t(0xF0F0F0F000000000ull));
  char title[16] = {};
  EXPECT_EQ(UndoEngineGetRecordTitle(uintptr_t(0xABCDEF0123456789ull), title, sizeof title), 5);
  EXPECT_STREQ(title, "whole");
  int exercise = 0;
  EXPECT_EQ(UndoEngineIsExercise(FakeDrawing(), &exercise), 5);
  EXPECT_EQ(exercise, 5);
  EXPECT_EQ(UndoEngineUndo(FakeDrawing()), 1);
  EXPECT_EQ(UndoEngineRedo(FakeDrawing()), 0) << "the module has no such entry";
  EXPECT_EQ(UndoEngineRedo(FakeDrawing()), 0) << "a missing entry is looked up again, and still missing";
  int block = 0;
  EXPECT_EQ(UndoRecordStructDispose(&block), 3);
  EXPECT_EQ(dbUndoRecordAddTie(FakeDrawing(), nullptr, nullptr, 7), 107) << "slot 0, \"UndoRecordAddTies\"";
  CompanionsDetach();
}

TEST(Companions, LoadedWithTheFirstUserAndFreedWithTheLastLeavingNoCachedEntry) {
  CompanionFiles files({{kCompanionTies, "fakeundo.so"}, {kCompanionUndo, "fakeundo.so"}});
  CompanionsAttach();
  const int inits = Counter(kCompanionUndo, "g_fake_init");
  EXPECT_GE(inits, 1);
  CompanionsAttach();  // a second application
  EXPECT_EQ(Counter(kCompanionUndo, "g_fake_init"), inits);
  int block = 0;
  EXPECT_EQ(UndoEngineUndo(FakeDrawing()), 1);
  EXPECT_EQ(UndoRecordStructDispose(&block), 3);
  EXPECT_EQ(dbUndoRecordAddTie(FakeDrawing(), nullptr, nullptr, 1), 101);

  static CompanionMark mark(kCompanionUndo);  // marks live as long as the process
  EXPECT_TRUE(mark.TrySet());
  EXPECT_FALSE(mark.TrySet()) << "set once";

  CompanionsDetach();  // the first application goes: the second keeps the modules
  EXPECT_TRUE(CompanionLoaded(kCompanionUndo));
  EXPECT_EQ(Counter(kCompanionUndo, "g_fake_term"), 0);
  EXPECT_TRUE(mark.IsSet());
  CompanionsDetach();
  EXPECT_FALSE(CompanionLoaded(kCompanionUndo));
  EXPECT_FALSE(mark.IsSet()) << "a mark does not outlive its module";
  ExpectAllAbsent();

  // Other modules in the same slots: a forwarder that kept an entry of the freed module
  // (exported or not, undo or ties slot) would call into it.
  SetCompanionFile(kCompanionUndo, "fakeundo2.so");
  SetCompanionFile(kCompanionTies, "fakeundo2.so");
  CompanionsAttach();
  EXPECT_EQ(UndoEngineUndo(FakeDrawing()), 2);
  EXPECT_EQ(UndoRecordStructDispose(&block), 3);
  EXPECT_EQ(dbUndoRecordAddTie(FakeDrawing(), nullptr, nullptr, 2), 102);
  CompanionsDetach();
}

TEST(Companions, OnlyFilesInThePluginFoldersLoad) {
  // A name that climbs out of its folder, or an absolute one, is refused; the slot stays empty.
  for (const char* file : {"../foundation/fakeundo.so", DRAWBASE_TEST_MODULE_DIR "/fakeundo.so"}) {
    CompanionFiles files({{kCompanionUndo, file}});
    CompanionsAttach();
    EXPECT_FALSE(CompanionLoaded(kCompanionUndo)) << file;
    CompanionsDetach();
  }
  // A relative folder in the plug-in path is ignored, also when the module is there.
  CompanionFiles files({{kCompanionUndo, "fakeundo.so"}});
  setenv("DRAWBASE_PLUGIN_PATH", "test-modules/foundation", 1);
  CompanionsAttach();
  EXPECT_FALSE(CompanionLoaded(kCompanionUndo));
  CompanionsDetach();
}

}  // namespace

#include <drawbase/companion.h>

#include "foundation/scene_commands.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::thread::id g_ran_on;
LONG Command(DB_UINT_PTR data) {
  g_ran_on = std::this_thread::get_id();
  return LONG(data) * 2;
}

template <typename T>
T& SumVar(const char* name) {
  return *static_cast<T*>(CompanionEntry(kCompanionThreadSum, name));
}

TEST(Companions, TheThreadSummatorGetsItsCallbacksOnceAndCommandsRunOnTheOwningThread) {
  CompanionFiles files({{kCompanionThreadSum, "fakesum.so"}});
  EXPECT_EQ(dbThreadSumAddNormalCommand(1, 2), 0) << "no summator yet";
  CompanionsAttach();
  ASSERT_TRUE(CompanionLoaded(kCompanionThreadSum));
  EXPECT_EQ(dbThreadSumAddNormalCommand(1, 2), 1);
  EXPECT_EQ(dbThreadSumAddNormalCommand(1, 2), 2);
  EXPECT_EQ(SumVar<int>("g_set_calls"), 1) << "the callbacks are given once";
  DbSceneCommandRunner wait = SumVar<DbSceneCommandRunner>("g_wait");
  DbSceneCommandRunner post = SumVar<DbSceneCommandRunner>("g_post");
  ASSERT_NE(wait, nullptr);

  // A render thread waits for its command; it runs when the owning thread idles.
  std::atomic<LONG> result{-1};
  std::thread render([&] { result = wait(&Command, 21); });
  while (result.load() == -1) {
    RunPendingSceneCommands();
    std::this_thread::yield();
  }
  render.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(g_ran_on, std::this_thread::get_id());
  // A posted command waits for the idle time; on the owning thread it runs at once.
  std::thread poster([&] { EXPECT_EQ(post(&Command, 5), 1); });
  poster.join();
  g_ran_on = {};
  EXPECT_EQ(RunPendingSceneCommands(), 1);
  EXPECT_EQ(g_ran_on, std::this_thread::get_id());
  EXPECT_EQ(wait(&Command, 4), 8);

  SumVar<void (*)()>("g_interrupted")();
  EXPECT_TRUE(TakeRenderInterrupted());
  EXPECT_FALSE(TakeRenderInterrupted());

  // The last user goes while a render thread waits: it gets 0, and nothing runs after.
  std::atomic<LONG> late{-1};
  std::thread waiting([&] { late = wait(&Command, 9); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // it queues its command meanwhile
  CompanionsDetach();
  waiting.join();
  EXPECT_EQ(late.load(), 0) << "refused, never run";
  EXPECT_EQ(post(&Command, 1), 0) << "no application: refused";

  // A summator loaded again is given the callbacks again.
  CompanionsAttach();
  EXPECT_EQ(dbThreadSumAddNormalCommand(1, 2), 1);
  EXPECT_EQ(SumVar<int>("g_set_calls"), 1) << "a fresh module instance, given them once";
  CompanionsDetach();
}

}  // namespace
