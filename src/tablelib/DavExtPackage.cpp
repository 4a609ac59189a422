#include "tablelib/DavExtPackage.h"

#include <algorithm>
#include <utility>

#include "tablelib/ServerCall.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

bool IsOwnCode(SrvResult code) {
  return (code >= kLockError && code <= kLayoutChanged) || (code >= kTablespaceUnavailable && code <= kEmptyFrom);
}

[[noreturn]] void ThrowFailure(SrvResult code, const std::string& function, ByteView block) {
  const std::string first(ReadTextField(block.data(), block.size()));
  // The function's name comes first, whatever the block adds to it.
  if (IsOwnCode(code)) {
    if (first.empty()) Throw(code, function);
    Throw(code, function, first);
  }
  if (block.empty()) throw KelExceptTrans(code, nullptr, KelSourcePos::Here(), {});

  const ByteView rest = block.subspan(std::min(first.size() + 1, block.size()));
  const std::string second(rest.size() > 1 ? ReadTextField(rest.data(), rest.size()) : "");
  throw KelExceptTrans(code, first.c_str(), KelSourcePos::Here(), {}, second.c_str());
}

}  // namespace

DavExtPackage::~DavExtPackage() {
  if (ServerFunctions().pfCloseExtPackage) Close();
}

bool DavExtPackage::Open(SrvSlot handle, std::string_view name, OnError onError) {
  std::string upperName = ToUpper(name);
  if (open_ && handle == handle_ && upperName == name_) return true;

  Close();
  handle_ = handle;
  name_ = std::move(upperName);
  const SrvResult result = ServerFunctions().pfOpenExtPackage(handle_, name_.c_str());
  open_ = result == kOk;
  if (onError == OnError::kThrow) ThrowIfFailed(result, name_);
  return open_;
}

void DavExtPackage::Close() {
  result_.clear();
  if (!open_) return;
  ServerFunctions().pfCloseExtPackage(handle_, name_.c_str());
  name_.clear();
  handle_ = kNoSuchUser;
  open_ = false;
}

SrvResult DavExtPackage::CallExtFnc(const std::string& function, void* input, uint32_t inputSize, OnError onError) {
  if (input != nullptr && inputSize == 0) Throw(kBadPointer, "DavExtPackage::CallExtFnc", function);

  ServerBlock<> output;
  uint32_t size = inputSize;
  const SrvResult result =
      ServerFunctions().pfCallExtFnc(handle_, name_.c_str(), function.c_str(), input, output.out(), &size);
  const ByteView block = output.View(output.get() == nullptr ? 0 : size);
  if (result != kOk && onError == OnError::kThrow) ThrowFailure(result, function, block);
  result_.assign(block.begin(), block.end());
  return result;
}

}  // namespace keldb
