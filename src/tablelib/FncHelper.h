#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "tablelib/TriggerKind.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// The small server services that SQL functions and plug-in code need, on behalf of one user handle. A failure raises
// DbDescError with the server's code.
class FncHelper {
 public:
  using StatusRecord = std::array<uint8_t, 377>;

  FncHelper() = default;
  explicit FncHelper(SrvSlot handle) : handle_(handle) {}

  bool IsBound() const { return handle_ != kNoSuchUser; }

  SrvUserInfo GetUserInfo() const;
  std::string GetServerParam(const std::string& name) const;
  void SetServerParam(const std::string& name, const std::string& value) const;
  void WriteLog(uint32_t target, uint32_t level, const std::string& source, const std::string& text) const;

  // This server offers neither: both raise 10038.
  std::vector<StatusRecord> GetStatuses() const;
  uint32_t GetMaxuser() const { return GetMaxuser(handle_); }
  static uint32_t GetMaxuser(SrvSlot handle);

  static std::string_view TriggerModeName(TriggerKind kind);

 private:
  SrvSlot handle_ = kNoSuchUser;
};

}  // namespace keldb
