// CREATE, DROP and ALTER DATABASE.

#include "sql/exec/DavSqlExec.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

std::string OrDefault(const std::string& given, const std::string& fallback) {
  return given.empty() ? fallback : given;
}

}  // namespace

// The clause's value, or the empty text when the clause is not there.
std::string DavSqlExec::ParseDatabaseClause(Cursor& cursor, std::string_view keyword) const {
  if (!AcceptKeyword(cursor, keyword)) return "";
  if (cursor->Is(";")) {
    ThrowRowColumnError(kBadStatementEnd, "Missing value after " + std::string(keyword) + " clausure!", cursor);
  }
  return std::string(TakeToken(cursor));
}

void DavSqlExec::CreateDatabase(Cursor& cursor) {
  SetResultText("Can not create database");
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "Missing database name!", cursor);
  const std::string name(TakeToken(cursor));
  const std::string host = OrDefault(ParseDatabaseClause(cursor, "ON"), "localhost");
  const std::string language = ParseDatabaseClause(cursor, "COLLATE");
  const std::string path = OrDefault(ParseDatabaseClause(cursor, "DBPATH"), "%DBHOME%\\" + name);
  const std::string archivePath = OrDefault(ParseDatabaseClause(cursor, "ARCHIVE"), "%ARCHIVEHOME%\\" + name);
  ExpectEnd(cursor);

  SrvInitBlock entry{};
  if (!WriteTextField(entry.database, name)) ThrowRowColumnError(kNameTooLong, name, cursor);
  if (!WriteTextField(entry.serverName, host)) ThrowRowColumnError(kNameTooLong, host, cursor);
  WriteTextField(entry.openMode, "s");

  KeConn::CreateDatabase(host, language.empty() ? name : name + ":" + language, path, archivePath);
  if (!KeConn().WriteRegistry(name, entry)) ThrowRowColumnError(kFileWriteError, name, cursor);
  SetResultText("Database " + name + " created.\n");
}

void DavSqlExec::DropDatabase(Cursor& cursor) {
  SetResultText("Can not drop database");
  if (cursor->Is(";")) ThrowRowColumnError(kBadStatementEnd, "Missing database name!", cursor);
  const std::string name(TakeToken(cursor));
  ExpectEnd(cursor);

  SrvInitBlock entry{};
  if (name.size() >= sizeof entry.database) ThrowRowColumnError(kNameTooLong, name, cursor);
  if (!KeConn().ReadRegistry(name, entry)) ThrowRowColumnError(kNoSuchService, name, cursor);
  const std::string service(ReadTextField(entry.database));
  ThrowIfFailed(ServerFunctions().pfDropDatabase(databases().GetHandle(), service.c_str()));
  KeConn::DeleteRegistryEntry(name);
  SetResultText("Database " + name + " dropped.\n");
}

void DavSqlExec::AlterDatabase(Cursor& cursor) {
  SetResultText("Cannot alter database.");
  DbDesc sysdb = SystemDatabase();
  DavTable files(&sysdb, "fileblobs");
  if (AcceptKeyword(cursor, "ADD")) {
    SetResultText("Database altered " + AddBlobFile(cursor, files) + " blobfile added.");
  } else if (AcceptKeyword(cursor, "DROP")) {
    SetResultText("Database altered " + DropBlobFile(cursor, files) + " blobfile dropped.");
  } else {
    ThrowRowColumnError(kBadKeyword, cursor->text, cursor);
  }
}

// This and DropBlobFile answer the file's alias.
std::string DavSqlExec::AddBlobFile(Cursor& cursor, DavTable& files) const {
  Expect(cursor, "BLOBFILE", "Need 'blobfile' keyword after add");
  const std::string file(TakeToken(cursor));
  Expect(cursor, "AS", "Need 'as' keyword after filename");
  std::string alias(TakeToken(cursor));
  ExpectEnd(cursor);

  files.ClearBuffer();
  files.FieldByName("fb_alias").SetText(alias);
  files.FieldByName("fb_filename").SetText(file);
  files.SetIdSequenceName("sysdb_fileblobs");
  files.FieldByName("fb_id").SetLong(files.GetNextId());
  try {
    files.NewRec();
  } catch (const DbDescError& error) {
    if (error.GetCode() != kDuplicateKey) throw;
    ThrowRowColumnError(kBadStatementEnd, "Following blobfile exist, cannot create: " + alias + "\n", cursor);
  }
  return alias;
}

std::string DavSqlExec::DropBlobFile(Cursor& cursor, DavTable& files) const {
  Expect(cursor, "BLOBFILE", "Need 'blobfile' after add");
  std::string alias(TakeToken(cursor));
  ExpectEnd(cursor);

  files.SetKey("fb_alias");
  files.FieldByName("fb_alias").SetText(alias);
  if (!files.DelRec(IfMissing::kAnswer)) {
    ThrowRowColumnError(kBadStatementEnd, "Following blobfile not found: " + alias + "\n", cursor);
  }
  return alias;
}

}  // namespace keldb
