// A module without any hook entry, for the missing-entry rules.
extern "C" __attribute__((visibility("default"))) int NoHooksPresent() { return 1; }
