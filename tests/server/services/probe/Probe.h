// The test program's side of the probe, a plug-in that hands every call back to it.
#pragma once

#include <cstdint>

#include "keldb/plugin.h"

// `function` is the entry point's name, or "Loaded" when the module's own code first runs. For ExtDelete the input is
// the block.
KELDB_PLUGIN_FUNCTION uint32_t ProbeCalled(const char* function, SrvSlot slot, void* input, void** output,
                                           uint32_t* size);
