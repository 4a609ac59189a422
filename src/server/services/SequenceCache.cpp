/*
 * Serves sequence values from reservations in memory and keeps the table's rows in step with them.
 * A draw tries the cached entry first; if that yields nothing, it opens SYSDB, tries again, and
 * then reads, compares and advances the row under the table's write lock. The entry is stored only
 * after the row has been written. A user's change to a row replaces or removes its entry, and
 * saving empties the cache before it writes unused values back.
 */
#include "server/services/SequenceCache.h"

#include "server/services/SysDb.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr std::string_view kTable = "Sequencies";

std::string ReadName(const DavTable& table) { return ToUpper(table.FieldByName("seq_name").AsText()); }

SequenceRow ReadRow(const DavTable& table) {
  return {.value = table.FieldByName("seq_id").AsLong(),
          .minimum = table.FieldByName("seq_min").AsLong(),
          .maximum = table.FieldByName("seq_max").AsLong(),
          .step = table.FieldByName("seq_step").AsLong(),
          .cacheSize = table.FieldByName("seq_chace").AsLong(),
          .recycle = table.FieldByName("seq_recycle").AsLong() != 0};
}

// Leaves the found row in the table's record buffer, where ReadRow and WriteValue expect it. A
// name longer than the field is answered as not found before it gets into that buffer.
bool FindRow(DavTable& table, const std::string& name) {
  if (name.size() > static_cast<size_t>(table.GetFieldSize("seq_name", true))) return false;
  table.FieldByName("seq_name").SetText(name);
  return table.FindRecByKey("seq_name");
}

// Changes one field of the row that FindRow has just read; the others go back as they were read.
void WriteValue(DavTable& table, int32_t value) {
  table.FieldByName("seq_id").SetLong(value);
  table.ModRec(IfMissing::kThrow);
}

}  // namespace

void SequenceCache::LoadSequences(SrvSlot sessionSlot) {
  try {
    SysDb sysDb(sessionSlot);
    DavTable table = sysDb.AllRows(kTable);
    while (table.ListNext()) {
      // Taken anew for each row, so that draws can get in between while a long table loads.
      const std::lock_guard lock(mutex_);
      // emplace leaves an entry that is already there alone, so a reservation made by a draw
      // during the loading is not replaced.
      sequences_.emplace(ReadName(table), ReadRow(table));
    }
  } catch (const KelExceptBase&) {
    ReportCurrentException(sessionSlot);
  }
}

int32_t SequenceCache::NextSequenceValue(SrvSlot sessionSlot, std::string_view name) {
  const std::string key = ToUpper(name);
  if (const auto value = DrawReserved(key)) return *value;

  // The slot's lock lets one thread at a time reserve, and the one before may just have done so.
  SysDb sysDb(sessionSlot);
  if (const auto value = DrawReserved(key)) return *value;

  DavTable table = sysDb.Table(kTable);
  std::optional<SrvSequence> sequence;
  int32_t value = 0;
  // Reading, comparing and writing share one lock; otherwise another writer could change the row
  // after the comparison and be overwritten.
  table.WithWriteLock([&] {
    if (!FindRow(table, key)) Throw(kNotFound, key);
    const SequenceRow row = ReadRow(table);
    sequence = FindSequence(key);
    // An entry made from a different row is dropped with its unused values, and the draw starts
    // from the row as it is now. If the rows match, the entry carries on.
    if (!sequence || sequence->row() != row) sequence.emplace(row);
    value = sequence->DrawAndReserve();
    WriteValue(table, sequence->row().value);
  });
  // Reached only when the write has succeeded: an exception leaves the cached entry as it was.
  Store(key, *sequence);
  return value;
}

void SequenceCache::AlterSequence(SrvSlot sessionSlot, SrvSlot userSlot, Op op, const void* image) {
  SysDb sysDb(userSlot, SysDb::Transaction::kJoin);
  DavTable table = sysDb.Table(kTable);
  // Puts the user's image into the record buffer, so that its fields can be read by name like
  // those of a row.
  table.GetDbDesc()->SetRecordBuffer(AsBytes(image, table.recordEntry().imageSize()), kTable);
  const std::string name = ReadName(table);

  if (op == Op::kDelRec) {
    if (Erase(name)) return;
    // A delete without a key hits a row that its image need not name.
    Clear();
    LoadSequences(sessionSlot);
    UserLog(sessionSlot, LogLevel::kError, FormatStr("Sequence %s not found. Can not delete!\n", name.c_str()));
  } else if (op == Op::kNewRec || FindSequence(name) || table.FindList("seq_name", Step::kFirst)) {
    Store(name, SrvSequence(ReadRow(table)));
  } else {
    UserLog(userSlot, LogLevel::kError, FormatStr("Sequence %s not found. Can not alter!\n", name.c_str()));
  }
}

void SequenceCache::SaveSequences(SrvSlot sessionSlot) {
  // Once an entry has left the cache nobody draws from it, so what it has not used is free to give back.
  decltype(sequences_) reserved;
  {
    const std::lock_guard lock(mutex_);
    reserved.swap(sequences_);
  }
  // An entry that stands at its row's value has nothing to give back. With the row at 120 and
  // current() at 105, the entry stays and 105 is written below.
  std::erase_if(reserved, [](const auto& entry) { return entry.second.current() == entry.second.row().value; });
  if (reserved.empty()) return;

  try {
    SysDb sysDb(sessionSlot);
    DavTable table = sysDb.Table(kTable);
    table.WithWriteLock([&] {
      for (const auto& [name, sequence] : reserved) {
        // A row that is gone or was changed since the reservation is left alone, since the old
        // position no longer fits it.
        if (FindRow(table, name) && ReadRow(table) == sequence.row()) WriteValue(table, sequence.current());
      }
    });
  } catch (const KelExceptBase&) {
    ReportCurrentException(sessionSlot);  // The reserved values are skipped, as after a crash.
  }
}

void SequenceCache::Clear() {
  const std::lock_guard lock(mutex_);
  sequences_.clear();
}

// Returns a copy, so the caller can work on it without the mutex.
std::optional<SrvSequence> SequenceCache::FindSequence(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  const auto found = sequences_.find(name);
  if (found == sequences_.end()) return std::nullopt;
  return found->second;
}

// Draws from the entry in place, under the mutex, so two threads cannot get the same value. An
// unknown name gives nothing, which sends the caller to the row.
std::optional<int32_t> SequenceCache::DrawReserved(const std::string& name) {
  const std::lock_guard lock(mutex_);
  const auto found = sequences_.find(name);
  return found == sequences_.end() ? std::nullopt : found->second.DrawReserved();
}

void SequenceCache::Store(const std::string& name, const SrvSequence& sequence) {
  const std::lock_guard lock(mutex_);
  sequences_.insert_or_assign(name, sequence);
}

// The answer tells AlterSequence whether the deleted name was cached at all.
bool SequenceCache::Erase(const std::string& name) {
  const std::lock_guard lock(mutex_);
  return sequences_.erase(name) != 0;
}

}  // namespace keldb
