#include "tablelib/ServerCall.h"

#include <limits>

#include "utils/text/TextField.h"

namespace keldb {

uint32_t WireSize(ByteView block) {
  if (block.size() > std::numeric_limits<uint32_t>::max()) Throw(kValueTooLarge, block.size());
  return static_cast<uint32_t>(block.size());
}

bool BeginServerTransaction(SrvSlot slot, const std::string& name, IfActive ifActive) {
  return SucceededUnless(ifActive == IfActive::kAnswer ? kTransactionActive : kOk,
                         ServerFunctions().pfBeginTransaction(slot, name.c_str(), 0, nullptr), name);
}

std::string ReadServerParam(SrvSlot slot, const std::string& name) {
  ServerBlock<char> value;
  ThrowIfFailed(ServerFunctions().pfGetServerParam(slot, name.c_str(), value.out()), name);
  return std::string(TextOrEmpty(value.get()));
}

void WriteServerParam(SrvSlot slot, const std::string& name, const std::string& value) {
  ThrowIfFailed(ServerFunctions().pfSetServerParam(slot, name.c_str(), value.c_str()), name);
}

}  // namespace keldb
