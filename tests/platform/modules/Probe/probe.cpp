// A module with one entry, for the tests of module loading and the plug-in folders.
extern "C" __attribute__((visibility("default"))) int ProbeAnswer() { return 42; }
