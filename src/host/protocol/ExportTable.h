#pragma once

// The exports that cross the socket. The client library and the host are both driven by this table and know nothing
// else about any export. One that is not listed, as those of the life cycle are not, cannot be reached from outside.
//
// A request names its export by the row's index: add rows at the end, or raise kProtocolVersion.

#include <cstdint>
#include <iterator>
#include <string_view>

#include "host/protocol/Export.h"
#include "keldb/keldb.h"

namespace keldb::host {
namespace rows {

using enum Export::Kind;
using Role = Argument::Role;
using Shape = Argument::Shape;

// `size` is the index of the argument that gives the size. For New it is read after the call.
constexpr Argument Bytes(int8_t size) { return {.shape = Shape::kBytes, .sizeFrom = size}; }
constexpr Argument Changed(int8_t size) { return {.shape = Shape::kBytes, .written = true, .sizeFrom = size}; }
constexpr Argument KeyValue(int8_t size) { return {.shape = Shape::kBytes, .role = Role::kKeyValue, .sizeFrom = size}; }
constexpr Argument Search(int8_t size) { return {.shape = Shape::kIndirect, .sizeFrom = size}; }
constexpr Argument Image(int8_t size) { return {.shape = Shape::kIndirect, .written = true, .sizeFrom = size}; }
constexpr Argument New(int8_t size) { return {.shape = Shape::kNewBytes, .sizeFrom = size}; }
constexpr Argument TextOf(int8_t size) { return {.shape = Shape::kText, .sizeFrom = size}; }
constexpr Argument StoredBlob(int8_t size) {
  return {.shape = Shape::kBytes, .role = Role::kStoredBlob, .sizeFrom = size};
}

template <class Block>
constexpr Argument In(Role role = Role::kData) {
  return {.shape = Shape::kBytes, .role = role, .fixedSize = sizeof(Block)};
}

// An output travels both ways, so that one which the server leaves alone keeps the caller's value.
template <class Block>
constexpr Argument Out() {
  return {.shape = Shape::kBytes, .written = true, .fixedSize = sizeof(Block)};
}

inline constexpr Argument kUnread = {.shape = Shape::kUnread};
inline constexpr Argument kWord = {.shape = Shape::kWord};
inline constexpr Argument kSlot = {.shape = Shape::kWord, .role = Role::kOwnSlot};
inline constexpr Argument kSlotOrNone = {.shape = Shape::kWord, .role = Role::kSlotOrNone};
inline constexpr Argument kIgnoredSlot = {.shape = Shape::kWord, .role = Role::kIgnoredSlot};
inline constexpr Argument kText = {.shape = Shape::kText};
inline constexpr Argument kDatabase = {.shape = Shape::kText, .role = Role::kDatabaseName};
inline constexpr Argument kNewText = {.shape = Shape::kNewText};
inline constexpr Argument kSize = In<uint32_t>();
inline constexpr Argument kNumber = Out<uint32_t>();
inline constexpr Argument kKillRequest = In<SrvKillRequest>(Role::kKillRequest);

inline constexpr Export kExports[] = {
    // Connection and users
    Declared<decltype(SrvCreateDbHandler)>::As("SrvCreateDbHandler", kReserve, kNumber),
    Declared<decltype(SrvInitUserEx)>::As("SrvInitUserEx", kLogin, kSlot, In<SrvInitBlock>()),
    Declared<decltype(SrvLogoffUser)>::As("SrvLogoffUser", kLogoff, kSlot),
    Declared<decltype(SrvFreeDbHandler)>::As("SrvFreeDbHandler", kLogoff, kSlot),
    Declared<decltype(SrvKillUser)>::As("SrvKillUser", kWord, kKillRequest),
    Declared<decltype(SrvGetUserCount)>::As("SrvGetUserCount", kWithoutLogin),
    Declared<decltype(SrvGetMaxuser)>::As("SrvGetMaxuser", kWithoutLogin),
    Declared<decltype(SrvGetMaxuserLimit)>::As("SrvGetMaxuserLimit", kWithoutLogin),
    Declared<decltype(SrvGetUserInfo)>::As("SrvGetUserInfo", kSlot, Out<SrvUserInfo>()),
    Declared<decltype(SrvGetUserStatus)>::As("SrvGetUserStatus", kSlot, kWord),
    Declared<decltype(SrvGetCookie)>::As("SrvGetCookie", kSlot, kNumber),
    Declared<decltype(SrvSetCode)>::As("SrvSetCode", kSlot, kWord, TextOf(1)),
    Declared<decltype(SrvisFalse)>::As("SrvisFalse", kSlot),

    // Databases and descriptions
    Declared<decltype(SrvOpenDb)>::As("SrvOpenDb", kSlot, kWord),
    Declared<decltype(SrvOpenDbEx)>::As("SrvOpenDbEx", kSlot, kWord, kText),
    Declared<decltype(SrvOpenDbExA)>::As("SrvOpenDbExA", kSlot, kWord, kText, kWord),
    Declared<decltype(SrvCloseDb)>::As("SrvCloseDb", kSlot, kWord),
    Declared<decltype(SrvGetDbDescription)>::As("SrvGetDbDescription", kSlot, kWord, New(3), kNumber),
    Declared<decltype(SrvGetCompanyDataFile)>::As("SrvGetCompanyDataFile", kSlot, New(2), kNumber),
    Declared<decltype(SrvGetServiceNames)>::As("SrvGetServiceNames", kWithoutLogin, kSlotOrNone, New(2), kNumber,
                                               kNumber),
    Declared<decltype(SrvGetV3FileInfo)>::As("SrvGetV3FileInfo", kWithoutLogin, kIgnoredSlot, kDatabase, kText, kNumber,
                                             kNumber, kNumber),
    Declared<decltype(SrvGetAllBinaryDescriptor)>::As("SrvGetAllBinaryDescriptor", kWithoutLogin, kIgnoredSlot,
                                                      kDatabase, New(3), kNumber),

    // Record changes
    Declared<decltype(SrvNewRec)>::As("SrvNewRec", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvModRec)>::As("SrvModRec", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvDelRec)>::As("SrvDelRec", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvNew)>::As("SrvNew", kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread),
    Declared<decltype(SrvModify)>::As("SrvModify", kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread),
    Declared<decltype(SrvDelete)>::As("SrvDelete", kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread),
    Declared<decltype(SrvIncFld)>::As("SrvIncFld", kSlot, kWord, kWord, kWord, kWord, Image(4)),
    Declared<decltype(SrvIncSysFld)>::As("SrvIncSysFld", kSlot, kWord, kWord, kWord, kNumber),
    Declared<decltype(SrvGetNextId)>::As("SrvGetNextId", kSlot, kText, kNumber),

    // Finds, moves and reads
    Declared<decltype(SrvDefineKey)>::As("SrvDefineKey", kSlot, kWord, kWord, kWord),
    Declared<decltype(SrvFindRec)>::As("SrvFindRec", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvFindRecNext)>::As("SrvFindRecNext", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvFindRecPrev)>::As("SrvFindRecPrev", kSlot, kWord, kWord, kWord, Image(3)),
    Declared<decltype(SrvFirstRec)>::As("SrvFirstRec", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvLastRec)>::As("SrvLastRec", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvNextRec)>::As("SrvNextRec", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvPrevRec)>::As("SrvPrevRec", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvReadCurrentRec)>::As("SrvReadCurrentRec", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvFindByKey)>::As("SrvFindByKey", kSlot, kWord, kWord, kUnread, KeyValue(5), kWord, New(5)),
    Declared<decltype(SrvStepToRelative)>::As("SrvStepToRelative", kSlot, kWord, kWord, kWord),
    Declared<decltype(SrvGetRecSize)>::As("SrvGetRecSize", kSlot, kWord, kWord, kNumber),
    Declared<decltype(SrvFindRecEx)>::As("SrvFindRecEx", kSlot, kWord, kWord, kWord, Changed(3), kNumber, New(5)),
    Declared<decltype(SrvFirstRecEx)>::As("SrvFirstRecEx", kSlot, kWord, kWord, kSize, New(3), kNumber, New(5)),
    Declared<decltype(SrvLastRecEx)>::As("SrvLastRecEx", kSlot, kWord, kWord, kSize, New(3), kNumber, New(5)),
    Declared<decltype(SrvNextRecEx)>::As("SrvNextRecEx", kSlot, kWord, kWord, kSize, New(3), kNumber, New(5)),
    Declared<decltype(SrvPrevRecEx)>::As("SrvPrevRecEx", kSlot, kWord, kWord, kSize, New(3), kNumber, New(5)),

    // Lists and counts
    Declared<decltype(SrvFindList)>::As("SrvFindList", kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord),
    Declared<decltype(SrvFindListOr)>::As("SrvFindListOr", kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord),
    Declared<decltype(SrvFind)>::As("SrvFind", kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord),
    Declared<decltype(SrvFindGreater)>::As("SrvFindGreater", kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord),
    Declared<decltype(SrvFindLess)>::As("SrvFindLess", kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord),
    Declared<decltype(SrvFindBetween)>::As("SrvFindBetween", kSlot, kWord, kWord, Bytes(7), Bytes(7), New(7), kWord,
                                           kNumber),
    Declared<decltype(SrvGetAllRec)>::As("SrvGetAllRec", kSlot, kWord, kWord, kNumber, New(3)),
    Declared<decltype(SrvGetCount)>::As("SrvGetCount", kSlot, kWord, kWord, kNumber),
    Declared<decltype(SrvGetConditionedCount)>::As("SrvGetConditionedCount", kSlot, kWord, kWord, kNumber, kWord,
                                                   Bytes(4), Bytes(4), kWord),

    // Relation groups
    Declared<decltype(SrvNewRelationGroup)>::As("SrvNewRelationGroup", kSlot, kWord, kWord),
    Declared<decltype(SrvAddRelationGroup)>::As("SrvAddRelationGroup", kSlot, kWord, kWord),
    Declared<decltype(SrvAddParent)>::As("SrvAddParent", kSlot, kWord, kWord, kWord, kWord, kWord, kWord, kUnread),
    Declared<decltype(SrvAddChild)>::As("SrvAddChild", kSlot, kWord, kWord, kWord, kWord, kWord, kWord, kUnread),
    Declared<decltype(SrvSetRelationGroup)>::As("SrvSetRelationGroup", kSlot, kWord, kWord, kWord),
    Declared<decltype(SrvGetList)>::As("SrvGetList", kSlot, kWord, kWord, kNumber, New(3)),

    // Transactions and locks
    Declared<decltype(SrvBeginTransaction)>::As("SrvBeginTransaction", kSlot, kText, kWord, Bytes(2)),
    Declared<decltype(SrvAddToTransaction)>::As("SrvAddToTransaction", kSlot, kWord, Bytes(1)),
    Declared<decltype(SrvLockRecords)>::As("SrvLockRecords", kSlot, kWord, Bytes(1)),
    Declared<decltype(SrvEndTransaction)>::As("SrvEndTransaction", kSlot, kWord),
    Declared<decltype(SrvUnlockRecords)>::As("SrvUnlockRecords", kSlot),
    Declared<decltype(SrvLockRecord)>::As("SrvLockRecord", kSlot, kWord, kWord, kWord),
    Declared<decltype(SrvUnlockRecord)>::As("SrvUnlockRecord", kSlot, kWord, kWord, kWord),
    Declared<decltype(SrvWhoMadeLock)>::As("SrvWhoMadeLock", kSlot, kWord, kWord, kWord,
                                           Out<decltype(SrvLockRow::owner)>()),
    Declared<decltype(SrvGetRecLocks)>::As("SrvGetRecLocks", kSlot, kNumber, New(1)),

    // Blobs, data files and blob streams
    Declared<decltype(SrvOpenBlob)>::As("SrvOpenBlob", kSlot, kWord, kText),
    Declared<decltype(SrvNewBlob)>::As("SrvNewBlob", kSlot, kNumber, kWord, StoredBlob(2)),
    Declared<decltype(SrvFindBlob)>::As("SrvFindBlob", kSlot, kWord, kNumber, New(2)),
    Declared<decltype(SrvDelBlob)>::As("SrvDelBlob", kSlot, kWord),
    Declared<decltype(SrvNewBlobEx)>::As("SrvNewBlobEx", kSlot, kWord, kNumber, kWord, StoredBlob(3)),
    Declared<decltype(SrvFindBlobEx)>::As("SrvFindBlobEx", kSlot, kWord, kWord, kNumber, New(3)),
    Declared<decltype(SrvDelBlobEx)>::As("SrvDelBlobEx", kSlot, kWord, kWord),
    Declared<decltype(SrvFindData)>::As("SrvFindData", kSlot, kNumber, New(3), kWord, kWord, kWord, kWord),
    Declared<decltype(SrvWriteData)>::As("SrvWriteData", kSlot, kWord, Image(1), kNumber, kWord, kWord),
    Declared<decltype(SrvCreateBlobStream)>::As("SrvCreateBlobStream", kSlot, kWord, kNumber),
    Declared<decltype(SrvWriteBlobStream)>::As("SrvWriteBlobStream", kSlot, kWord, kWord, Bytes(2)),
    Declared<decltype(SrvReadBlobStream)>::As("SrvReadBlobStream", kSlot, kWord, kNumber, New(2)),
    Declared<decltype(SrvCloseBlobStream)>::As("SrvCloseBlobStream", kSlot, kWord, kWord),
    Declared<decltype(SrvDestroyBlobStream)>::As("SrvDestroyBlobStream", kSlot, kWord),

    // Cursors, bookmarks and SQL
    Declared<decltype(SrvCursorCreate)>::As("SrvCursorCreate", kSlot, kWord, kWord, kWord, kNumber),
    Declared<decltype(SrvCursorDrop)>::As("SrvCursorDrop", kSlot, kWord),
    Declared<decltype(SrvCursorOperation)>::As("SrvCursorOperation", kSlot, kWord, kWord, kWord, New(3)),
    Declared<decltype(SrvBookmarkCreate)>::As("SrvBookmarkCreate", kSlot, kWord, kWord, kNumber),
    Declared<decltype(SrvBookmarkDrop)>::As("SrvBookmarkDrop", kSlot, kWord),
    Declared<decltype(SrvBookmarkOperation)>::As("SrvBookmarkOperation", kSlot, kWord, kWord),
    Declared<decltype(SrvSqlOperation)>::As("SrvSqlOperation", kSlot, kText, kWord),
    Declared<decltype(SrvSqlGetResultText)>::As("SrvSqlGetResultText", kSlot, kNewText),
    Declared<decltype(SrvSqlGetResult)>::As("SrvSqlGetResult", kSlot, kNumber, kNumber, New(4), kNumber, kNewText),

    // Administration
    Declared<decltype(SrvCreateDatabase)>::As("SrvCreateDatabase", kWithoutLogin, kWord, kText, kText, kText),
    Declared<decltype(SrvDropDatabase)>::As("SrvDropDatabase", kWithoutLogin, kSlotOrNone, kText),
    Declared<decltype(SrvCreateTablespace)>::As("SrvCreateTablespace", kSlot, kText),
    Declared<decltype(SrvRestoreArchive)>::As("SrvRestoreArchive", kSlot, kText),
    Declared<decltype(SrvArchiveDb)>::As("SrvArchiveDb", kSlot),
    Declared<decltype(SrvRestructure)>::As("SrvRestructure", kSlot, kText, Bytes(3), kWord),
    Declared<decltype(SrvReindex)>::As("SrvReindex", kSlot, kWord),
    Declared<decltype(SrvTruncateFile)>::As("SrvTruncateFile", kSlot, kWord, kWord),

    // Parameters, time, version, statistics, log and plug-ins
    Declared<decltype(SrvGetServerParam)>::As("SrvGetServerParam", kSlot, kText, kNewText),
    Declared<decltype(SrvSetServerParam)>::As("SrvSetServerParam", kSlot, kText, kText),
    Declared<decltype(SrvGetServerTime)>::As("SrvGetServerTime", kWithoutLogin, kIgnoredSlot, kNumber),
    Declared<decltype(SrvGetKelVersion)>::As("SrvGetKelVersion", kWithoutLogin, kNumber, kWord, Changed(1)),
    Declared<decltype(SrvRaimaStatistic)>::As("SrvRaimaStatistic", kSlot, kWord, kUnread, Out<uint8_t[264]>()),
    Declared<decltype(SrvWriteDbLog)>::As("SrvWriteDbLog", kWithoutLogin, kSlotOrNone, kWord, kWord, kText, kText),
    Declared<decltype(SrvOpenExtPackage)>::As("SrvOpenExtPackage", kSlot, kText),
    Declared<decltype(SrvCloseExtPackage)>::As("SrvCloseExtPackage", kSlot, kText),
    Declared<decltype(SrvCallExtFnc)>::As("SrvCallExtFnc", kSlot, kText, kText, Changed(5), New(5), kNumber),
    Declared<decltype(SrvCreateDatabaseEx)>::As("SrvCreateDatabaseEx", kWithoutLogin, kWord, kText, kText, kText,
                                                kText),
};

}  // namespace rows

using rows::kExports;

inline constexpr uint16_t kProtocolVersion = 1;

// A row of the table, found by its name while compiling.
struct ExportId {
  consteval ExportId(const char* name) {  // NOLINT: implicit
    while (kExports[index].name != name) ++index;
  }

  uint16_t index = 0;
};

}  // namespace keldb::host
