// The vocabulary that descriptions, tables and fields share.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "keldb/keldb.h"

namespace keldb {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Where a move goes. Server moves take kFirst to kCurrent; a record list takes every step but kCurrent. Any other step
// raises 2005.
enum class Step : int32_t {
  kFirst = KELDB_CURSOR_FIRST,
  kPrev = KELDB_CURSOR_PREVIOUS,
  kNext = KELDB_CURSOR_NEXT,
  kLast = KELDB_CURSOR_LAST,
  kCurrent = KELDB_CURSOR_CURRENT,
  kBeforeFirst,
};

// Whether found records replace a table's record list or are added to its end.
enum class ListFill { kReplace, kAppend };

// What an operation does when its record or name is not there: give its negative answer, or raise.
enum class IfMissing { kAnswer, kThrow };

// What beginning a transaction does when the user already has one: answer false, or raise 10023.
enum class IfActive { kAnswer, kThrow };

enum class TransactionEnd : uint32_t { kRollback = 0, kCommit = 1 };

enum class SortOrder { kAscending, kDescending };

// For tables that keep several lists of rows: which of them a sort orders.
enum class SortScope { kCurrentList, kAllLists };

enum class Aggregate : int32_t { kCount = 0, kSum = 1, kAverage = 2, kMax = 3, kMin = 4 };

// Switches kept per table in a description. The description acts on 0, 5 and 6; the others belong to in-memory tables.
enum class TableOption : int32_t {
  kWriteByPrimaryKey = 0,      // ModRec and DelRec locate their record by the primary key.
  kKeepPosition = 2,           // The current row survives a reload.
  kCopyLinkValues = 3,         // A new detail row takes its link values from the master.
  kKeepChildlessRows = 4,      // A join also stops on master rows without detail rows.
  kClearBufferOnMiss = 5,      // A replacing key find that fails zeroes the record buffer.
  kHoldBlobsUntilWritten = 6,  // Blob changes wait for the next write of the record.
};
using TableOptions = std::set<TableOption>;

inline TableOptions DefaultTableOptions() { return {TableOption::kClearBufferOnMiss}; }

// (field name, value text) pairs, all of which a record must match.
using FieldConditions = std::vector<std::pair<std::string, std::string>>;

// Value texts by field name.
using FieldColumns = std::map<std::string, std::vector<std::string>>;

// The blob id of a field that refers to no blob.
inline constexpr int32_t kNoBlob = -1;

}  // namespace keldb
