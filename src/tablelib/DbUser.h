#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "tablelib/DbDesc.h"

namespace keldb {

class DavTable;
class DbDescMap;

// Names and passwords do not depend on case: every letter of code page 1250 that has a capital stands for it, whatever
// the locale. Rows stored before accented letters were folded hold them as typed, so a comparison folds the stored text
// too.
std::string FoldUserText(std::string_view text);

// The stored form of a user's name or password. The case stays: both are stored folded.
std::string ScrambleUserText(std::string_view text);
// Whether a stored name or password is that of the text.
bool IsStoredUserText(std::string_view stored, std::string_view text);

// Positions `users`, open on DBUSER, on the row of the name. A row stored before accented letters were folded holds
// its name as it was typed, which no key look-up of the folded name finds, so the rows are compared one by one.
bool FindUserRow(DavTable& users, std::string_view name);

// One row of DBUSER: a user or a role. The default is what a look-up answers when it finds nothing.
struct DbUserEntry {
  static constexpr int32_t kNoUser = -1;
  static constexpr uint8_t kRole = 1;
  static constexpr uint8_t kHidden = 2;

  bool IsRole() const { return (type & kRole) != 0; }
  bool IsHidden() const { return (type & kHidden) != 0; }

  int32_t userId = kNoUser;
  std::string name;      // Scrambled.
  std::string password;  // Scrambled.
  uint8_t type = 0;
  bool enabled = false;
};

// Which rows are wanted beside ordinary, visible users.
struct UserKinds {
  bool roles = false;
  bool hidden = false;
};

// A snapshot of DBUSER, taken by Load. It sees its own writes and no others. A stored name is folded before it is
// compared, for the rows stored before accented letters were, but the given one is not: a caller passes it folded.
// Passwords compare folded. Reads and writes raise DbDescError; look-ups never fail, and may run on several threads.
class DbUser {
 public:
  using Entries = std::map<int32_t, DbUserEntry>;
  using Names = std::map<int32_t, std::string>;

  enum class Accounts { kAll, kEnabled };
  // The form in which an entry that is to be written holds its name and password.
  enum class Texts { kPlain, kScrambled };

  DbUser() = default;
  DbUser(const DbDescMap& map, UserKinds kinds) { Open(map, kinds); }

  // Works on a copy of the map's system database. Answers IsLoaded.
  bool Open(const DbDescMap& map, UserKinds kinds);
  // Answers whether there is an entry afterwards.
  bool Load(UserKinds kinds);
  static DbUserEntry ReadRow(const DavTable& users);

  DbUserEntry GetById(int32_t userId) const;
  std::string NameById(int32_t userId) const;
  DbUserEntry FindByName(std::string_view name) const;
  bool NameExists(std::string_view name, int32_t ignoredId = DbUserEntry::kNoUser) const;
  bool IsEnabled(int32_t userId) const { return GetById(userId).enabled; }
  bool IsRole(int32_t userId) const { return GetById(userId).IsRole(); }

  // The password's case does not matter.
  bool CheckPassword(int32_t userId, std::string_view password) const;
  bool CheckNamePassword(std::string_view name, std::string_view password) const;

  // Plain names by id.
  Names ListUsers(Accounts accounts, UserKinds kinds) const;
  Names ListRoles(Accounts accounts, bool includeHidden) const;
  bool CopyTo(Entries& entries) const;

  bool IsLoaded() const { return loaded_; }
  bool IsEmpty() const { return cache_.empty(); }
  void ClearCache() { cache_.clear(); }
  DbDesc& Description() { return description_; }

  // Answers the new row's id, drawn from SYSDB_DBUSER; 0, and nothing is written, when the entry's own id is cached.
  int32_t AddUser(DbUserEntry entry, Texts texts);
  // False when there is no row of the entry's id.
  bool UpdateUser(DbUserEntry entry, Texts texts);

 private:
  Entries cache_;
  DbDesc description_;
  bool loaded_ = false;
};

}  // namespace keldb
