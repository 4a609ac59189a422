/*
 * Maps each operation code to the log category under which it is reported. The table is built
 * during compilation and never changes, so lookups need no lock and no initialisation order.
 */
#include "server/session/Op.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace keldb {
namespace {

using enum Op;

// The array is indexed by the numeric value of the op, and its size comes from kDestroyBlobStream,
// which must therefore stay the highest value. Listing an op beyond it stops the compilation, as
// the index is checked in a constant expression. An op in no list keeps the category whose value
// is zero.
constexpr auto kCategories = [] {
  std::array<LogCategory, static_cast<size_t>(kDestroyBlobStream) + 1> table{};
  const auto add = [&table](LogCategory category, std::initializer_list<Op> ops) {
    // An op named in two lists would silently take the category of the later one.
    for (const Op op : ops) table[static_cast<size_t>(op)] = category;
  };
  add(kLogDml, {kNewRec, kDelRec, kModRec, kIncFld, kNewBlob, kDelBlob, kIncSysFld, kWriteData, kGetNextId, kCallExtFnc,
                kCreateBlobStream, kWriteBlobStream, kReadBlobStream, kCloseBlobStream});
  add(kLogTransaction, {kBeginTransaction, kEndTransaction, kAddToTransaction});
  add(kLogConnect, {kOpenDb, kCloseDb, kLogoffUser, kUserLogon, kSetCode, kOpenBlob, kOpenExtPackage, kCloseExtPackage,
                    kCreateDbHandler, kDataLinks});
  add(kLogQuery,
      {kFindRec,        kFirstRec,       kLastRec,     kNextRec,    kPrevRec,   kFindList,  kFindGreater,
       kFindLess,       kGetList,        kFindRecEx,   kFirstRecEx, kLastRecEx, kNextRecEx, kPrevRecEx,
       kGetAllRec,      kFindRecNext,    kFindRecPrev, kGetCount,   kFindByKey, kFindBlob,  kGetConditionedCount,
       kStepToRelative, kReadCurrentRec, kFindData});
  add(kLogParameters, {kGetRecSize, kGetUserInfo, kGetUserStatus, kStatistic, kGetDbDescription, kGetCompanyDataFile,
                       kGetServerParam, kGetServiceNames});
  add(kLogSql, {kSqlOperation, kSqlGetResult, kSqlGetResultText, kCursorCreate, kCursorDrop, kCursorOperation,
                kBookmarkCreate, kBookmarkDrop, kBookmarkOperation});
  add(kLogLocking, {kLockRecord, kUnlockRecord, kWhoMadeLock, kLockRecords, kUnlockRecords, kGetRecLocks});
  add(kLogDdl, {kArchiveDb, kRestoreArchive, kCreateDatabase, kDropDatabase, kCreateTablespace, kReindex});
  return table;
}();

}  // namespace

// kNone is answered before the table is read, so its own value need not be a valid index.
LogCategory CategoryOf(Op op) { return op == kNone ? kLogNone : kCategories[static_cast<size_t>(op)]; }

}  // namespace keldb
