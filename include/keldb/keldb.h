/* The C interface of the keldb server. */
#ifndef KELDB_KELDB_H
#define KELDB_KELDB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

typedef uint32_t SrvResult; /* 0, 10000+n, 2000-2045, or a lower layer's code */
typedef uint32_t SrvSlot;   /* 0..31; 10014 = no user */
typedef uintptr_t SrvWord;  /* an argument that is never read */

#pragma pack(push, 1)
typedef struct { /* 251 bytes */
  uint32_t size, version;
  char userName[32], computerName[32], serverName[32], database[32], keyDigits[32], openMode[32];
  uint8_t useBlob, useLock, enableEvents;
  uint32_t processId, timeout;
  char password[32];
  uint32_t dbPages, owlPages;
} SrvInitBlock;
typedef struct {
  int32_t db, recType;
  char mode;
} SrvLockRequest; /* 9 bytes; 'r' or 'w' */
typedef struct {
  int32_t db, recType, address;
  char owner[16];
} SrvLockRow; /* 28 bytes */
typedef struct {
  char userName[32], computerName[32], alias[32];
  uint8_t active, internalUser;
} SrvUserInfo; /* 98 bytes */
typedef struct {
  char userName[32], computerName[32], unread[32];
  uint32_t requesterSlot;
} SrvKillRequest; /* 100 bytes */
typedef struct {
  uint32_t slot;
  int32_t db, recType;
  uint32_t length, unused;
  int32_t result;
  uint8_t kind;
  void* record;
} TriggerData; /* 25 bytes, then the image's address */
#pragma pack(pop)

/* Life cycle */
SrvResult SrvInitUserTable(uint32_t users);
SrvResult SrvInitSessions(void);
SrvResult SrvTerminateDepends(void);
SrvResult SrvTerminate(void);
SrvResult SrvInitDataLinks(void);
SrvResult SrvCloseDataLinks(void);

/* Connection and users */
SrvResult SrvCreateDbHandler(SrvSlot* slot); /* *slot = 10008 when full */
SrvResult SrvInitUserEx(SrvSlot slot, const SrvInitBlock* block);
SrvResult SrvLogoffUser(SrvSlot slot);
SrvResult SrvFreeDbHandler(SrvSlot slot);
SrvResult SrvKillUser(SrvSlot victim, const SrvKillRequest* request);
uint32_t SrvGetUserCount(void); /* a count, or 10054 */
uint32_t SrvGetMaxuser(void);
uint32_t SrvGetMaxuserLimit(void);
SrvResult SrvGetUserInfo(SrvSlot slot, SrvUserInfo* info);
uint32_t SrvGetUserStatus(SrvSlot slot, uint32_t lockManagerUser); /* status word or code */
SrvResult SrvGetCookie(SrvSlot slot, uint32_t* cookie);
SrvResult SrvSetCode(SrvSlot slot, uint32_t keyLength, const char* key); /* low 16 bits, signed */
SrvResult SrvisFalse(SrvSlot slot);

/* Databases and descriptions */
SrvResult SrvOpenDb(SrvSlot slot, int32_t db); /* 0..15 */
SrvResult SrvOpenDbEx(SrvSlot slot, int32_t db, const char* name);
SrvResult SrvOpenDbExA(SrvSlot slot, int32_t db, const char* name, uint32_t useDbo);
SrvResult SrvCloseDb(SrvSlot slot, int32_t db);
SrvResult SrvGetDbDescription(SrvSlot slot, int32_t db, void** image, uint32_t* size);     /* [new] */
SrvResult SrvGetCompanyDataFile(SrvSlot slot, void** data, uint32_t* size);                /* [new] */
SrvResult SrvGetServiceNames(SrvSlot slot, char** names, uint32_t* size, uint32_t* count); /* [new] */
SrvResult SrvGetV3FileInfo(SrvSlot ignored, const char* database, const char* file, uint32_t* firstWord, uint32_t* size,
                           uint32_t* headerWord);
SrvResult SrvGetAllBinaryDescriptor(SrvSlot ignored, const char* database, void** buffer, uint32_t* size); /* [new] */

/* Record changes: *record is the caller's image, which NewRec and IncFld write into */
SrvResult SrvNewRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvModRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvDelRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvNew(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                 SrvWord a7);
SrvResult SrvModify(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7);
SrvResult SrvDelete(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7);
SrvResult SrvIncFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t size, void** record);
SrvResult SrvIncSysFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t* oldValue);
SrvResult SrvGetNextId(SrvSlot slot, const char* sequence, int32_t* value);

/* Key finds: *record is the caller's search image, overwritten by the hit */
SrvResult SrvDefineKey(SrvSlot slot, int32_t db, int32_t recType, int32_t field); /* -1 = none */
SrvResult SrvFindRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvFindRecNext(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvFindRecPrev(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* Moves and reads: *record is output only, [new] */
SrvResult SrvFirstRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvLastRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvNextRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvPrevRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvReadCurrentRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvFindByKey(SrvSlot slot, int32_t db, int32_t recType, SrvWord a4, const void* keyValue, uint32_t size,
                       void** record); /* size is the record's */
SrvResult SrvStepToRelative(SrvSlot slot, int32_t db, int32_t recType, int32_t steps);
SrvResult SrvGetRecSize(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size);

/* Ex forms: *related is [new], not written when no group is selected.
   FindRecEx takes the size by value and the image directly; the other four take both by address, *record [new]. */
SrvResult SrvFindRecEx(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void* record, uint32_t* relatedSize,
                       void** related);
SrvResult SrvFirstRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                        uint32_t* relatedSize, void** related);
SrvResult SrvLastRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related);
SrvResult SrvNextRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related);
SrvResult SrvPrevRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related);

/* Lists and counts: *size is search bytes in, result bytes out; *result is [new] */
SrvResult SrvFindList(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field);
SrvResult SrvFindListOr(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                        int32_t field);
SrvResult SrvFind(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                  int32_t field);
SrvResult SrvFindGreater(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                         int32_t field);
SrvResult SrvFindLess(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field);
SrvResult SrvFindBetween(SrvSlot slot, int32_t db, int32_t recType, const void* low, const void* high, void** result,
                         int32_t field, uint32_t* size);
SrvResult SrvGetAllRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result); /* *size out only */
SrvResult SrvGetCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count);
SrvResult SrvGetConditionedCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count, uint32_t size,
                                 const void* low, const void* high, int32_t mode); /* mode 0..2 */
SrvResult SrvFreePtr(void* block);

/* Relation groups: in AddParent/AddChild the RELATED side comes first */
SrvResult SrvNewRelationGroup(SrvSlot slot, int32_t db, int32_t recType);
uint32_t SrvAddRelationGroup(SrvSlot slot, int32_t db, int32_t recType); /* the group count, or a code */
SrvResult SrvAddParent(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                       int32_t recType, int32_t ownField, SrvWord a8);
SrvResult SrvAddChild(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                      int32_t recType, int32_t ownField, SrvWord a8);
SrvResult SrvSetRelationGroup(SrvSlot slot, int32_t db, int32_t recType, uint32_t group);       /* low 16 bits */
SrvResult SrvGetList(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result); /* [new] */

/* Transactions and locks: bytes / 9 entries; locks may be null */
SrvResult SrvBeginTransaction(SrvSlot slot, const char* id, uint32_t bytes, const SrvLockRequest* locks);
SrvResult SrvAddToTransaction(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks);
SrvResult SrvEndTransaction(SrvSlot slot, uint32_t commit); /* non-zero commits */
SrvResult SrvLockRecords(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks);
SrvResult SrvUnlockRecords(SrvSlot slot);
SrvResult SrvLockRecord(SrvSlot slot, int32_t db, int32_t recType,
                        int32_t address); /* a record number, not a pointer */
SrvResult SrvUnlockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address);
SrvResult SrvWhoMadeLock(SrvSlot slot, int32_t db, int32_t recType, int32_t address,
                         char* owner);                                      /* at least 16 bytes */
SrvResult SrvGetRecLocks(SrvSlot slot, uint32_t* bytes, SrvLockRow** rows); /* [new] */

/* In-database blobs: id -1 = none */
SrvResult SrvOpenBlob(SrvSlot slot, int32_t db, const char* name);
SrvResult SrvNewBlob(SrvSlot slot, int32_t* blobId, uint32_t size, const void* data);
SrvResult SrvFindBlob(SrvSlot slot, int32_t blobId, uint32_t* size, void** data); /* [new] */
SrvResult SrvDelBlob(SrvSlot slot, int32_t blobId);
SrvResult SrvNewBlobEx(SrvSlot slot, int32_t db, int32_t* blobId, uint32_t size, const void* data);
SrvResult SrvFindBlobEx(SrvSlot slot, int32_t db, int32_t blobId, uint32_t* size, void** data); /* [new] */
SrvResult SrvDelBlobEx(SrvSlot slot, int32_t db, int32_t blobId);

/* Data files and blob streams: mode's low byte 0 or 1 = reserved file `kind`, else registered file id `kind` */
SrvResult SrvFindData(SrvSlot slot, uint32_t* sizeOut, void** data, uint32_t size, uint32_t offset, uint32_t kind,
                      uint32_t mode); /* [new] */
SrvResult SrvWriteData(SrvSlot slot, uint32_t size, void** data, uint32_t* offset, uint32_t kind,
                       uint32_t mode);                                        /* scrambles *data in place */
SrvResult SrvCreateBlobStream(SrvSlot slot, int32_t fileId, int32_t* headId); /* in/out; -1 = new */
SrvResult SrvWriteBlobStream(SrvSlot slot, int32_t headId, uint32_t size, const void* data);
SrvResult SrvReadBlobStream(SrvSlot slot, int32_t headId, uint32_t* size, void** data); /* [new] */
SrvResult SrvCloseBlobStream(SrvSlot slot, int32_t headId, uint32_t save);
SrvResult SrvDestroyBlobStream(SrvSlot slot, int32_t headId);

/* Cursors and bookmarks */
SrvResult SrvCursorCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t keyField, int32_t* id);
SrvResult SrvCursorDrop(SrvSlot slot, int32_t id);
SrvResult SrvCursorOperation(SrvSlot slot, int32_t id, uint32_t op, uint32_t size, void** record); /* op 0..4; [new] */
SrvResult SrvBookmarkCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t* id);
SrvResult SrvBookmarkDrop(SrvSlot slot, int32_t id);
SrvResult SrvBookmarkOperation(SrvSlot slot, int32_t id, uint32_t op); /* 0 go to, 1 save */

/* SQL */
SrvResult SrvSqlOperation(SrvSlot slot, const char* text, uint32_t op); /* 71, 72, 73; text may be null */
SrvResult SrvSqlGetResultText(SrvSlot slot, char** text);               /* [new] */
SrvResult SrvSqlGetResult(SrvSlot slot, int32_t* db, int32_t* recType, void** rows, uint32_t* rowsSize,
                          char** fieldNames); /* both [new]; fieldNames can be set on 10060 and 10002 too */

/* Administration */
SrvResult SrvCreateDatabase(SrvSlot ignored, const char* name, const char* dbPath,
                            const char* archivePath); /* name[:language] */
SrvResult SrvDropDatabase(SrvSlot slot, const char* name);
SrvResult SrvCreateTablespace(SrvSlot slot, const char* name);
SrvResult SrvArchiveDb(SrvSlot slot);
SrvResult SrvRestoreArchive(SrvSlot slot, const char* archiveName);
SrvResult SrvRestructure(SrvSlot slot, const char* dictionary, const void* image,
                         uint32_t size);                              /* empty name: image is a package */
SrvResult SrvReindex(SrvSlot slot, int32_t db);                       /* -1 = all */
SrvResult SrvTruncateFile(SrvSlot slot, int32_t db, int32_t recType); /* -1 = whole database */

/* Parameters, time, version, statistics, log */
SrvResult SrvGetServerParam(SrvSlot slot, const char* key, char** value); /* [new] */
SrvResult SrvSetServerParam(SrvSlot slot, const char* key, const char* value);
SrvResult SrvGetServerTime(SrvSlot ignored, uint32_t* seconds);              /* not time_t */
SrvResult SrvGetKelVersion(uint32_t* kind, int32_t size, uint32_t* version); /* size 16; four words */
SrvResult SrvRaimaStatistic(SrvSlot requester, SrvSlot slot, SrvWord a3,
                            void* buffer); /* 264 bytes; raw engine status */
SrvResult SrvWriteDbLog(SrvSlot slot, uint32_t target, uint32_t level, const char* source, const char* text);

/* Plug-in packages */
SrvResult SrvOpenExtPackage(SrvSlot slot, const char* package);
SrvResult SrvCloseExtPackage(SrvSlot slot, const char* package);
SrvResult SrvCallExtFnc(SrvSlot slot, const char* package, const char* function, void* input, void** output,
                        uint32_t* size); /* *size: input in, output out; [new] */

/* Stubs, always 10038 */
SrvResult SrvConnect(SrvSlot slot, const char* host);
SrvResult SrvGetStatuses(SrvSlot slot, SrvWord a2, SrvWord a3);
SrvResult SrvInitUser(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4);
SrvResult SrvUserLogon(SrvSlot slot, SrvWord a2);
SrvResult SrvRefreshUser(SrvSlot slot);
SrvResult SrvSetEventPtr(SrvSlot slot, SrvWord a2);
SrvResult SrvSetEventCookie(SrvSlot slot, SrvWord a2);
SrvResult SrvRemoteParams(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4, SrvWord a5);
SrvResult SrvSetOpenMode(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4, SrvWord a5);
SrvResult SrvInitQueryList(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4, SrvWord a5, SrvWord a6, SrvWord a7,
                           SrvWord a8, SrvWord a9, SrvWord a10);
SrvResult SrvGetQueryList(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4, SrvWord a5, SrvWord a6, SrvWord a7);
SrvResult SrvSortQueryList(SrvSlot slot, SrvWord a2, SrvWord a3, SrvWord a4, SrvWord a5, SrvWord a6, SrvWord a7,
                           SrvWord a8);
SrvResult SrvDestroyQueryList(SrvSlot slot, SrvWord a2, SrvWord a3);

#pragma GCC visibility pop
#ifdef __cplusplus
}
#endif

#endif /* KELDB_KELDB_H */
