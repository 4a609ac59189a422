/* keldb, a multi-user database server in one shared library. This header is its manual.
 *
 * Two libraries export these functions: libkeldb.so is the server itself, and libkeldbcli.so sends each call to a
 * server that `keldb serve` runs in the directory KELDB_HOME, else in ~/.local/share/keldb, where the keldb command
 * looks too. Through the client library any call answers 10015 when that server is not there or has gone, and 10014
 * for a slot of another process; docs/architecture.md has its rules. libkeldb.so keeps its databases in KELDB_HOME,
 * else in the folder of the program that runs it.
 *
 * A FIRST PROGRAM
 *
 *   SrvSlot slot;
 *   SrvInitBlock login = {.size = sizeof login, .version = 4, .userName = "ANNA", .password = "secret",
 *                         .database = "shop", .openMode = "s", .timeout = 10};
 *   if (SrvCreateDbHandler(&slot) != 0) return;
 *   if (SrvInitUserEx(slot, &login) == 0 && SrvOpenDbExA(slot, 20, "SHOP", 0) == 0) {
 *     struct Item item = {.id = 7};
 *     void* image = &item;
 *     SrvDefineKey(slot, 20, kItemType, kItemIdField);
 *     if (SrvFindRec(slot, 20, kItemType, sizeof item, &image) == 0) Show(&item);
 *   }
 *   SrvFreeDbHandler(slot);
 *
 * WORDS
 *
 * A DATABASE is a directory that the parameter file, diruzi.xml in the server's home directory, registers under a name.
 * It holds TABLESPACES, each described by a dictionary NAME.dbd; one of them, SYSDB, holds the users, their rights and
 * the rest of what the server knows. A connection opens a tablespace under a DATABASE NUMBER of its own choice, 0 to
 * 99, which is the `db` argument below. SYSDB is open as 19 from the login on, and the blob database BLOBDB is 13.
 *
 * A RECORD TYPE, or table, is numbered 10000 plus its index in the dictionary, counting from 0. A FIELD is numbered
 * 1000 times that index plus its position in the record, counting from 0 too, where compound keys come after the data
 * fields: the first field of the first table is 0, and the second field of the second table is 1001. An IMAGE is a
 * record's bytes as the dictionary lays them out; a LIST is images back to back. Numbers are little-endian, and texts
 * are zero-terminated bytes of code page 1250. Names are matched without regard to case.
 *
 * For each record type a connection has a DEFINED KEY, which orders its moves and finds, and a CURRENT RECORD.
 *
 * RESULTS
 *
 * A function answers 0 for success and otherwise a code; docs/result-codes.md lists them all. These can come from any
 * function to which they apply, and are not repeated below:
 *
 *   10014  the slot has no user               10036  a size is not that of the record type's image
 *   10050  a pointer is null                  10066  the user lacks the right
 *   10004  the database number is not open    10054  a lock was not had in time
 *   10012  no such record type                10016  out of memory
 *   10013  no such key, or no key is defined  10064  an unexpected fault, described in the server log
 *   10074  the database's dictionary was changed since it was opened (see ADMINISTRATION): nothing was done
 *   10075  an administrator ended the caller's transaction (SrvKillUser): nothing was done
 *
 * BUFFERS
 *
 * An argument marked [new] receives a block that the server allocates. Give it back with SrvFreePtr. Unless a function
 * says otherwise, it hands out nothing when it fails.
 *
 * THREADS
 *
 * Any thread may call any function. Calls on different slots run side by side, and calls on one slot take turns.
 * Logins, logoffs and the functions that say so share the GLOBAL MUTEX, for which they wait at most `synctimeout`
 * milliseconds.
 */
#ifndef KELDB_KELDB_H
#define KELDB_KELDB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#pragma GCC visibility push(default)

typedef uint32_t SrvResult;
typedef uint32_t SrvSlot;  /* A connection: 0 to 31. Where a slot is optional, 10014 stands for none. */
typedef uintptr_t SrvWord; /* An argument that is never read. */

/* The answers that a client tells apart, under the names of docs/result-codes.md. */
enum {
  KELDB_OK = 0,
  KELDB_MISSING_OBJECT = 8,
  KELDB_VALUE_NOT_ALLOWED = 12,
  KELDB_DATA_FILE_UNAVAILABLE = 2001,
  KELDB_BAD_MOVE_DIRECTION = 2005,
  KELDB_BAD_FIELD_SIZE = 2040,
  KELDB_LOCK_ERROR = 10000,
  KELDB_BEGIN_TRANSACTION_FAILED = 10001,
  KELDB_NOT_FOUND = 10002,
  KELDB_NO_SUCH_DATABASE = 10003,
  KELDB_DATABASE_CLOSED = 10004,
  KELDB_DUPLICATE_KEY = 10005,
  KELDB_FILE_WRITE_ERROR = 10006,
  KELDB_TASK_NOT_CREATED = 10007,
  KELDB_TOO_MANY_USERS = 10008,
  KELDB_SAVE_FAILED = 10009,
  KELDB_LIST_ERROR = 10010,
  KELDB_FILE_READ_ERROR = 10011,
  KELDB_BAD_TABLE_ID = 10012,
  KELDB_BAD_KEY_ID = 10013,
  KELDB_NO_SUCH_USER = 10014,
  KELDB_BAD_CONNECTION = 10015,
  KELDB_OUT_OF_MEMORY = 10016,
  KELDB_BAD_DATABASE_ID = 10017,
  KELDB_DELETE_FAILED = 10018,
  KELDB_ALREADY_CLOSED = 10019,
  KELDB_ALREADY_OPEN = 10020,
  KELDB_NO_KEY_DEFINED = 10021,
  KELDB_BAD_RELATION = 10022,
  KELDB_TRANSACTION_ACTIVE = 10023,
  KELDB_LOCK_ACTIVE = 10024,
  KELDB_SYSTEM_RECORD = 10025,
  KELDB_LOCK_MISSING = 10026,
  KELDB_BAD_QUERY = 10027,
  KELDB_NO_UNIQUE_KEY = 10028,
  KELDB_BAD_DIRECTION = 10029,
  KELDB_BAD_FIELD_TYPE = 10030,
  KELDB_DBO_RECORD_SIZE_MISMATCH = 10031,
  KELDB_TABLE_COUNT_MISMATCH = 10032,
  KELDB_DBO_VERSION_MISMATCH = 10033,
  KELDB_DBO_MISSING = 10034,
  KELDB_NO_SUCH_TASK = 10035,
  KELDB_BAD_RECORD_SIZE = 10036,
  KELDB_BAD_OPEN_MODE = 10037,
  KELDB_FUNCTION_UNAVAILABLE = 10038,
  KELDB_NO_SUCH_SERVICE = 10039,
  KELDB_LOCK_TYPE_FIXED = 10040,
  KELDB_ALREADY_LOCKED = 10041,
  KELDB_VERSION_MISMATCH = 10043,
  KELDB_UNKNOWN_CODE = 10044,
  KELDB_NAME_TOO_LONG = 10049,
  KELDB_BAD_POINTER = 10050,
  KELDB_MULTIPLE_TRANSACTION_TABLES = 10051,
  KELDB_TRANSACTION_TABLE_NAME_CLASH = 10052,
  KELDB_USER_NAME_CLASH = 10053,
  KELDB_TIMEOUT = 10054,
  KELDB_TRANSACTION_REQUIRED = 10055,
  KELDB_SERVER_WARNING = 10056,
  KELDB_SERVER_ERROR = 10057,
  KELDB_BAD_DIRECTORY = 10058,
  KELDB_MISSING_PARAMETER = 10059,
  KELDB_NOT_INITIALIZED = 10060,
  KELDB_ID_GENERATION_FAILED = 10061,
  KELDB_CURRENT_RECORD_MISSING = 10062,
  KELDB_RECORD_CHANGED = 10063,
  KELDB_UNHANDLED_EXCEPTION = 10064,
  KELDB_DATABASE_DAMAGED = 10065,
  KELDB_ACCESS_DENIED = 10066,
  KELDB_USER_DISABLED = 10067,
  KELDB_WRONG_PASSWORD = 10068,
  KELDB_PARAMETER_READ_ONLY = 10069,
  KELDB_STRUCTURE_DAMAGED = 10070,
  KELDB_RESTRUCTURE_SYNTAX_ERROR = 10071,
  KELDB_RESTRUCTURE_DATA_ERROR = 10072,
  KELDB_END_OF_LIST = 10073,
  KELDB_LAYOUT_CHANGED = 10074,
  KELDB_TRANSACTION_ENDED = 10075
};

/* Limits that both ends of a call rely on. */
enum {
  KELDB_SLOT_COUNT = 32,            /* Slots 0 to 31, which SrvGetMaxuser answers. */
  KELDB_MAX_PASSWORD_LENGTH = 14,   /* Characters. */
  KELDB_DEFAULT_LOCK_WAIT = 10,     /* Seconds, when the login's `timeout` is not 1 to KELDB_MAX_LOCK_WAIT. */
  KELDB_MAX_LOCK_WAIT = 19,         /* Seconds. */
  KELDB_DEFAULT_SYNC_TIMEOUT = 5000 /* Milliseconds of `synctimeout`, the wait for the global mutex. */
};

/* The database numbers that the server opens for every login: SYSDB at the login, BLOBDB with `useBlob`. */
enum { KELDB_SYSDB_NUMBER = 19, KELDB_BLOBDB_NUMBER = 13 };

/* The steps of SrvCursorOperation. */
enum {
  KELDB_CURSOR_FIRST = 0,
  KELDB_CURSOR_PREVIOUS = 1,
  KELDB_CURSOR_NEXT = 2,
  KELDB_CURSOR_LAST = 3,
  KELDB_CURSOR_CURRENT = 4
};

/* The operations of SrvBookmarkOperation. */
enum { KELDB_BOOKMARK_GO_TO = 0, KELDB_BOOKMARK_SAVE = 1 };

/* What SrvSqlOperation does with its text. */
enum { KELDB_SQL_PARSE = 71, KELDB_SQL_PARSE_AGAIN = 72, KELDB_SQL_STORE = 73 };

#pragma pack(push, 1)

/* A login, 251 bytes. Every text must end within its field.
 *
 * A block that names the server's own computer and process makes an INTERNAL user, who needs no password, has every
 * right, fires no logon triggers and is not counted. No login that comes through the socket is internal. */
typedef struct {
  uint32_t size;
  uint32_t version;      /* 4 */
  char userName[32];     /* At most 15 characters. */
  char computerName[32]; /* At most 15 characters. */
  char serverName[32];   /* Not read. */
  char database[32];
  char keyDigits[32]; /* The first key of the data files' scrambler: at most 15 digits, or empty. See SrvSetCode. */
  char openMode[32];  /* "s" or empty to share the tablespaces, "x" to exclude other users from them. */
  uint8_t useBlob;    /* Opens the blob database at once. */
  uint8_t useLock, enableEvents; /* No effect. */
  uint32_t processId; /* 0 or this process's id: a caller inside the server's process, trusted as the server's account.
                       * The host puts 0 there for a peer of that account or root, and an id of no process otherwise. */
  uint32_t timeout;   /* The seconds to wait for a table's lock, 1 to 19. Any other value means 10. */
  char password[32];
  uint32_t dbPages, owlPages; /* No effect. */
} SrvInitBlock;

/* A lock on a record type, 9 bytes. One that names an open blob database stands for all its record types. */
typedef struct {
  int32_t db, recType;
  char mode; /* 'r' or 'w' */
} SrvLockRequest;

/* A record lock, 28 bytes. */
typedef struct {
  int32_t db, recType, address;
  char owner[16]; /* Up to 12 characters of the user's name, a space and the slot. */
} SrvLockRow;

/* 98 bytes. */
typedef struct {
  char userName[32], computerName[32];
  char alias[32]; /* The database, as the login named it. */
  uint8_t active, internalUser;
} SrvUserInfo;

/* Who asks for a kill, 100 bytes. The names only go to the log; the slot's rights decide. */
typedef struct {
  char userName[32], computerName[32], unread[32];
  uint32_t requesterSlot;
} SrvKillRequest;

/* The input of a trigger (plugin.h): 25 bytes, then the image's address. */
typedef struct {
  uint32_t slot;
  int32_t db, recType; /* -1 at logon and logoff. */
  uint32_t length;     /* Of the image. */
  uint32_t unused;
  int32_t result; /* Of the change, for an AFTER trigger. */
  uint8_t kind;
  void* record; /* Null at logon and logoff. */
} TriggerData;

#pragma pack(pop)

/* LIFE CYCLE
 *
 * For the program that loads libkeldb.so. Loading reads the settings from the home directory, which is KELDB_HOME or
 * else the program's folder. The program calls SrvInitSessions, serves its clients, then calls SrvTerminateDepends and
 * SrvTerminate. */

/* Tests that `users` slots exist: 10008 above 32. After SrvTerminate it makes the slots usable again. */
SrvResult SrvInitUserTable(uint32_t users);

/* Logs the registered databases and starts the timer that runs their jobs. A database is opened by its first login.
 * Always 0; a bad parameter file is reported in the server log. */
SrvResult SrvInitSessions(void);

/* Stops the timer and waits for the running jobs. Always 0. */
SrvResult SrvTerminateDepends(void);

/* Ends every connection, aborting its transaction and firing no trigger, and closes every database. Always 0. */
SrvResult SrvTerminate(void);

/* These do nothing and answer 0. */
SrvResult SrvInitDataLinks(void);
SrvResult SrvCloseDataLinks(void);

/* CONNECTIONS AND USERS */

/* Reserves the first free slot. When there is none, the answer and *slot are 10008. Each open database holds a slot
 * of its own. Through `keldb serve`, a reservation that finds none free waits its turn for a while first
 * (docs/administration.md, "What other accounts may hold"). */
SrvResult SrvCreateDbHandler(SrvSlot* slot);

/* Logs a user on through a reserved slot, and fires the logon triggers.
 *
 * These leave the slot reserved:
 *   10043  the block's version is not 4       10039  the database is not registered
 *   10054  the global mutex was not had       10052  it is registered without a lock-manager name
 * These free it:
 *   10014  no such user                       10067  the user is disabled
 *   10068  wrong password                     10053  the user is logged on already, and `allowsameuid` is off
 *   10049  a text is too long                 10070  the database is damaged, and the user is no DBA
 *   10017  the database cannot be opened      10051, 10052  two registrations clash; see the server log
 *   10007  the engine refuses the connection
 * A logon trigger's failure is the answer too, but the user is logged on. A slot that has a user already is 10014, and
 * is left alone.
 *
 * There is no need to tell these cases apart: after any failure, make SrvFreeDbHandler the same thread's next call. If
 * the login has freed the slot, that call does nothing, even when the slot has meanwhile gone to someone else. */
SrvResult SrvInitUserEx(SrvSlot slot, const SrvInitBlock* block);

/* Fires the logoff triggers and frees the slot: its transaction is aborted, and its locks, cursors and blob streams are
 * dropped. A long call that is running on the slot is told to stop, and waited for. The slot is free afterwards unless
 * the answer is 10054, which a trigger or plug-in also gets for the slot on which it runs. A slot that was only
 * reserved answers 10014. The two functions are the same. */
SrvResult SrvLogoffUser(SrvSlot slot);
SrvResult SrvFreeDbHandler(SrvSlot slot);

/* Logs the kill, naming the requester by the user and computer of his slot's login (the block's names are not read),
 * fires the victim's logoff triggers, aborts the victim's transaction and frees his table and record
 * locks, so that what he held no longer blocks anyone. The victim's slot is not freed and goes on working; but after a
 * transaction was ended so, his reads, writes, locks and a new transaction answer 10075, and so does his commit, until
 * he ends that transaction with SrvEndTransaction (an abort answers 0). A kill from a trigger or plug-in of the
 * victim's own call ends nothing. The requester needs CONTROL_DATABSE in the victim's database, else 10066; an internal
 * user cannot be killed. */
SrvResult SrvKillUser(SrvSlot victim, const SrvKillRequest* request);

/* The number of ordinary users, or 10054 (global mutex). */
uint32_t SrvGetUserCount(void);

/* The number of slots, 32. */
uint32_t SrvGetMaxuser(void);
uint32_t SrvGetMaxuserLimit(void);

SrvResult SrvGetUserInfo(SrvSlot slot, SrvUserInfo* info);

/* What the user of slot `lockManagerUser` is doing: 0 absent, 1 idle, 2 in a transaction, 3 waiting for a lock. */
uint32_t SrvGetUserStatus(SrvSlot slot, uint32_t lockManagerUser);

/* A number, never 0, that tells this connection from every other, the slot's earlier and later ones included. */
SrvResult SrvGetCookie(SrvSlot slot, uint32_t* cookie);

/* Replaces the key with which SrvWriteData scrambles and SrvFindData unscrambles; length 0 means none. Only the low 16
 * bits of the length count, and a negative one leaves no key and answers 10016. Scrambling is not encryption. */
SrvResult SrvSetCode(SrvSlot slot, uint32_t keyLength, const char* key);

/* Does nothing: 0 tells that the slot has a user. */
SrvResult SrvisFalse(SrvSlot slot);

/* TABLESPACES AND THEIR DESCRIPTIONS */

/* Opens the tablespace `name` under the number `db`. A number that is open stays as it is, and the answer is 0.
 *
 * With `useDbo`, the file NAME.dbo is read too. It marks the automatically numbered fields, and the system and
 * single-record types, which refuse most operations with 10025.
 *
 *   10003  the number is not 0 to 99, or the name is not a plain file name
 *   10011  there is no such dictionary
 *   10004  the engine refuses, or the ".dbo" file is missing or does not fit the dictionary */
SrvResult SrvOpenDbExA(SrvSlot slot, int32_t db, const char* name, uint32_t useDbo);

/* The same with `useDbo`. */
SrvResult SrvOpenDbEx(SrvSlot slot, int32_t db, const char* name);

/* The same for the tablespaces DB0 to DB8 and DB15, under the numbers in their names. */
SrvResult SrvOpenDb(SrvSlot slot, int32_t db);

/* 10019 when the number is not open. Closing a tablespace that the transaction has written loses the transaction. */
SrvResult SrvCloseDb(SrvSlot slot, int32_t db);

/* The dictionary of an open tablespace, as a ".dbd" file holds it (docs/schemas.md). *image is [new]. */
SrvResult SrvGetDbDescription(SrvSlot slot, int32_t db, void** image, uint32_t* size);

/* The file that the parameter `regcompdatafname` named at login; 10011 when it is not set or cannot be read. 10006,
 * logged, when it is not a plain file inside the database directory or is one of the server's own files, which no user
 * is handed (docs/administration.md). *data is [new]. */
SrvResult SrvGetCompanyDataFile(SrvSlot slot, void** data, uint32_t* size);

/* The registered databases in capitals, each followed by a zero byte; 10059 without a usable parameter file. The slot
 * is optional. *names is [new]. Global mutex. */
SrvResult SrvGetServiceNames(SrvSlot slot, char** names, uint32_t* size, uint32_t* count);

/* The size of a file in an open database's directory, and the word at its offset 12. *firstWord becomes 0. 10039 when
 * the database is not open; 10011 when the file is missing, too short or outside the directory. Global mutex. */
SrvResult SrvGetV3FileInfo(SrvSlot ignored, const char* database, const char* file, uint32_t* firstWord, uint32_t* size,
                           uint32_t* headerWord);

/* All the dictionaries of a database: their number (4 bytes), then for each its name (260), its size (4) and its
 * content. 10059 when the database is not registered. *buffer is [new]. Global mutex. */
SrvResult SrvGetAllBinaryDescriptor(SrvSlot ignored, const char* database, void** buffer, uint32_t* size);

/* CHANGING RECORDS
 *
 * *record is the caller's image. Outside a transaction each change is a transaction of its own, and is on disk when it
 * answers 0. The table's triggers fire around it, and the failure of an ON or AFTER trigger is the answer.
 *
 * In SYSDB the row decides. EVENTS, the audit, is read by anyone and written only with ALTER_DATABASE. A USERLINK row
 * makes its user a member of its role: without ALTER_USER the role must be a role that already holds something, all
 * of which the writer could hand out himself, since what an empty role or a user is given later would reach the member
 * unseen. DATABASELINK.DBL_PSW is stored upper-cased and scrambled, reads as the text to a holder of ALTER_USER and as
 * empty to anyone else, and a modify by anyone else keeps the stored password. */

/* Needs INSERT. An automatically numbered field receives its number in the image. 10005 for a duplicate unique key. */
SrvResult SrvNewRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* Need UPDATE and DELETE. They act on the first record whose defined key has the value in the image or, without a
 * defined key, on the current record; 10002 when there is none. In a stamped table, a record that someone else has
 * changed since this connection read it answers 10063, once. */
SrvResult SrvModRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvDelRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* The same three, with the size passed by address. */
SrvResult SrvNew(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                 SrvWord a7);
SrvResult SrvModify(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7);
SrvResult SrvDelete(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord a6,
                    SrvWord a7);

/* Adds one to an integer field (else 10030) of the record that the defined key finds, and reads that record into the
 * image. Needs UPDATE, and fires no trigger. Without SELECT as well, the image comes back as it was sent. */
SrvResult SrvIncFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t size, void** record);

/* The same for a 32-bit field of the table's first record, giving the value that it had. */
SrvResult SrvIncSysFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t* oldValue);

/* The next value of a sequence, which no abort gives back. Needs USAGE. 10002 for an unknown sequence, 10061 for one
 * that is used up. Global mutex. */
SrvResult SrvGetNextId(SrvSlot slot, const char* sequence, int32_t* value);

/* FINDING AND MOVING
 *
 * Whatever reads records needs SELECT on their table, and answers 10002 when it finds none. The record found becomes
 * the current one. */

/* Makes a key field the table's defined key. With -1 there is none, and moves follow the order of storing. */
SrvResult SrvDefineKey(SrvSlot slot, int32_t db, int32_t recType, int32_t field);

/* The size of the table's images. */
SrvResult SrvGetRecSize(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size);

/* *record is the caller's image. It holds the value of the defined key, and the record found overwrites it. SrvFindRec
 * finds the first record of that value; SrvFindRecNext the same, or else the next greater; SrvFindRecPrev the last of
 * that value, or else the next smaller. */
SrvResult SrvFindRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvFindRecNext(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvFindRecPrev(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* As SrvFindRec, for the bytes of the whole key alone. `size` is the record's, and *record is [new]. The client library
 * does not know the key's length and sends `size` bytes from `keyValue`, so there that many must be readable. */
SrvResult SrvFindByKey(SrvSlot slot, int32_t db, int32_t recType, SrvWord a4, const void* keyValue, uint32_t size,
                       void** record);

/* Moves in the order of the defined key. *record is [new]. */
SrvResult SrvFirstRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvLastRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvNextRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);
SrvResult SrvPrevRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* Reads the current record again. *record is [new]. */
SrvResult SrvReadCurrentRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record);

/* Moves that many records on, or back when negative, without reading: all the way or not at all. */
SrvResult SrvStepToRelative(SrvSlot slot, int32_t db, int32_t recType, int32_t steps);

/* LISTS AND COUNTS
 *
 * On entry *size is the size of the search images; on success it is that of the list, and *result is [new]. A list is
 * in key order when `field` is a key; any other field is found by reading the whole table. The current record stays. */

/* The records whose field equals that of any of the images at *search. The three functions are the same. */
SrvResult SrvFindList(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field);
SrvResult SrvFindListOr(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                        int32_t field);
SrvResult SrvFind(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                  int32_t field);

/* Those whose field is at least, or at most, the image's; SrvFindLess lists downwards. A text with '%' or '_' is a
 * pattern instead. The bound of a compound key holds for each of its components. */
SrvResult SrvFindGreater(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                         int32_t field);
SrvResult SrvFindLess(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field);

/* Those whose field lies between the two images', both included. *size is that of one image. */
SrvResult SrvFindBetween(SrvSlot slot, int32_t db, int32_t recType, const void* low, const void* high, void** result,
                         int32_t field, uint32_t* size);

/* Every record, in the order of storing. *size is not read. */
SrvResult SrvGetAllRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result);

/* A count of 0 is answered as 10002. */
SrvResult SrvGetCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count);

/* Counts the records whose defined key lies between its values in two images, both included. Modes 0 and 1 count from
 * the first image up to the second. Mode 2 counts from the first down to the second, which must be some record's key.
 */
SrvResult SrvGetConditionedCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count, uint32_t size,
                                 const void* low, const void* high, int32_t mode);

/* Gives back a [new] block. Null is allowed. */
SrvResult SrvFreePtr(void* block);

/* RELATED RECORDS
 *
 * A relation group of a table names other tables and, for each, a pair of fields that must be equal. While a group is
 * selected, every find or move in the table also collects the related records. Groups belong to the connection and last
 * until the tablespace is closed. An unknown table or group is 10010. */

/* Appends an empty group. */
SrvResult SrvNewRelationGroup(SrvSlot slot, int32_t db, int32_t recType);

/* Add a relation to the last group of (db, recType). Note that the related side comes first; it needs SELECT. Parents
 * and children differ only in that the parents' lists are delivered first. */
SrvResult SrvAddParent(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                       int32_t recType, int32_t ownField, SrvWord a8);
SrvResult SrvAddChild(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                      int32_t recType, int32_t ownField, SrvWord a8);

/* Selects the last group. Answers its number, 0 when there is none, or a result code. */
uint32_t SrvAddRelationGroup(SrvSlot slot, int32_t db, int32_t recType);

/* Selects a group by the low 16 bits of `group`, counting from 1, or none with 0. The record that was current when the
 * group was left is current again. */
SrvResult SrvSetRelationGroup(SrvSlot slot, int32_t db, int32_t recType, uint32_t group);

/* The records of this table that were last collected as related ones. *result is [new]. */
SrvResult SrvGetList(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result);

/* A find or move that also delivers all the related lists, each behind its database number (2 bytes), record type (2)
 * and length (4). *related is [new]; without a selected group it is not written, and *relatedSize is 0. SrvFindRecEx
 * takes the caller's image directly. In the other four, *record is [new]. */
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

/* CURSORS AND BOOKMARKS
 *
 * Both remember a record, at first the current one, whatever else the connection then does in the table. An unknown id
 * answers 10002 to a drop and 8 to an operation, and an unknown operation is 2005. */

SrvResult SrvCursorCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t keyField, int32_t* id);
SrvResult SrvCursorDrop(SrvSlot slot, int32_t id);

/* Makes the cursor's key the defined one, then takes a step (KELDB_CURSOR_...): 0 first, 1 previous, 2 next, 3 last, 4
 * the table's current record. A step from no record is 10062, and a failed move leaves the cursor where it was.
 * *record is [new]. */
SrvResult SrvCursorOperation(SrvSlot slot, int32_t id, uint32_t op, uint32_t size, void** record);

SrvResult SrvBookmarkCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t* id);
SrvResult SrvBookmarkDrop(SrvSlot slot, int32_t id);

/* KELDB_BOOKMARK_GO_TO (0) makes the remembered record the current one, and KELDB_BOOKMARK_SAVE (1) remembers the
 * current one. */
SrvResult SrvBookmarkOperation(SrvSlot slot, int32_t id, uint32_t op);

/* TRANSACTIONS AND TABLE LOCKS
 *
 * Many may read a table, or one may write it. Reads and writes take these locks themselves, and a transaction keeps
 * them until it ends. A request that has waited for the login's `timeout` fails, which is also how a deadlock ends:
 * abort and try again. Asking for all the locks at the start, in a fixed order, avoids that.
 *
 * A lock holds others off for as long as its holder likes, so it takes a right that it could serve (else 10066, and no
 * lock of the list is taken): a read lock SELECT on the table, a write lock INSERT, UPDATE or DELETE; on the record
 * types of a blob database, SELECT, or INSERT or DELETE, on that tablespace, as blobs do.
 *
 * The server writes SYSDB for its users at any moment, the audit rows of every login and logoff among them, so SYSDB
 * is read without locks, a read lock on it holds nothing and needs no right, and a write lock on one of its tables
 * needs the right to write that table: ALTER_DATABASE for most, ALTER_USER for DBUSER, USERLINK and SYSPRIVILEGS.
 *
 * `bytes` is the size of the array `locks`, which may be null. */

/* 10023 inside another transaction. When a lock is not had, nothing is begun and the answer is 10000, or 10074 for a
 * table whose tablespace's layout changed since it was opened. */
SrvResult SrvBeginTransaction(SrvSlot slot, const char* id, uint32_t bytes, const SrvLockRequest* locks);

/* Commits when `commit` is not 0, and otherwise aborts. A commit that answers 0 is on disk, in all its tablespaces or,
 * after a crash, in none. Without a transaction it does nothing. A transaction that a kill ended (SrvKillUser) is over
 * afterwards: its commit answers 10075 and its abort 0. */
SrvResult SrvEndTransaction(SrvSlot slot, uint32_t commit);

/* Take more locks, up to the first that fails. A write lock outside a transaction is 10055. The two are the same. */
SrvResult SrvAddToTransaction(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks);
SrvResult SrvLockRecords(SrvSlot slot, uint32_t bytes, const SrvLockRequest* locks);

/* Frees all the table locks; 10023 inside a transaction. */
SrvResult SrvUnlockRecords(SrvSlot slot);

/* RECORD LOCKS
 *
 * These are advisory: clients agree through them, and no read or write looks at them. `address` is any number by which
 * the clients know the record. A lock lasts until it is removed or its owner logs off. */

/* 10005 when the record is locked, even by the caller. Needs what a write lock on its table needs (10066). */
SrvResult SrvLockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address);

/* Removes the lock, whoever holds it; 10002 when there is none. */
SrvResult SrvUnlockRecord(SrvSlot slot, int32_t db, int32_t recType, int32_t address);

/* Copies the holder's name into `owner`, which has room for 16 bytes; 10002 when there is none. */
SrvResult SrvWhoMadeLock(SrvSlot slot, int32_t db, int32_t recType, int32_t address, char* owner);

/* All the record locks of the database. *rows is [new]. */
SrvResult SrvGetRecLocks(SrvSlot slot, uint32_t* bytes, SrvLockRow** rows);

/* BLOBS IN THE DATABASE
 *
 * Byte strings of any length, stored as records of a blob database and so part of transactions. A blob belongs to no
 * table, and its id is easily guessed, so the rights are those on the whole blob database: reading needs SELECT on it,
 * storing INSERT and deleting DELETE (10066), granted ON BLOBDB or without ON. An unknown id is 10002, and a blob that
 * has lost a piece 10065. */

/* Opens a blob database under the number `db`, for the rest of the connection. */
SrvResult SrvOpenBlob(SrvSlot slot, int32_t db, const char* name);

SrvResult SrvNewBlobEx(SrvSlot slot, int32_t db, int32_t* blobId, uint32_t size, const void* data);
SrvResult SrvFindBlobEx(SrvSlot slot, int32_t db, int32_t blobId, uint32_t* size, void** data); /* *data is [new]. */
SrvResult SrvDelBlobEx(SrvSlot slot, int32_t db, int32_t blobId);

/* The same for database number 13. */
SrvResult SrvNewBlob(SrvSlot slot, int32_t* blobId, uint32_t size, const void* data);
SrvResult SrvFindBlob(SrvSlot slot, int32_t blobId, uint32_t* size, void** data);
SrvResult SrvDelBlob(SrvSlot slot, int32_t blobId);

/* DATA FILES
 *
 * Plain files beside the database, which only grow and stay below 4 GiB. When the low byte of `mode` is 0 or 1, the
 * file is a reserved one of the database directory, chosen by the mode and by a `kind` of 0 or 2 to 6. With any other
 * mode, `kind` is the id of a file in the SYSDB table FILEBLOBS. No such file is 2001. Every user may use the reserved
 * files; a registered one needs the rights of blobs on BLOBDB (SELECT to read, INSERT to append), else 10066.
 *
 * A registered file lies inside the database directory and is none of the server's own files. Its name, as FILEBLOBS
 * stores it, is relative or starts with %DBPATH% or %DBHOME%, and holds no "..". Registering another is 10006, and so
 * is opening one that has come to lead elsewhere, with the reason in the database's log. */

/* Scrambles the bytes at *data, in place, and appends them; *offset receives their position. 10006 when that fails. */
SrvResult SrvWriteData(SrvSlot slot, uint32_t size, void** data, uint32_t* offset, uint32_t kind, uint32_t mode);

/* Reads and unscrambles `size` bytes; 10011 unless the file holds them all. They come back as they were written when
 * the read starts where a write did, under the same key. *sizeOut receives `size`, and *data is [new]. */
SrvResult SrvFindData(SrvSlot slot, uint32_t* sizeOut, void** data, uint32_t size, uint32_t offset, uint32_t kind,
                      uint32_t mode);

/* BLOB STREAMS
 *
 * Blobs whose bytes lie in a file of FILEBLOBS, written and read a segment at a time. A stream belongs to the
 * connection that opened it, and is known by its blob's id; one that is not open is 10002. They need the rights of
 * blobs on BLOBDB: SELECT to open a stored blob and read it, INSERT to start, write and save one, DELETE to destroy
 * one (10066). Dropping an unsaved stream needs none. */

/* With *headId -1, starts a new blob in the file `fileId` and gives it an id. Otherwise opens that stored blob. */
SrvResult SrvCreateBlobStream(SrvSlot slot, int32_t fileId, int32_t* headId);

/* Appends one segment. */
SrvResult SrvWriteBlobStream(SrvSlot slot, int32_t headId, uint32_t size, const void* data);

/* The next segment, as it was written; 10073 after the last. *data is [new]. */
SrvResult SrvReadBlobStream(SrvSlot slot, int32_t headId, uint32_t* size, void** data);

/* With `save`, stores the blob, inside the transaction if there is one, and leaves the stream open; a blob can be
 * stored once (10005). Without `save`, drops the stream. */
SrvResult SrvCloseBlobStream(SrvSlot slot, int32_t headId, uint32_t save);

/* Deletes a stored blob. Its bytes stay in the file. */
SrvResult SrvDestroyBlobStream(SrvSlot slot, int32_t headId);

/* SQL
 *
 * The server stores and parses SQL text, but does not run it: statements run in the client's process, over the
 * functions above, as they do in the `keldb` command. */

/* KELDB_SQL_PARSE (71) stores and parses the text. KELDB_SQL_PARSE_AGAIN (72) does the same or, when `text` is null,
 * parses the stored text again. KELDB_SQL_STORE (73) only stores it. Any other `op` is 10027. A text that does not
 * parse still answers 0, and leaves its message as the result text. */
SrvResult SrvSqlOperation(SrvSlot slot, const char* text, uint32_t op);

/* 10060 before the first SrvSqlOperation. *text is [new]. */
SrvResult SrvSqlGetResultText(SrvSlot slot, char** text);

/* The result table: its numbers, its rows, and its field names, each followed by a tab. 10060 when there is none, 10002
 * when it is empty. *rows and *fieldNames are [new], and *fieldNames may be set with those two codes too. */
SrvResult SrvSqlGetResult(SrvSlot slot, int32_t* db, int32_t* recType, void** rows, uint32_t* rowsSize,
                          char** fieldNames);

/* ADMINISTRATION
 *
 * Archive, restore, restructure, re-index and truncate close the database's tablespaces under its users while they
 * work, and open them again afterwards; a tablespace whose dictionary they changed stays closed for each user but the
 * caller: his calls on it answer 10074 and do nothing until he opens it again and is given the new dictionary. They
 * answer 10023 while anyone is in a transaction, 10004 while another administration holds the database, 10054 when the
 * global mutex was not had in time, 10006 or 10058 when a file or folder could not be written, and a failure leaves the
 * database as it was. */

/* Creates, registers and opens a database, whose user SUPERVISOR gets the password in KELDB_ADMIN_PASSWORD of the
 * server's process (10059 when that is not set, 2040 when it has more than 14 characters). The name has up to 15
 * letters, digits and '_' (10049 when longer, 10039 when it is not such a name), and may be followed by ':' and the
 * language of its character table. An empty path stands for a folder of that name under the parameter `dbhome` or
 * `archivehome`; any other must be absolute (10058, and nothing is made). 10005 when the name or the directory is
 * taken. */
SrvResult SrvCreateDatabase(SrvSlot ignored, const char* name, const char* dbPath, const char* archivePath);

/* The same, with SUPERVISOR's first password given by the caller (2040 when it has more than 14 characters), so that a
 * client of `keldb serve` need not share the server's environment. Nothing logs it. */
SrvResult SrvCreateDatabaseEx(SrvSlot ignored, const char* name, const char* dbPath, const char* archivePath,
                              const char* password);

/* Deletes a database and its archives. An ordinary user needs CONTROL_DATABSE, and can drop only the database that he
 * is logged on to. With a number that is no slot it needs no login, however damaged the database is: the host serves
 * that only to the server's own account and root (10066 for others). Its users' logoff triggers fire, after which they
 * can only log off. Global mutex. */
SrvResult SrvDropDatabase(SrvSlot slot, const char* name);

/* Adds a tablespace without tables; 10005 when the name is taken, also by one of the server's own folders, 10039
 * when it is not valid. Needs ALTER_DATABASE. */
SrvResult SrvCreateTablespace(SrvSlot slot, const char* name);

/* Write a new archive, named by the time, under the parameter `archivepath`, and put the database back to one. They
 * need CONTROL_DATABSE. Without `archivepath` the archive answers 10059 and the restore 10011; a damaged archive is
 * 10011, and a name that is no archive 10002. An archive of another database, or one whose volumes have no header, is
 * restored only for a caller connected as the server's own account or as root, or an internal user (10066). */
SrvResult SrvArchiveDb(SrvSlot slot);
SrvResult SrvRestoreArchive(SrvSlot slot, const char* archiveName);

/* Brings a tablespace to a new dictionary, matching tables and fields by name, or adds it when it is new. 10072 when
 * the data does not fit. With an empty name, `image` is a package: a count (4 bytes), then for each dictionary its
 * name, a zero byte, its size (4) and its content. Needs ALTER_DATABASE. 10066 for SYSDB and BLOBDB, which only the
 * server restructures; 10039 for a name that is not valid, 10005 for one of the server's own folders; 10006 when a file
 * would lie behind a symbolic link out of the database directory. Global mutex. */
SrvResult SrvRestructure(SrvSlot slot, const char* dictionary, const void* image, uint32_t size);

/* Rebuilds the keys of an open tablespace, or of all with -1. Needs CONTROL_DATABSE. Global mutex. */
SrvResult SrvReindex(SrvSlot slot, int32_t db);

/* Empties a table, or the whole tablespace with -1; 10012 for another number that is no table of the tablespace. No
 * trigger fires. Needs ALTER_DATABASE. SYSDB and BLOBDB are the server's own: 10066, but for SYSDB's EVENTS. Global
 * mutex. */
SrvResult SrvTruncateFile(SrvSlot slot, int32_t db, int32_t recType);

/* PARAMETERS, TIME, VERSION, STATISTICS AND THE LOG */

/* Reads a parameter; 10059 when it is unknown or has no value. *value is [new].
 *
 *   of the server     dbhome, archivehome, synctimeout, debuglog, allowsameuid, clientchecktimeout, net_lock
 *   of the database   regdbpath, reglmgrname, regcompdatafname, regdbpages, regowlpages, archivepath
 *   maxconnections    the number of slots
 *   volumeid          the serial number of the volume that holds the database
 *   country_table     the text of the database's character table; empty when it has none
 *   fileblob.ALIAS    the size of that blob file
 *   archive.NAME      the size of that archive
 *   checktsp[:NAME]   checks every tablespace, or one, and gives the report; needs CONTROL_DATABSE. Its last line
 *                     is the server's verdict: "Every tablespace checked is consistent." or a count of those not
 *   lastcause         the cause of the refusal of the slot's call before this one, in the server's words (the
 *                     arguments of its error report, "SHOP: ..." say); empty when that call was not refused so */
SrvResult SrvGetServerParam(SrvSlot slot, const char* key, char** value);

/* Stores a parameter of the first two groups; `synctimeout`, `debuglog` and `allowsameuid` take effect at once. Needs
 * CONTROL_DATABSE; a parameter of the server, which every database shares, and `archivepath` and `regcompdatafname`,
 * which name a file or a folder, also need a caller connected as the server's own account or as root (10066
 * otherwise); an internal user needs neither. 10069 for `regdbpath`, `reglmgrname`, `maxconnections`, `volumeid`,
 * "fileblob." and a company data file outside the database directory; 10059 for a key that is not stored, such as
 * `lastcause`, `checktsp` and "archive."; 10006 when the parameter file cannot be saved.
 *
 * `debuglog` is a sum of the categories to trace: 1 all, 2 changes, 4 transactions, 8 connections, 16 queries,
 * 32 parameters, 64 SQL and cursors, 128 locks, 256 administration, 512 warnings about slow work. */
SrvResult SrvSetServerParam(SrvSlot slot, const char* key, const char* value);

/* Seconds since 1970-01-01 UTC. */
SrvResult SrvGetServerTime(SrvSlot ignored, uint32_t* seconds);

/* Four words: major, minor, release and build. `size` must be 16 (10036). *kind becomes 1. */
SrvResult SrvGetKelVersion(uint32_t* kind, int32_t size, uint32_t* version);

/* Fills 264 bytes with the record engine's 64-bit counters of the work done for `slot`. The requester must be logged
 * on. Otherwise the answer is the engine's own status. */
SrvResult SrvRaimaStatistic(SrvSlot requester, SrvSlot slot, SrvWord a3, void* buffer);

/* Appends a line to a log. Level 0 is a message, 1 a warning and 2 an error. The targets, each in a folder "kedblog":
 *
 *   0  the server log, kedbsrv.dav under the home directory
 *   1  the user log, kedbsrv.dav under the directory of the slot's database
 *   2  the debug log, debug.dav beside the user log
 *
 * Without a user, every line goes to the server log; with one, any other target is 12. A log that has passed 1 MiB is
 * moved aside under a name with the date and time, and kept: the server deletes none (see ADMINISTRATION). A user
 * of the server's own account or root (a login name in its database) adds at most 1 MiB a minute, and the users of any
 * other account together 1 MiB a minute and 16 MiB a day: the first line past it is replaced with a warning that lines
 * are dropped, and that line and the rest of the minute's or day's answer 10006.
 *
 * One call writes one line. A final "\n" or "\r\n" ends it, and "\n" is added when there is none; every other control
 * character of `source` and `text` is written as an escape ("\n", "\r", "\t", "\x1B"), so no caller can start a line
 * of his own, and a source that starts with "keldb", "dav-kernel" or "host", the names of the server, the record
 * engine and the host, is written with "client " before it (a line without a user keeps "host"). */
SrvResult SrvWriteDbLog(SrvSlot slot, uint32_t target, uint32_t level, const char* source, const char* text);

/* PLUG-IN PACKAGES (plugin.h)
 *
 * A package or function that is not registered in SYSDB, or not loaded, is 10002. */

/* Load and unload a package for this connection. 10043 when it is older than its registration. */
SrvResult SrvOpenExtPackage(SrvSlot slot, const char* package);
SrvResult SrvCloseExtPackage(SrvSlot slot, const char* package);

/* Calls a function and answers its result. *size is the length of `input` on entry, and that of *output on return.
 * *output is [new] whatever the result, and null when the function hands nothing back. */
SrvResult SrvCallExtFnc(SrvSlot slot, const char* package, const char* function, void* input, void** output,
                        uint32_t* size);

/* NOT AVAILABLE
 *
 * These exist so that clients which look them up can load the library. They always answer 10038. */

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
