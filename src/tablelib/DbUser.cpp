#include "tablelib/DbUser.h"

#include <optional>
#include <utility>

#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr std::string_view kTable = "DbUser";

bool IsWanted(const DbUserEntry& entry, UserKinds kinds) {
  return (kinds.roles || !entry.IsRole()) && (kinds.hidden || !entry.IsHidden());
}

bool HasPassword(const DbUserEntry& entry, std::string_view password) {
  return entry.userId != DbUserEntry::kNoUser && IsStoredUserText(entry.password, password);
}

void ToStoredForm(DbUserEntry& entry, DbUser::Texts texts) {
  if (texts == DbUser::Texts::kScrambled) return;
  entry.name = ScrambleUserText(entry.name);
  entry.password = ScrambleUserText(entry.password);
}

void FillRow(DavTable& users, const DbUserEntry& entry) {
  users.FieldByName("USERID").SetLong(entry.userId);
  users.FieldByName("NAME").SetText(entry.name);
  users.FieldByName("PSW").SetText(entry.password);
  users.FieldByName("TYPE").SetText(DbDesc::ByteToHexText(entry.type));
  users.FieldByName("ENABLED").SetText(DbDesc::ByteToHexText(entry.enabled ? 1 : 0));
}

}  // namespace

std::string FoldUserText(std::string_view text) {
  const platform::CharTable& chars = platform::CodePageChars();
  std::string folded(text);
  for (char& c : folded) c = chars.upper[static_cast<uint8_t>(c)];
  return folded;
}

std::string ScrambleUserText(std::string_view text) { return KelScrambler().Scrambled(text); }

bool IsStoredUserText(std::string_view stored, std::string_view text) {
  return FoldUserText(KelScrambler().Unscrambled(stored)) == FoldUserText(text);
}

bool FindUserRow(DavTable& users, std::string_view name) {
  std::optional<int32_t> found;
  for (users.FindList(""); !found && users.ListNext();) {
    if (IsStoredUserText(users.FieldByName("NAME").AsString(), name)) found = users.FieldByName("USERID").AsLong();
  }
  if (!found) return false;
  users.FieldByName("USERID").SetLong(*found);
  return users.FindRecByKey("USERID");
}

bool DbUser::Open(const DbDescMap& map, UserKinds kinds) {
  description_ = map.Get(kSysDbName);
  description_.RemoveOptionFromAllTables(TableOption::kClearBufferOnMiss);
  loaded_ = true;
  Load(kinds);
  return loaded_;
}

bool DbUser::Load(UserKinds kinds) {
  DavTable users(&description_, kTable);
  cache_.clear();
  users.FindList("");
  while (users.ListNext()) {
    DbUserEntry entry = ReadRow(users);
    if (IsWanted(entry, kinds)) cache_[entry.userId] = entry;
  }
  return !cache_.empty();
}

DbUserEntry DbUser::ReadRow(const DavTable& users) {
  return {.userId = users.FieldByName("USERID").AsLong(),
          .name = users.FieldByName("NAME").AsString(),
          .password = users.FieldByName("PSW").AsString(),
          .type = static_cast<uint8_t>(users.FieldByName("TYPE").AsChar()),
          .enabled = users.FieldByName("ENABLED").AsChar() == 1};
}

DbUserEntry DbUser::GetById(int32_t userId) const {
  const auto found = cache_.find(userId);
  return found == cache_.end() ? DbUserEntry() : found->second;
}

std::string DbUser::NameById(int32_t userId) const { return KelScrambler().Unscrambled(GetById(userId).name); }

DbUserEntry DbUser::FindByName(std::string_view name) const {
  const KelScrambler scrambler;
  for (const auto& [id, entry] : cache_) {
    if (FoldUserText(scrambler.Unscrambled(entry.name)) == name) return entry;
  }
  return {};
}

bool DbUser::NameExists(std::string_view name, int32_t ignoredId) const {
  const int32_t id = FindByName(name).userId;
  return id != DbUserEntry::kNoUser && id != ignoredId;
}

bool DbUser::CheckPassword(int32_t userId, std::string_view password) const {
  return HasPassword(GetById(userId), password);
}

bool DbUser::CheckNamePassword(std::string_view name, std::string_view password) const {
  return HasPassword(FindByName(name), password);
}

DbUser::Names DbUser::ListUsers(Accounts accounts, UserKinds kinds) const {
  const KelScrambler scrambler;
  Names names;
  for (const auto& [id, entry] : cache_) {
    if (IsWanted(entry, kinds) && (accounts == Accounts::kAll || entry.enabled)) {
      names[id] = scrambler.Unscrambled(entry.name);
    }
  }
  return names;
}

DbUser::Names DbUser::ListRoles(Accounts accounts, bool includeHidden) const {
  Names names = ListUsers(accounts, {.roles = true, .hidden = includeHidden});
  std::erase_if(names, [this](const auto& named) { return !IsRole(named.first); });
  return names;
}

bool DbUser::CopyTo(Entries& entries) const {
  entries = cache_;
  return !entries.empty();
}

int32_t DbUser::AddUser(DbUserEntry entry, Texts texts) {
  if (cache_.contains(entry.userId)) return 0;
  ToStoredForm(entry, texts);
  DavTable users(&description_, kTable);
  users.SetIdSequenceName("SYSDB_DBUSER");
  entry.userId = users.GetNextId();
  FillRow(users, entry);
  users.NewRec();
  cache_[entry.userId] = entry;
  return entry.userId;
}

bool DbUser::UpdateUser(DbUserEntry entry, Texts texts) {
  ToStoredForm(entry, texts);
  DavTable users(&description_, kTable);
  FillRow(users, entry);
  users.SetPrimaryKey();
  if (!users.ModRec(IfMissing::kAnswer)) return false;
  cache_[entry.userId] = entry;
  return true;
}

}  // namespace keldb
