#include "tablelib/FncHelper.h"

#include <iterator>

#include "tablelib/ServerCall.h"
#include "utils/error/KelExcept.h"

namespace keldb {

SrvUserInfo FncHelper::GetUserInfo() const {
  SrvUserInfo info{};
  ThrowIfFailed(ServerFunctions().pfGetUserInfo(handle_, &info), handle_);
  return info;
}

std::string FncHelper::GetServerParam(const std::string& name) const { return ReadServerParam(handle_, name); }

void FncHelper::SetServerParam(const std::string& name, const std::string& value) const {
  WriteServerParam(handle_, name, value);
}

void FncHelper::WriteLog(uint32_t target, uint32_t level, const std::string& source, const std::string& text) const {
  ThrowIfFailed(ServerFunctions().pfWriteDbLog(handle_, target, level, source.c_str(), text.c_str()));
}

std::vector<FncHelper::StatusRecord> FncHelper::GetStatuses() const {
  uint32_t size = 0;
  ServerBlock<StatusRecord> block;
  ThrowIfFailed(ServerFunctions().pfGetStatuses(handle_, reinterpret_cast<SrvWord>(&size),
                                                reinterpret_cast<SrvWord>(block.out())));
  return {block.get(), block.get() + size / sizeof(StatusRecord)};
}

uint32_t FncHelper::GetMaxuser(SrvSlot handle) { return ServerFunctions().pfGetMaxuser(handle); }

std::string_view FncHelper::TriggerModeName(TriggerKind kind) {
  static constexpr std::string_view kNames[] = {
      "BEFORE_INSERT", "REPLACE_INSERT", "AFTER_INSERT", "BEFORE_MOD",    "REPLACE_MOD",    "AFTER_MOD",
      "BEFORE_DEL",    "REPLACE_DEL",    "AFTER_DEL",    "ON_USER_LOGON", "ON_USER_LOGOFF",
  };
  const auto index = static_cast<size_t>(kind);
  return index < std::size(kNames) ? kNames[index] : "UNKNOWN TRIGGER MODE";
}

}  // namespace keldb
