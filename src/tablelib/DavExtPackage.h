#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "tablelib/TableTypes.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// One plug-in package, open for one user handle. One thread at a time may use it.
class DavExtPackage {
 public:
  enum class OnError { kAnswer, kThrow };

  // Raises DbDescError when the package cannot be opened.
  DavExtPackage(SrvSlot handle, std::string_view name) { Open(handle, name, OnError::kThrow); }
  ~DavExtPackage();
  DavExtPackage(const DavExtPackage&) = delete;
  DavExtPackage& operator=(const DavExtPackage&) = delete;

  // Closes any other package first. Answers whether the package is open.
  bool Open(SrvSlot handle, std::string_view name, OnError onError);
  void Close();

  // Calls a registered function and keeps the block that it hands back. An input without a size raises 10050.
  //
  // With kThrow, a result that is a server or table code raises DbDescError. Any other but 0 raises KelExceptTrans,
  // whose message and additional text are the first two zero-terminated texts of that block.
  SrvResult CallExtFnc(const std::string& function, void* input, uint32_t inputSize, OnError onError);

  ByteView result() const { return result_; }
  // Replaces the result by that many zero bytes.
  void SetResultSize(uint32_t size) { result_.assign(size, 0); }

 private:
  SrvSlot handle_ = kNoSuchUser;
  std::string name_;
  Bytes result_;
  bool open_ = false;
};

}  // namespace keldb
