/*
 * Forwards the calls of the plug-in to the test program, each under its entry point's name, so
 * that a test decides at run time what the plug-in does.
 */
#include "Probe.h"

const uint32_t KelFileVersion[4] = {1, 2, 3, 4};

// Runs while the module is being loaded, before the server can call an entry point, so there is no
// slot to pass on.
[[gnu::constructor]] static void Loaded() { ProbeCalled("Loaded", 0, nullptr, nullptr, nullptr); }

uint32_t InitDll(SrvSlot slot, uint32_t) { return ProbeCalled("InitDll", slot, nullptr, nullptr, nullptr); }
uint32_t DeInitDll(SrvSlot slot) { return ProbeCalled("DeInitDll", slot, nullptr, nullptr, nullptr); }
uint32_t ExtDelete(void* block) { return ProbeCalled("ExtDelete", 0, block, nullptr, nullptr); }

KELDB_PLUGIN_FUNCTION uint32_t First(SrvSlot slot, void* input, void** output, uint32_t* size) {
  return ProbeCalled("First", slot, input, output, size);
}
KELDB_PLUGIN_FUNCTION uint32_t Second(SrvSlot slot, void* input, void** output, uint32_t* size) {
  return ProbeCalled("Second", slot, input, output, size);
}
KELDB_PLUGIN_FUNCTION uint32_t Third(SrvSlot slot, void* input, void** output, uint32_t* size) {
  return ProbeCalled("Third", slot, input, output, size);
}
