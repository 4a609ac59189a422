// What the callers of the server function table have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tablelib/FunctionLoader.h"
#include "tablelib/TableTypes.h"
#include "utils/error/KelExcept.h"

namespace keldb {

// Receives a block that the server allocates, and gives it back when it goes.
template <typename Element = void>
class ServerBlock {
 public:
  ServerBlock() = default;
  ServerBlock(const ServerBlock&) = delete;
  ServerBlock& operator=(const ServerBlock&) = delete;
  ~ServerBlock() {
    if (block_ != nullptr && ServerFunctions().pfFreePtr) ServerFunctions().pfFreePtr(block_);
  }

  // The argument to pass to the export.
  Element** out() { return &block_; }

  // Raises 10038 when the function table offers no way to give the block back.
  const Element* get() const {
    ServerFunctions().pfFreePtr.Require();
    return block_;
  }
  ByteView View(size_t size) const { return {static_cast<const uint8_t*>(static_cast<const void*>(get())), size}; }
  Bytes Copy(size_t size) const {
    const ByteView bytes = View(size);
    return {bytes.begin(), bytes.end()};
  }

 private:
  Element* block_ = nullptr;
};

// True for success and false for the one code that is an answer; any other code is raised with the arguments.
template <typename... Args>
bool SucceededUnless(ResultCode answer, CodeAt result, const Args&... args) {
  if (result.code != kOk && result.code != answer) Throw(result, args...);
  return result.code == kOk;
}

// The same for "no such record".
template <typename... Args>
bool WasFound(CodeAt result, const Args&... args) {
  return SucceededUnless(kNotFound, result, args...);
}

template <typename... Args>
bool WasFound(IfMissing ifMissing, CodeAt result, const Args&... args) {
  return SucceededUnless(ifMissing == IfMissing::kAnswer ? kNotFound : kOk, result, args...);
}

// The size of a block as the exports take it. Raises kValueTooLarge for 4 GiB or more.
uint32_t WireSize(ByteView block);

// Calls that descriptions and maps of descriptions both offer.
bool BeginServerTransaction(SrvSlot slot, const std::string& name, IfActive ifActive);
std::string ReadServerParam(SrvSlot slot, const std::string& name);
void WriteServerParam(SrvSlot slot, const std::string& name, const std::string& value);

}  // namespace keldb
