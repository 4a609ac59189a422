/* A data-link library whose answers show which entry point was reached, and with what. */

#include "keldb/plugin.h"

/* Each function has its own hundred, so slot 3 gets 103 here and 203 from DestroyLink. */
KELDB_PLUGIN_FUNCTION uint32_t CreateLink(SrvSlot slot) { return 100 + slot; }
KELDB_PLUGIN_FUNCTION uint32_t DestroyLink(SrvSlot slot) { return 200 + slot; }
/* The product shows that both words arrived: slot 3 with 2 and 5 gives 300 + 3 + 10 = 313. */
KELDB_PLUGIN_FUNCTION uint32_t BeginTransactionLink(SrvSlot slot, SrvWord a, SrvWord b) { return 300 + slot + a * b; }
KELDB_PLUGIN_FUNCTION uint32_t EndTransactionLink(SrvSlot slot, SrvWord a, SrvWord b) { return 400 + slot + a * b; }
KELDB_PLUGIN_FUNCTION uint32_t GetTransactionListLink(SrvSlot slot, SrvWord a, SrvWord b) { return 500 + slot + a * b; }
KELDB_PLUGIN_FUNCTION uint32_t AddElemLink(SrvSlot slot, int16_t kind, SrvWord a, SrvWord b, SrvWord c, SrvWord d,
                                           SrvWord e, SrvWord f) {
  return 600 + slot + kind + a + b + c + d + e + f;
}
