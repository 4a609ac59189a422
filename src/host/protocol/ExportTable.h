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

// Each row: the export, who may make the call (kOnSlot when not given), and its arguments.
// clang-format off
#define KELDB_EXPORT_ROWS(ROW)                                                                                      \
  /* Connection and users */                                                                                        \
  ROW(SrvCreateDbHandler, kReserve, kNumber)                                                                        \
  ROW(SrvInitUserEx, kLogin, kSlot, In<SrvInitBlock>())                                                             \
  ROW(SrvLogoffUser, kLogoff, kSlot)                                                                                \
  ROW(SrvFreeDbHandler, kLogoff, kSlot)                                                                             \
  ROW(SrvKillUser, kWord, kKillRequest)                                                                             \
  ROW(SrvGetUserCount, kWithoutLogin)                                                                               \
  ROW(SrvGetMaxuser, kWithoutLogin)                                                                                 \
  ROW(SrvGetMaxuserLimit, kWithoutLogin)                                                                            \
  ROW(SrvGetUserInfo, kSlot, Out<SrvUserInfo>())                                                                    \
  ROW(SrvGetUserStatus, kSlot, kWord)                                                                               \
  ROW(SrvGetCookie, kSlot, kNumber)                                                                                 \
  ROW(SrvSetCode, kSlot, kWord, TextOf(1))                                                                          \
  ROW(SrvisFalse, kSlot)                                                                                            \
  /* Databases and descriptions */                                                                                  \
  ROW(SrvOpenDb, kSlot, kWord)                                                                                      \
  ROW(SrvOpenDbEx, kSlot, kWord, kText)                                                                             \
  ROW(SrvOpenDbExA, kSlot, kWord, kText, kWord)                                                                     \
  ROW(SrvCloseDb, kSlot, kWord)                                                                                     \
  ROW(SrvGetDbDescription, kSlot, kWord, New(3), kNumber)                                                           \
  ROW(SrvGetCompanyDataFile, kSlot, New(2), kNumber)                                                                \
  ROW(SrvGetServiceNames, kWithoutLogin, kSlotOrNone, New(2), kNumber, kNumber)                                     \
  ROW(SrvGetV3FileInfo, kWithoutLogin, kIgnoredSlot, kDatabase, kText, kNumber, kNumber, kNumber)                   \
  ROW(SrvGetAllBinaryDescriptor, kWithoutLogin, kIgnoredSlot, kDatabase, New(3), kNumber)                           \
  /* Record changes */                                                                                              \
  ROW(SrvNewRec, kSlot, kWord, kWord, kWord, Image(3))                                                              \
  ROW(SrvModRec, kSlot, kWord, kWord, kWord, Image(3))                                                              \
  ROW(SrvDelRec, kSlot, kWord, kWord, kWord, Image(3))                                                              \
  ROW(SrvNew, kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread)                                               \
  ROW(SrvModify, kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread)                                            \
  ROW(SrvDelete, kSlot, kWord, kWord, kSize, Image(3), kUnread, kUnread)                                            \
  ROW(SrvIncFld, kSlot, kWord, kWord, kWord, kWord, Image(4))                                                       \
  ROW(SrvIncSysFld, kSlot, kWord, kWord, kWord, kNumber)                                                            \
  ROW(SrvGetNextId, kSlot, kText, kNumber)                                                                          \
  /* Finds, moves and reads */                                                                                      \
  ROW(SrvDefineKey, kSlot, kWord, kWord, kWord)                                                                     \
  ROW(SrvFindRec, kSlot, kWord, kWord, kWord, Image(3))                                                             \
  ROW(SrvFindRecNext, kSlot, kWord, kWord, kWord, Image(3))                                                         \
  ROW(SrvFindRecPrev, kSlot, kWord, kWord, kWord, Image(3))                                                         \
  ROW(SrvFirstRec, kSlot, kWord, kWord, kWord, New(3))                                                              \
  ROW(SrvLastRec, kSlot, kWord, kWord, kWord, New(3))                                                               \
  ROW(SrvNextRec, kSlot, kWord, kWord, kWord, New(3))                                                               \
  ROW(SrvPrevRec, kSlot, kWord, kWord, kWord, New(3))                                                               \
  ROW(SrvReadCurrentRec, kSlot, kWord, kWord, kWord, New(3))                                                        \
  ROW(SrvFindByKey, kSlot, kWord, kWord, kUnread, KeyValue(5), kWord, New(5))                                       \
  ROW(SrvStepToRelative, kSlot, kWord, kWord, kWord)                                                                \
  ROW(SrvGetRecSize, kSlot, kWord, kWord, kNumber)                                                                  \
  ROW(SrvFindRecEx, kSlot, kWord, kWord, kWord, Changed(3), kNumber, New(5))                                        \
  ROW(SrvFirstRecEx, kSlot, kWord, kWord, kSize, New(3), kNumber, New(5))                                           \
  ROW(SrvLastRecEx, kSlot, kWord, kWord, kSize, New(3), kNumber, New(5))                                            \
  ROW(SrvNextRecEx, kSlot, kWord, kWord, kSize, New(3), kNumber, New(5))                                            \
  ROW(SrvPrevRecEx, kSlot, kWord, kWord, kSize, New(3), kNumber, New(5))                                            \
  /* Lists and counts */                                                                                            \
  ROW(SrvFindList, kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord)                                          \
  ROW(SrvFindListOr, kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord)                                        \
  ROW(SrvFind, kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord)                                              \
  ROW(SrvFindGreater, kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord)                                       \
  ROW(SrvFindLess, kSlot, kNumber, Search(1), New(1), kWord, kWord, kWord)                                          \
  ROW(SrvFindBetween, kSlot, kWord, kWord, Bytes(7), Bytes(7), New(7), kWord, kNumber)                              \
  ROW(SrvGetAllRec, kSlot, kWord, kWord, kNumber, New(3))                                                           \
  ROW(SrvGetCount, kSlot, kWord, kWord, kNumber)                                                                    \
  ROW(SrvGetConditionedCount, kSlot, kWord, kWord, kNumber, kWord, Bytes(4), Bytes(4), kWord)                       \
  /* Relation groups */                                                                                             \
  ROW(SrvNewRelationGroup, kSlot, kWord, kWord)                                                                     \
  ROW(SrvAddRelationGroup, kSlot, kWord, kWord)                                                                     \
  ROW(SrvAddParent, kSlot, kWord, kWord, kWord, kWord, kWord, kWord, kUnread)                                       \
  ROW(SrvAddChild, kSlot, kWord, kWord, kWord, kWord, kWord, kWord, kUnread)                                        \
  ROW(SrvSetRelationGroup, kSlot, kWord, kWord, kWord)                                                              \
  ROW(SrvGetList, kSlot, kWord, kWord, kNumber, New(3))                                                             \
  /* Transactions and locks */                                                                                      \
  ROW(SrvBeginTransaction, kSlot, kText, kWord, Bytes(2))                                                           \
  ROW(SrvAddToTransaction, kSlot, kWord, Bytes(1))                                                                  \
  ROW(SrvLockRecords, kSlot, kWord, Bytes(1))                                                                       \
  ROW(SrvEndTransaction, kSlot, kWord)                                                                              \
  ROW(SrvUnlockRecords, kSlot)                                                                                      \
  ROW(SrvLockRecord, kSlot, kWord, kWord, kWord)                                                                    \
  ROW(SrvUnlockRecord, kSlot, kWord, kWord, kWord)                                                                  \
  ROW(SrvWhoMadeLock, kSlot, kWord, kWord, kWord, Out<decltype(SrvLockRow::owner)>())                               \
  ROW(SrvGetRecLocks, kSlot, kNumber, New(1))                                                                       \
  /* Blobs, data files and blob streams */                                                                          \
  ROW(SrvOpenBlob, kSlot, kWord, kText)                                                                             \
  ROW(SrvNewBlob, kSlot, kNumber, kWord, StoredBlob(2))                                                             \
  ROW(SrvFindBlob, kSlot, kWord, kNumber, New(2))                                                                   \
  ROW(SrvDelBlob, kSlot, kWord)                                                                                     \
  ROW(SrvNewBlobEx, kSlot, kWord, kNumber, kWord, StoredBlob(3))                                                    \
  ROW(SrvFindBlobEx, kSlot, kWord, kWord, kNumber, New(3))                                                          \
  ROW(SrvDelBlobEx, kSlot, kWord, kWord)                                                                            \
  ROW(SrvFindData, kSlot, kNumber, New(3), kWord, kWord, kWord, kWord)                                              \
  ROW(SrvWriteData, kSlot, kWord, Image(1), kNumber, kWord, kWord)                                                  \
  ROW(SrvCreateBlobStream, kSlot, kWord, kNumber)                                                                   \
  ROW(SrvWriteBlobStream, kSlot, kWord, kWord, Bytes(2))                                                            \
  ROW(SrvReadBlobStream, kSlot, kWord, kNumber, New(2))                                                             \
  ROW(SrvCloseBlobStream, kSlot, kWord, kWord)                                                                      \
  ROW(SrvDestroyBlobStream, kSlot, kWord)                                                                           \
  /* Cursors, bookmarks and SQL */                                                                                  \
  ROW(SrvCursorCreate, kSlot, kWord, kWord, kWord, kNumber)                                                         \
  ROW(SrvCursorDrop, kSlot, kWord)                                                                                  \
  ROW(SrvCursorOperation, kSlot, kWord, kWord, kWord, New(3))                                                       \
  ROW(SrvBookmarkCreate, kSlot, kWord, kWord, kNumber)                                                              \
  ROW(SrvBookmarkDrop, kSlot, kWord)                                                                                \
  ROW(SrvBookmarkOperation, kSlot, kWord, kWord)                                                                    \
  ROW(SrvSqlOperation, kSlot, kText, kWord)                                                                         \
  ROW(SrvSqlGetResultText, kSlot, kNewText)                                                                         \
  ROW(SrvSqlGetResult, kSlot, kNumber, kNumber, New(4), kNumber, kNewText)                                          \
  /* Administration */                                                                                              \
  ROW(SrvCreateDatabase, kWithoutLogin, kWord, kText, kText, kText)                                                 \
  ROW(SrvDropDatabase, kWithoutLogin, kSlotOrNone, kText)                                                           \
  ROW(SrvCreateTablespace, kSlot, kText)                                                                            \
  ROW(SrvRestoreArchive, kSlot, kText)                                                                              \
  ROW(SrvArchiveDb, kSlot)                                                                                          \
  ROW(SrvRestructure, kSlot, kText, Bytes(3), kWord)                                                                \
  ROW(SrvReindex, kSlot, kWord)                                                                                     \
  ROW(SrvTruncateFile, kSlot, kWord, kWord)                                                                         \
  /* Parameters, time, version, statistics, log and plug-ins */                                                     \
  ROW(SrvGetServerParam, kSlot, kText, kNewText)                                                                    \
  ROW(SrvSetServerParam, kSlot, kText, kText)                                                                       \
  ROW(SrvGetServerTime, kWithoutLogin, kIgnoredSlot, kNumber)                                                       \
  ROW(SrvGetKelVersion, kWithoutLogin, kNumber, kWord, Changed(1))                                                  \
  ROW(SrvRaimaStatistic, kSlot, kWord, kUnread, Out<uint8_t[264]>())                                                \
  ROW(SrvWriteDbLog, kWithoutLogin, kSlotOrNone, kWord, kWord, kText, kText)                                        \
  ROW(SrvOpenExtPackage, kSlot, kText)                                                                              \
  ROW(SrvCloseExtPackage, kSlot, kText)                                                                             \
  ROW(SrvCallExtFnc, kSlot, kText, kText, Changed(5), New(5), kNumber)                                              \
  ROW(SrvCreateDatabaseEx, kWithoutLogin, kWord, kText, kText, kText, kText)
// clang-format on

#define KELDB_EXPORT_ROW(name, ...) Declared<decltype(name)>::As(#name, __VA_ARGS__),
inline constexpr Export kExports[] = {KELDB_EXPORT_ROWS(KELDB_EXPORT_ROW)};
#undef KELDB_EXPORT_ROW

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
