#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Process.h"
#include "server/exports/Serve.h"
#include "server/session/KeptMemory.h"
#include "server/session/Log.h"
#include "sql/DavFileImport.h"
#include "sql/SqlRequest.h"
#include "sql/parser/DavSqlParser.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/ByteSizes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"

using namespace keldb;

namespace {

DavFileImport& EnsureUserSqlObject(SrvUserRecord& user) {
  if (user.sql == nullptr) {
    DbDescMap databases;
    databases.SetHandle(user.slot);
    if (!databases.ReadTablespaces()) Throw(kDatabaseClosed);
    auto sql = std::make_unique<DavFileImport>();
    sql->Attach(databases);
    user.sql = std::move(sql);
  }
  return *user.sql;
}

// A text this short is kept whatever other slots keep, so that no account can keep another's ordinary statements
// out: all the slots together keep at most 2 MiB of them.
constexpr size_t kUncountedText = 64 * 1024;

// Each request keeps its text in the object until the next, which another account's slot may do only within its
// share of the memory budget. A refusal leaves the object as it was.
bool MayKeep(SrvUserRecord& user, const char* text) {
  if (text == nullptr || user.ownAccount) return true;
  const size_t length = std::strlen(text);
  return user.keptSqlText.Resize(length > kUncountedText ? length : 0);
}

// Parsing takes many times the text, so another account's slot parses only a text whose parse fits in the share of
// the memory budget that it may keep, half of it; and what the parse may take is held in `parsing` for its length,
// beside the texts that such slots keep, so that their parses at once stay within the budget too. A short text's parse
// is not counted, as its text is not. The log tells each refusal of a text that came with its request; one of the
// kept text, which a request of a few bytes asks for again, only until another text is kept.
bool MayParse(SrvUserRecord& user, SqlRequest request, const char* text, const DavFileImport& sql,
              KeptMemory::Share& parsing) {
  const bool parsesGiven = text != nullptr && (request == SqlRequest::kParse || request == SqlRequest::kParseAgain);
  const bool parsesKept = text == nullptr && request == SqlRequest::kParseAgain;
  if (user.ownAccount || !(parsesGiven || parsesKept)) return true;
  const size_t length = parsesGiven ? std::strlen(text) : sql.GetSqlText().size();
  const size_t budget = KeptMemory::Instance().capacity();
  const bool withinShare = length <= budget / 2 / DavSqlParser::kBytesPerTextByte;
  if (withinShare && (length <= kUncountedText || parsing.Resize(length * DavSqlParser::kBytesPerTextByte))) {
    return true;
  }
  if (parsesKept && std::exchange(user.keptSqlTextRefused, true)) return false;
  const std::string who = user.account ? "Account " + platform::AccountName(*user.account) : "A caller";
  const std::string what = parsesGiven ? FormatStr("an SQL text of %zu bytes", length)
                                       : FormatStr("the SQL text of %zu bytes stored on slot %u", length, user.slot);
  const size_t mebibytes = budget / kMebibyte;
  const std::string why =
      withinShare ? FormatStr(
                        "finds no room to parse in the %zu MiB of KELDB_REQUEST_BUDGET beside what the slots of other "
                        "accounts keep and parse",
                        mebibytes)
                  : FormatStr("would take more than an account's share of the %zu MiB of KELDB_REQUEST_BUDGET to parse",
                              mebibytes);
  ServerLog(LogLevel::kWarning, who + ": " + what + " " + why + ", and was refused");
  return false;
}

// The outcome of a parse is no result code: it stays in the object's texts.
ResultCode Operate(SrvUserRecord& user, SqlRequest request, const char* text) {
  // The object comes first, whatever the request: a refused one leaves it made, so that its texts can be asked for.
  DavFileImport& sql = EnsureUserSqlObject(user);
  if (request < SqlRequest::kParse || request > SqlRequest::kStore) return kBadQuery;
  if (request == SqlRequest::kStore && text == nullptr) return kBadPointer;
  KeptMemory::Share parsing;
  if (!MayParse(user, request, text, sql, parsing) || !MayKeep(user, text)) return kOutOfMemory;
  if (text != nullptr) user.keptSqlTextRefused = false;
  switch (request) {
    case SqlRequest::kParse:
      if (text != nullptr) sql.ParseSql(text);
      return kOk;
    case SqlRequest::kParseAgain:
      if (text != nullptr) sql.SetSqlText(text);
      sql.RunParser();
      return kOk;
    case SqlRequest::kStore:
      sql.SetSqlText(text);
      return kOk;
  }
  return kBadQuery;
}

}  // namespace

SrvResult SrvSqlOperation(SrvSlot slot, const char* text, uint32_t op) {
  return Serve(slot, Call(Op::kSqlOperation).AnsweringExceptions(),
               [&](SrvSession& session) { return Operate(session.user(), SqlRequest{op}, text); });
}

SrvResult SrvSqlGetResultText(SrvSlot slot, char** text) {
  return Serve(slot, Call(Op::kSqlGetResultText).Needs(text).AnsweringExceptions(), [&](SrvSession& session) {
    const DavFileImport* sql = session.user().sql.get();
    return sql != nullptr ? HandOverText(sql->GetResultText(), text) : kNotInitialized;
  });
}

SrvResult SrvSqlGetResult(SrvSlot slot, int32_t* db, int32_t* recType, void** rows, uint32_t* rowsSize,
                          char** fieldNames) {
  const Call call = Call(Op::kSqlGetResult).Needs(db, recType, rows, rowsSize, fieldNames).AnsweringExceptions();
  return Serve(slot, call, [&](SrvSession& session) {
    *fieldNames = nullptr;
    *rows = nullptr;
    if (session.user().sql == nullptr) return kNotInitialized;

    const DavTable table = session.user().sql->GetTable();
    std::string names;
    for (const std::string& name : table.GetFieldNames()) names += name + '\t';
    HandOverText(names, fieldNames);

    const DbDesc* description = table.GetDbDesc();
    if (description == nullptr) return kNotInitialized;
    *recType = description->RecordIdByName(table.GetName());
    *db = description->GetDbNumber();
    const std::optional<Bytes> records = table.CopyRecordList();
    return records ? HandOver(MallocBuffer::Copy(*records), rows, rowsSize) : kNotFound;
  });
}
