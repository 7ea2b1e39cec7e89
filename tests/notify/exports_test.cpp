// Every function and class of the notification interface is reachable by name in the shared
// library, and the host lists the code vocabulary.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>

TEST(NotifyExports, EveryNameIsADynamicSymbol) {
  void* lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) lib = dlopen(DRAWBASE_LIB_DIR "/libdrawbase.so", RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  // Class members are listed by their Itanium C++ ABI names: C1 marks a complete-object
  // constructor, D1 a complete-object destructor, and _ZTV a virtual table.
  const char* names[] = {
      "NotifyEngineAdviseDbNotifyEx", "NotifyEngineAdviseDbNotify", "NotifyEngineUnadviseDbNotify",
      "NotifyEngineFreezeDbNotify", "NotifyEngineGetCurrentPriority", "NotifyEngineOpenNotifyRecord",
      "NotifyEngineCloseNotifyRecord", "NotifyEngineLockNotifyRecord",
      "NotifyEngineLockNotifyRecordSink", "NotifyEngineNotify", "DBAPISetGlobalNotify",
      "NotifyEngineGetCodeName", "NotifyManagerCreate", "NotifyManagerGet", "NotifyManagerDispose",
      // classes: constructors, destructors and virtual tables
      "_ZN9DbnfParamC1Ev", "_ZN9DbnfParamC1EP13GraphicStruct", "_ZN9DbnfParamD1Ev",
      "_ZN17NotifyRecordScopeC1EPKvi", "_ZN17NotifyRecordScopeD1Ev", "_ZTV14CNotifyManager",
      "_ZTV16CZRNotifyManager", "_ZN16CZRNotifyManagerC1Ev", "_ZN16CZRNotifyManager11CloseRecordEj"};
  // EXPECT with the name streamed into the message reports every missing symbol in one run.
  for (const char* name : names) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

TEST(NotifyExports, HostListsTheCodes) {
  // popen runs the host with three codes. The unique_ptr hands the stream to pclose on every exit
  // path, including a failed assertion.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(DRAWBASE_CLI " notify-codes 29 81 7", "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe.get())) out += buf;
  // An unnamed code is listed with a note that it is traced under the unknown name, rather than
  // being left out.
  EXPECT_EQ(out,
            "   29  NFE_DWG_GRF_ADD\n"
            "   81  NFE_LAST_NOTIFY\n"
            "    7  (no trace name; traced as NFE_UNKNOWN)\n");
  // A non-numeric code must make the host exit with a non-zero status. Its error output is
  // discarded.
  EXPECT_NE(system(DRAWBASE_CLI " notify-codes seven 2>/dev/null"), 0);
}
