// Changing rows, at once or through the write cache.
#include <algorithm>

#include "sql/view/DavStoreTab.h"
#include "utils/error/KelExcept.h"

namespace keldb {

// Adds, changes and deletes rows, either on the server at once or in cache_ until WriteBack sends
// them. A cached edit first secures snapshot_, then changes rows_ and merges an entry into cache_.
// WriteBack replays the entries through the record buffer, each master row before its detail rows,
// and CommitSnapshotTree then drops the snapshots, or without `keep` restores the rows from them.
// Switching the cache only sets a flag throughout the tree; entries already cached stay.
void DavStoreTab::SetWriteCache(bool on) {
  ForEachInTree(Details::kAll, [on](DavStoreTab& table) { table.caching_ = on; });
}

void DavStoreTab::TakeSnapshot() {
  // Only the first cached change copies the rows. A later copy would already contain edits and
  // could not undo them.
  if (!snapshot_) snapshot_ = std::make_unique<RowStore>(rows_);
}

// A row that the link finds by its primary key is shared with other master rows, and is not this one's to change.
bool DavStoreTab::CanEdit() const {
  if (!HasOption(TableOption::kCopyLinkValues)) return true;
  const std::string primaryKey = GetPrimaryKeyName();
  return primaryKey.empty() || (primaryKey != linkKey_ && !KeyContainsField(linkKey_, primaryKey));
}

bool DavStoreTab::HasDependentRows() const {
  // Looks only at each detail's current list, so it relies on PositionDetails having put the
  // details under the row in question.
  return std::ranges::any_of(details_, [](const auto& named) {
    const DavStoreTab& detail = *named.second;
    return detail.linked_ && !detail.IsListEmpty() && !detail.IsUniqueKey(detail.linkKey_);
  });
}

bool DavStoreTab::RefuseEdit(IfMissing ifMissing) const {
  if (ifMissing == IfMissing::kThrow) Throw(kOperationNotAllowed, name_);
  return false;
}

void DavStoreTab::NewRec() {
  if (linked_ && master_ != nullptr && masterRow_ == kRootRows) Throw(kNoMasterTable, name_);
  if (caching_) TakeSnapshot();
  if (HasOption(TableOption::kCopyLinkValues)) CopyLinkValues();
  // The server goes first: if it raises, no row has been added. The row then takes the buffer as
  // the insertion left it.
  if (!caching_) DavTable::NewRec();

  const std::span<uint8_t> record = RecordBuffer();
  const RowId row = rows_.Add(masterRow_, record);
  // The entry is keyed by the row's id, which exists only once the row has been added.
  if (caching_) cache_.Merge(CacheEntry::kNew, masterRow_, row, record);
  // The new row is the last of the current list, and the buffer shows it already.
  position() = ListCount() - 1;
  PositionDetails(Step::kBeforeFirst);
}

bool DavStoreTab::ModRec(IfMissing ifMissing) {
  if (!CanEdit()) return RefuseEdit(ifMissing);
  const std::optional<RowId> row = CurrentRow();
  if (!row) Throw(kOperationNotAllowed, name_);

  if (caching_) {
    TakeSnapshot();
    // The master is asked of the row, since in an unlinked table the current row need not belong
    // to masterRow_.
    cache_.Merge(CacheEntry::kModified, rows_.MasterOf(*row), *row, RecordBuffer());
  } else if (!DavTable::ModRec(ifMissing)) {
    return false;
  }
  rows_.Update(*row, RecordBuffer());
  return true;
}

bool DavStoreTab::DelRec(IfMissing ifMissing) {
  if (!CanEdit() || HasDependentRows()) return RefuseEdit(ifMissing);
  if (CurrentList() == nullptr) Throw(kOperationNotAllowed, name_);
  const std::optional<RowId> row = CurrentRow();
  if (!row) {
    if (ifMissing == IfMissing::kThrow) Throw(kNotFound, name_);
    return false;
  }

  if (caching_) {
    TakeSnapshot();
    // Caches the stored record and not the buffer, which may have been edited since the row was
    // shown.
    cache_.Merge(CacheEntry::kDeleted, rows_.MasterOf(*row), *row, rows_.Record(*row));
  }
  const bool deleted = caching_ || DavTable::DelRec(ifMissing);
  if (deleted) rows_.Remove(*row);
  // The next row takes over the index: deleting index 1 of 3 stays at 1, and deleting index 2 goes
  // back to 1.
  ClampPosition();
  PositionDetails(Step::kBeforeFirst);
  return deleted;
}

bool DavStoreTab::WriteBack() {
  const bool written = HasOption(TableOption::kWriteByPrimaryKey) ? WriteBackByPrimaryKey(masterRow_, tableName())
                                                                  : WriteBackRows(masterRow_);
  // Reached only when no write raised, so after a failure the snapshot is still there to go back
  // to.
  if (written) CommitSnapshotTree(true);
  return written;
}

bool DavStoreTab::WriteBackByPrimaryKey(RowId masterRow, std::string_view tableForError) {
  // The defined key is remembered because writing by primary key replaces it; it is defined again
  // after the rows are written.
  const std::string key = description().GetDefinedKeyName(tableName());
  if (!SetPrimaryKey()) Throw(kNoUniqueKey, tableForError);
  const bool written = WriteBackRows(masterRow);
  description().DefineKey(tableName(), key);
  return written;
}

// Deletions come first, so that a new row may take the key of a deleted one.
bool DavStoreTab::WriteBackRows(RowId masterRow) {
  const RowList* list = rows_.FindList(masterRow);
  if (list == nullptr) return false;
  for (const RowId row : cache_.DeletedRows(masterRow)) WriteBackRow(masterRow, row);
  for (const RowId row : list->rows()) WriteBackRow(masterRow, row);
  // Replaying has left other records in the buffer.
  ShowCurrentRow();
  return true;
}

void DavStoreTab::WriteBackRow(RowId masterRow, RowId row) {
  if (const CacheEntry* entry = cache_.Find(masterRow, row)) {
    Replay(*entry);
    // The server may have numbered the record, and the details take their link values from the number.
    rows_.Update(row, RecordBuffer());
    // Removed only after the replay succeeded, so an entry whose write raised stays in the cache.
    cache_.Remove(masterRow, row);
  }
  for (const auto& [name, detail] : details_) {
    // Shown again for each detail, because CopyLinkValues in the detail reads its link values from
    // this buffer.
    Show(rows_.Record(row));
    if (HasOption(TableOption::kWriteByPrimaryKey)) {
      detail->WriteBackByPrimaryKey(row, tableName());
    } else {
      detail->WriteBackRows(row);
    }
  }
}

void DavStoreTab::Replay(const CacheEntry& entry) {
  Show(entry.record);
  if (entry.Has(CacheEntry::kDeleted)) {
    // A row both added and deleted while caching never reached the server, so nothing is sent for
    // it.
    if (!entry.Has(CacheEntry::kNew)) DavTable::DelRec(IfMissing::kThrow);
    return;
  }
  // Link values are copied again at this point, since the master's record may have received its
  // number only when it was written.
  if (HasOption(TableOption::kCopyLinkValues)) CopyLinkValues();
  if (entry.Has(CacheEntry::kNew)) {
    DavTable::NewRec();
  } else {
    DavTable::ModRec(IfMissing::kThrow);
  }
}

void DavStoreTab::CommitSnapshotTree(bool keep) {
  ForEachInTree(Details::kAll, [keep](DavStoreTab& table) {
    if (!keep && table.snapshot_) {
      {
        // The guard must end before ListGoAt, so that the buffer and the details follow the row it
        // finds among the restored ones.
        const RowPositionGuard guard(table);
        table.rows_ = std::move(*table.snapshot_);
        table.cache_.Clear();
        table.ClampPosition();
      }
      table.ListGoAt(table.ListPos());
    }
    table.snapshot_.reset();
  });
}

}  // namespace keldb
