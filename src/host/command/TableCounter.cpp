#include "host/command/TableCounter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "dictionary/DbStruct.h"
#include "dictionary/Entries.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/ServerCall.h"
#include "utils/file/DatabaseFiles.h"

namespace keldb::host {

std::optional<DboEntry> OptionsOf(const DavTable& table, const std::string& folder) {
  const std::optional<std::string> options = platform::ReadFile(
      platform::ResolvePath(platform::JoinPath(folder, table.GetDbDesc()->GetDbName() + kOptionsExtension)));
  if (!options || table.recordId() < kFirstRecordType) return std::nullopt;
  const size_t index = static_cast<size_t>(table.recordId() - kFirstRecordType);
  // A last entry counts the others.
  if (options->size() / sizeof(DboEntry) <= index + 1) return std::nullopt;
  DboEntry entry{};
  std::memcpy(&entry, options->data() + index * sizeof(DboEntry), sizeof entry);
  return entry;
}

std::optional<TableCounter> TableCounter::Of(const DavTable& table, const std::string& folder) {
  const std::optional<DboEntry> options = OptionsOf(table, folder);
  if (!options) return std::nullopt;
  const DboEntry& entry = *options;
  const DbStruct& dictionary = table.GetDbDesc()->dictionary();
  if (entry.idField < 0 || !dictionary.HasField(table.recordId(), entry.idField) ||
      !dictionary.HasField(entry.counterRecType, entry.counterField)) {
    return std::nullopt;
  }
  return TableCounter(dictionary.GetFieldName(entry.idField), dictionary.GetRecordName(entry.counterRecType),
                      dictionary.GetFieldName(entry.counterField));
}

void TableCounter::Note(const DavTable& table) {
  largest_ = std::max<int64_t>(largest_, table.FieldByName(idField_).AsLong());
}

void TableCounter::StandPastNoted(const DavTable& table) const {
  // The largest id leaves a counter of 32 bits with nothing to stand at.
  if (largest_ == 0 || largest_ >= std::numeric_limits<int32_t>::max()) return;
  DavTable counter(table.GetDbDesc(), counterTable_);
  const SrvLockRequest lock = {table.GetDbDesc()->GetDbNumber(), counter.recordId(), 'w'};
  ThrowIfFailed(ServerFunctions().pfAddToTransaction(table.GetDbDesc()->GetUserHandle(), sizeof lock, &lock),
                counterTable_);
  DavFld& next = counter.FieldByName(counterField_);
  const auto past = static_cast<int32_t>(largest_ + 1);
  if (!counter.Move(Step::kFirst)) {
    counter.ClearBuffer();
    next.SetLong(past);
    counter.NewRec();
  } else if (next.AsLong() < past) {
    next.SetLong(past);
    counter.ModRec(IfMissing::kThrow);
  }
}

}  // namespace keldb::host
