#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "utils/text/Strings.h"

namespace keldb {

// The privileges that the server asks for, by their names in SYSPRIVILEGDICT.
namespace privilege {
inline constexpr std::string_view kAll = "ALL";
inline constexpr std::string_view kSelect = "SELECT";
inline constexpr std::string_view kInsert = "INSERT";
inline constexpr std::string_view kUpdate = "UPDATE";
inline constexpr std::string_view kDelete = "DELETE";
inline constexpr std::string_view kUsage = "USAGE";
inline constexpr std::string_view kAlterDatabase = "ALTER_DATABASE";
inline constexpr std::string_view kAlterUser = "ALTER_USER";
inline constexpr std::string_view kControlDatabase = "CONTROL_DATABSE";
}  // namespace privilege

// A table, a whole tablespace, or with neither every object.
struct GrantScope {
  static constexpr int32_t kAnyTable = -1;

  std::string_view tablespace;
  int32_t recType = kAnyTable;
};

// One privilege held on one object. An object that is neither a tablespace nor a table, such as a sequence, has only
// its name.
struct PrivilegeGrant {
  GrantScope scope() const { return {tablespace, recType}; }
  bool IsOnNameOnly() const { return tablespace.empty() && !objectName.empty(); }

  std::string privilege;   // In upper case; empty for an id that the dictionary lacks.
  std::string objectName;  // As stored; empty for every object.
  std::string tablespace;
  int32_t recType = GrantScope::kAnyTable;
  bool grantOption = false;
};

// All that one user or role holds, directly or through roles. The tests allocate nothing.
class PrivilegeSet {
 public:
  enum class Option : bool { kAny, kGrantable };

  // Of two grants of one privilege on one object, the first stays.
  void Add(PrivilegeGrant grant);

  // Whether the privilege is held on the scope or on something that contains it.
  bool HasPrivilege(std::string_view privilege, GrantScope scope = {}, Option option = Option::kAny) const;

  // Whether it is held on every object or on the one of that name.
  bool HasPrivilegeOnName(std::string_view privilege, std::string_view name, Option option = Option::kAny) const;

  // Whether it is held on anything at all.
  bool HasAnyGrant(std::string_view privilege, Option option = Option::kAny) const;

  // Whether the holder may hand the grant out: he holds that privilege or ALL, with grant option, on its object.
  bool CanGrant(const PrivilegeGrant& grant) const;

  // A role may be handed out only by one who could hand out everything in it.
  bool CanGrantRole(const PrivilegeSet& role) const;

  bool IsEmpty() const { return grants_.empty(); }

 private:
  template <typename Predicate>
  bool Holds(std::string_view privilege, Option option, Predicate covers) const;

  // Hashed, since every request for a record asks for one or two of them.
  std::unordered_map<std::string, std::vector<PrivilegeGrant>, HashExact, std::equal_to<>> grants_;
};

}  // namespace keldb
