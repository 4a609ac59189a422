#include "server/admin/DbUtils.h"
#include "server/exports/Serve.h"
#include "server/session/Databases.h"

using namespace keldb;

SrvResult SrvCreateDatabase(SrvSlot, const char* name, const char* dbPath, const char* archivePath) {
  if (AnyNull(name, dbPath, archivePath)) return kBadPointer;
  return ServeWithoutUser([&] { return DbUtils().CreateDatabase(name, dbPath, archivePath, std::nullopt); });
}

SrvResult SrvCreateDatabaseEx(SrvSlot, const char* name, const char* dbPath, const char* archivePath,
                              const char* password) {
  if (AnyNull(name, dbPath, archivePath, password)) return kBadPointer;
  return ServeWithoutUser([&] { return DbUtils().CreateDatabase(name, dbPath, archivePath, password); });
}

// Under the global mutex, so that nobody logs on to the database while it goes. A number that is no slot stands for
// the server's own account or root, which the host alone lets make such a call, or for a caller in the server's
// process: it needs no login, so that no damage to the database's SYSDB can keep it from being dropped.
SrvResult SrvDropDatabase(SrvSlot slot, const char* name) {
  if (SrvUserIndexCheck(slot) != kOk) {
    if (name == nullptr) return kBadPointer;
    const ServerLock lock;
    return lock ? ServeWithoutUser([&] { return DropDatabase(name, "the server's account"); }) : kTimeout;
  }
  return ServeExclusively(slot, Call(Op::kDropDatabase).Needs(name).Guarded().AnsweringExceptions(),
                          [&](SrvSession& session) { return session.DropDatabase(name); });
}

SrvResult SrvCreateTablespace(SrvSlot slot, const char* name) {
  return Serve(slot, Call(Op::kCreateTablespace).Needs(name).Guarded().AnsweringExceptions(),
               [&](SrvSession&) { return DbUtils().CreateTablespace(slot, name); });
}

SrvResult SrvArchiveDb(SrvSlot slot) {
  return Serve(slot, Call(Op::kArchiveDb).Guarded(), [](SrvSession& session) { return session.Archive(); });
}

SrvResult SrvRestoreArchive(SrvSlot slot, const char* archiveName) {
  return Serve(slot, Call(Op::kRestoreArchive).Text(archiveName).Needs(archiveName).Guarded().AnsweringExceptions(),
               [&](SrvSession& session) { return session.Restore(archiveName); });
}

SrvResult SrvRestructure(SrvSlot slot, const char* dictionary, const void* image, uint32_t size) {
  const ServerLock lock;
  if (!lock) return kTimeout;
  bool changed = false;
  return WithSession(slot, [&](SrvSession& session) { return session.Restructure(dictionary, image, size, changed); });
}

SrvResult SrvReindex(SrvSlot slot, int32_t db) {
  return ServeExclusively(slot, Call(Op::kReindex).About(db).Guarded().AnsweringExceptions(),
                          [&](SrvSession& session) { return session.Reindex(db); });
}

SrvResult SrvTruncateFile(SrvSlot slot, int32_t db, int32_t recType) {
  const Call call = Call(Op::kTruncateFile, "TruncateFile").About(db).Guarded().AnsweringExceptions();
  return ServeExclusively(slot, call, [&](SrvSession& session) {
    return session.NoteChange(DbUtils().TruncateFile(slot, db, recType), Op::kTruncateFile, db, recType);
  });
}
