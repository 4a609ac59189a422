// The exports of libkeldbcli.so that the server answers.

#include "host/client/Forward.h"
#include "keldb/keldb.h"

using keldb::host::Forward;

SrvResult SrvCreateDbHandler(SrvSlot* slot) { return Forward(__func__, slot); }

SrvResult SrvInitUserEx(SrvSlot slot, const SrvInitBlock* block) { return Forward(__func__, slot, block); }

SrvResult SrvLogoffUser(SrvSlot slot) { return Forward(__func__, slot); }

SrvResult SrvFreeDbHandler(SrvSlot slot) { return Forward(__func__, slot); }

SrvResult SrvKillUser(SrvSlot victim, const SrvKillRequest* request) { return Forward(__func__, victim, request); }

uint32_t SrvGetUserCount() { return Forward(__func__); }

uint32_t SrvGetMaxuser() { return Forward(__func__); }

uint32_t SrvGetMaxuserLimit() { return Forward(__func__); }

SrvResult SrvGetUserInfo(SrvSlot slot, SrvUserInfo* info) { return Forward(__func__, slot, info); }

uint32_t SrvGetUserStatus(SrvSlot slot, uint32_t lockManagerUser) { return Forward(__func__, slot, lockManagerUser); }

SrvResult SrvGetCookie(SrvSlot slot, uint32_t* cookie) { return Forward(__func__, slot, cookie); }

SrvResult SrvSetCode(SrvSlot slot, uint32_t keyLength, const char* key) {
  return Forward(__func__, slot, keyLength, key);
}

SrvResult SrvisFalse(SrvSlot slot) { return Forward(__func__, slot); }

SrvResult SrvOpenDb(SrvSlot slot, int32_t db) { return Forward(__func__, slot, db); }

SrvResult SrvOpenDbEx(SrvSlot slot, int32_t db, const char* name) { return Forward(__func__, slot, db, name); }

SrvResult SrvOpenDbExA(SrvSlot slot, int32_t db, const char* name, uint32_t useDbo) {
  return Forward(__func__, slot, db, name, useDbo);
}

SrvResult SrvCloseDb(SrvSlot slot, int32_t db) { return Forward(__func__, slot, db); }

SrvResult SrvGetDbDescription(SrvSlot slot, int32_t db, void** image, uint32_t* size) {
  return Forward(__func__, slot, db, image, size);
}

SrvResult SrvGetCompanyDataFile(SrvSlot slot, void** data, uint32_t* size) {
  return Forward(__func__, slot, data, size);
}

SrvResult SrvGetServiceNames(SrvSlot slot, char** names, uint32_t* size, uint32_t* count) {
  return Forward(__func__, slot, names, size, count);
}

SrvResult SrvGetV3FileInfo(SrvSlot ignored, const char* database, const char* file, uint32_t* firstWord, uint32_t* size,
                           uint32_t* headerWord) {
  return Forward(__func__, ignored, database, file, firstWord, size, headerWord);
}

SrvResult SrvGetAllBinaryDescriptor(SrvSlot ignored, const char* database, void** buffer, uint32_t* size) {
  return Forward(__func__, ignored, database, buffer, size);
}

SrvResult SrvNewRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvModRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvDelRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvNew(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                 SrvWord a7) {
  return Forward(__func__, slot, db, recType, size, record, a6, a7);
}

SrvResult SrvModify(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7) {
  return Forward(__func__, slot, db, recType, size, record, a6, a7);
}

SrvResult SrvDelete(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7) {
  return Forward(__func__, slot, db, recType, size, record, a6, a7);
}

SrvResult SrvIncFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, field, size, record);
}

SrvResult SrvIncSysFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t* oldValue) {
  return Forward(__func__, slot, db, recType, field, oldValue);
}

SrvResult SrvGetNextId(SrvSlot slot, const char* sequence, int32_t* value) {
  return Forward(__func__, slot, sequence, value);
}

SrvResult SrvDefineKey(SrvSlot slot, int32_t db, int32_t recType, int32_t field) {
  return Forward(__func__, slot, db, recType, field);
}

SrvResult SrvFindRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvFindRecNext(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvFindRecPrev(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvFirstRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvLastRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvNextRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvPrevRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvReadCurrentRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Forward(__func__, slot, db, recType, size, record);
}

SrvResult SrvFindByKey(SrvSlot slot, int32_t db, int32_t recType, SrvWord a4, const void* keyValue, uint32_t size,
                       void** record) {
  return Forward(__func__, slot, db, recType, a4, keyValue, size, record);
}

SrvResult SrvStepToRelative(SrvSlot slot, int32_t db, int32_t recType, int32_t steps) {
  return Forward(__func__, slot, db, recType, steps);
}

SrvResult SrvGetRecSize(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size) {
  return Forward(__func__, slot, db, recType, size);
}

SrvResult SrvFindRecEx(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void* record, uint32_t* relatedSize,
                       void** related) {
  return Forward(__func__, slot, db, recType, size, record, relatedSize, related);
}

SrvResult SrvFirstRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                        uint32_t* relatedSize, void** related) {
  return Forward(__func__, slot, db, recType, size, record, relatedSize, related);
}

SrvResult SrvLastRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return Forward(__func__, slot, db, recType, size, record, relatedSize, related);
}

SrvResult SrvNextRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return Forward(__func__, slot, db, recType, size, record, relatedSize, related);
}

SrvResult SrvPrevRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return Forward(__func__, slot, db, recType, size, record, relatedSize, related);
}

SrvResult SrvFindList(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field) {
  return Forward(__func__, slot, size, search, result, db, recType, field);
}

SrvResult SrvFindListOr(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                        int32_t field) {
  return Forward(__func__, slot, size, search, result, db, recType, field);
}

SrvResult SrvFind(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                  int32_t field) {
  return Forward(__func__, slot, size, search, result, db, recType, field);
}

SrvResult SrvFindGreater(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                         int32_t field) {
  return Forward(__func__, slot, size, search, result, db, recType, field);
}

SrvResult SrvFindLess(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field) {
  return Forward(__func__, slot, size, search, result, db, recType, field);
}

SrvResult SrvFindBetween(SrvSlot slot, int32_t db, int32_t recType, const void* low, const void* high, void** result,
                         int32_t field, uint32_t* size) {
  return Forward(__func__, slot, db, recType, low, high, result, field, size);
}

SrvResult SrvGetAllRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result) {
  return Forward(__func__, slot, db, recType, size, result);
}

SrvResult SrvGetCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count) {
  return Forward(__func__, slot, db, recType, count);
}

SrvResult SrvGetConditionedCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count, uint32_t size,
                                 const void* low, const void* high, int32_t mode) {
  return Forward(__func__, slot, db, recType, count, size, low, high, mode);
}

SrvResult SrvNewRelationGroup(SrvSlot slot, int32_t db, int32_t recType) {
  return Forward(__func__, slot, db, recType);
}

uint32_t SrvAddRelationGroup(SrvSlot slot, int32_t db, int32_t recType) { return Forward(__func__, slot, db, recType); }

SrvResult SrvAddParent(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                       int32_t recType, int32_t ownField, SrvWord a8) {
  return Forward(__func__, slot, relatedDb, relatedType, relatedField, db, recType, ownField, a8);
}

SrvResult SrvAddChild(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                      int32_t recType, int32_t ownField, SrvWord a8) {
  return Forward(__func__, slot, relatedDb, relatedType, relatedField, db, recType, ownField, a8);
}

SrvResult SrvSetRelationGroup(SrvSlot slot, int32_t db, int32_t recType, uint32_t group) {
  return Forward(__func__, slot, db, recType, group);
}

SrvResult SrvGetList(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result) {
  return Forward(__func__, slot, db, recType, size, result);
}

SrvResult SrvBeginTransaction(SrvSlot slot, const char* id, uint32_t bytes, const SrvLockRequest* locks) {
  return Forward(__func__, slot, id, bytes, locks);
}

SrvResult SrvAddToTransaction(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks) {
  return Forward(__func__, slot, bytes, locks);
}

SrvResult SrvEndTransaction(SrvSlot slot, uint32_t commit) { return Forward(__func__, slot, commit); }

SrvResult SrvLockRecords(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks) {
  return Forward(__func__, slot, bytes, locks);
}

SrvResult SrvUnlockRecords(SrvSlot slot) { return Forward(__func__, slot); }

SrvResult SrvLockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address) {
  return Forward(__func__, slot, db, recType, address);
}

SrvResult SrvUnlockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address) {
  return Forward(__func__, slot, db, recType, address);
}

SrvResult SrvWhoMadeLock(SrvSlot slot, int32_t db, int32_t recType, int32_t address, char* owner) {
  return Forward(__func__, slot, db, recType, address, owner);
}

SrvResult SrvGetRecLocks(SrvSlot slot, uint32_t* bytes, SrvLockRow** rows) {
  return Forward(__func__, slot, bytes, rows);
}

SrvResult SrvOpenBlob(SrvSlot slot, int32_t db, const char* name) { return Forward(__func__, slot, db, name); }

SrvResult SrvNewBlob(SrvSlot slot, int32_t* blobId, uint32_t size, const void* data) {
  return Forward(__func__, slot, blobId, size, data);
}

SrvResult SrvFindBlob(SrvSlot slot, int32_t blobId, uint32_t* size, void** data) {
  return Forward(__func__, slot, blobId, size, data);
}

SrvResult SrvDelBlob(SrvSlot slot, int32_t blobId) { return Forward(__func__, slot, blobId); }

SrvResult SrvNewBlobEx(SrvSlot slot, int32_t db, int32_t* blobId, uint32_t size, const void* data) {
  return Forward(__func__, slot, db, blobId, size, data);
}

SrvResult SrvFindBlobEx(SrvSlot slot, int32_t db, int32_t blobId, uint32_t* size, void** data) {
  return Forward(__func__, slot, db, blobId, size, data);
}

SrvResult SrvDelBlobEx(SrvSlot slot, int32_t db, int32_t blobId) { return Forward(__func__, slot, db, blobId); }

SrvResult SrvFindData(SrvSlot slot, uint32_t* sizeOut, void** data, uint32_t size, uint32_t offset, uint32_t kind,
                      uint32_t mode) {
  return Forward(__func__, slot, sizeOut, data, size, offset, kind, mode);
}

SrvResult SrvWriteData(SrvSlot slot, uint32_t size, void** data, uint32_t* offset, uint32_t kind, uint32_t mode) {
  return Forward(__func__, slot, size, data, offset, kind, mode);
}

SrvResult SrvCreateBlobStream(SrvSlot slot, int32_t fileId, int32_t* headId) {
  return Forward(__func__, slot, fileId, headId);
}

SrvResult SrvWriteBlobStream(SrvSlot slot, int32_t headId, uint32_t size, const void* data) {
  return Forward(__func__, slot, headId, size, data);
}

SrvResult SrvReadBlobStream(SrvSlot slot, int32_t headId, uint32_t* size, void** data) {
  return Forward(__func__, slot, headId, size, data);
}

SrvResult SrvCloseBlobStream(SrvSlot slot, int32_t headId, uint32_t save) {
  return Forward(__func__, slot, headId, save);
}

SrvResult SrvDestroyBlobStream(SrvSlot slot, int32_t headId) { return Forward(__func__, slot, headId); }

SrvResult SrvCursorCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t keyField, int32_t* id) {
  return Forward(__func__, slot, db, recType, keyField, id);
}

SrvResult SrvCursorDrop(SrvSlot slot, int32_t id) { return Forward(__func__, slot, id); }

SrvResult SrvCursorOperation(SrvSlot slot, int32_t id, uint32_t op, uint32_t size, void** record) {
  return Forward(__func__, slot, id, op, size, record);
}

SrvResult SrvBookmarkCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t* id) {
  return Forward(__func__, slot, db, recType, id);
}

SrvResult SrvBookmarkDrop(SrvSlot slot, int32_t id) { return Forward(__func__, slot, id); }

SrvResult SrvBookmarkOperation(SrvSlot slot, int32_t id, uint32_t op) { return Forward(__func__, slot, id, op); }

SrvResult SrvSqlOperation(SrvSlot slot, const char* text, uint32_t op) { return Forward(__func__, slot, text, op); }

SrvResult SrvSqlGetResultText(SrvSlot slot, char** text) { return Forward(__func__, slot, text); }

SrvResult SrvSqlGetResult(SrvSlot slot, int32_t* db, int32_t* recType, void** rows, uint32_t* rowsSize,
                          char** fieldNames) {
  return Forward(__func__, slot, db, recType, rows, rowsSize, fieldNames);
}

SrvResult SrvCreateDatabase(SrvSlot ignored, const char* name, const char* dbPath, const char* archivePath) {
  return Forward(__func__, ignored, name, dbPath, archivePath);
}

SrvResult SrvCreateDatabaseEx(SrvSlot ignored, const char* name, const char* dbPath, const char* archivePath,
                              const char* password) {
  return Forward(__func__, ignored, name, dbPath, archivePath, password);
}

SrvResult SrvDropDatabase(SrvSlot slot, const char* name) { return Forward(__func__, slot, name); }

SrvResult SrvCreateTablespace(SrvSlot slot, const char* name) { return Forward(__func__, slot, name); }

SrvResult SrvArchiveDb(SrvSlot slot) { return Forward(__func__, slot); }

SrvResult SrvRestoreArchive(SrvSlot slot, const char* archiveName) { return Forward(__func__, slot, archiveName); }

SrvResult SrvRestructure(SrvSlot slot, const char* dictionary, const void* image, uint32_t size) {
  return Forward(__func__, slot, dictionary, image, size);
}

SrvResult SrvReindex(SrvSlot slot, int32_t db) { return Forward(__func__, slot, db); }

SrvResult SrvTruncateFile(SrvSlot slot, int32_t db, int32_t recType) { return Forward(__func__, slot, db, recType); }

SrvResult SrvGetServerParam(SrvSlot slot, const char* key, char** value) { return Forward(__func__, slot, key, value); }

SrvResult SrvSetServerParam(SrvSlot slot, const char* key, const char* value) {
  return Forward(__func__, slot, key, value);
}

SrvResult SrvGetServerTime(SrvSlot ignored, uint32_t* seconds) { return Forward(__func__, ignored, seconds); }

SrvResult SrvGetKelVersion(uint32_t* kind, int32_t size, uint32_t* version) {
  return Forward(__func__, kind, size, version);
}

SrvResult SrvRaimaStatistic(SrvSlot requester, SrvSlot slot, SrvWord a3, void* buffer) {
  return Forward(__func__, requester, slot, a3, buffer);
}

SrvResult SrvWriteDbLog(SrvSlot slot, uint32_t target, uint32_t level, const char* source, const char* text) {
  return Forward(__func__, slot, target, level, source, text);
}

SrvResult SrvOpenExtPackage(SrvSlot slot, const char* package) { return Forward(__func__, slot, package); }

SrvResult SrvCloseExtPackage(SrvSlot slot, const char* package) { return Forward(__func__, slot, package); }

SrvResult SrvCallExtFnc(SrvSlot slot, const char* package, const char* function, void* input, void** output,
                        uint32_t* size) {
  return Forward(__func__, slot, package, function, input, output, size);
}
