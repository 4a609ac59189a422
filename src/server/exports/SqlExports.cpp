#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "server/exports/Serve.h"
#include "sql/DavFileImport.h"
#include "sql/SqlRequest.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "utils/error/KelExcept.h"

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

// The outcome of a parse is no result code: it stays in the object's texts.
ResultCode Operate(SrvUserRecord& user, SqlRequest request, const char* text) {
  // The object comes first, whatever the request: a refused one leaves it made, so that its texts can be asked for.
  DavFileImport& sql = EnsureUserSqlObject(user);
  if (request < SqlRequest::kParse || request > SqlRequest::kStore) return kBadQuery;
  if (request == SqlRequest::kStore && text == nullptr) return kBadPointer;
  if (!MayKeep(user, text)) return kOutOfMemory;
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
