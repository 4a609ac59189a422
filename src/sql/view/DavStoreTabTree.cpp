// The tree of store tables: its shape, its links, and stepping through a join.
#include <algorithm>

#include "sql/view/DavStoreTab.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {

// Keeps the shape of the tree and walks the combinations of a join over it. A master lists its
// details by name in details_, and ownedDetails_ holds those it must also destroy, so moving or
// renaming a table has to keep both in step with master_ and name_. Links and fixed values
// recorded here supply the search values when details are loaded. A join step starts at a table's
// current row and works down through StepDetails, which calls StartUnder and StepUnder on each
// detail, and these call StepDetails again for the level below.
void DavStoreTab::RegisterDetail(DavStoreTab& detail) {
  if (!details_.emplace(detail.name_, &detail).second) Throw(kDuplicateFieldName, detail.name_);
}

void DavStoreTab::UnregisterDetail(std::string_view name) {
  const auto found = details_.find(name);
  if (found == details_.end()) Throw(kInvalidAlias, name);
  details_.erase(found);
}

void DavStoreTab::RenameDetail(std::string_view oldName, const std::string& newName) {
  const auto found = details_.find(oldName);
  if (found == details_.end()) Throw(kInvalidAlias, oldName);
  // The new entry is made before the old one goes, so a name that is taken throws and leaves the
  // detail registered as it was.
  if (!details_.emplace(newName, found->second).second) Throw(kDuplicateFieldName, newName);
  details_.erase(found);
}

DavStoreTab& DavStoreTab::AddDetail(DbDesc* description, std::string_view table, std::string_view name) {
  auto detail = std::make_unique<DavStoreTab>(description, table, name, Ownership::kOwned);
  RegisterDetail(*detail);
  // master_ is set only after the registration. If the name is taken, the exception destroys the
  // new table and this one is unchanged.
  detail->master_ = this;
  return *ownedDetails_.emplace_back(std::move(detail));
}

// Registers with the new master first, so that a duplicate name throws while the old master still
// has the table. If the old master owned the table, the ownership moves along. A borrowed one has
// no entry there and only changes its registration.
void DavStoreTab::SetMaster(DavStoreTab& master) {
  if (master_ == &master) return;
  master.RegisterDetail(*this);
  if (master_ != nullptr) {
    master_->UnregisterDetail(name_);
    auto& owners = master_->ownedDetails_;
    const auto owner = std::ranges::find(owners, this, &std::unique_ptr<DavStoreTab>::get);
    if (owner != owners.end()) {
      master.ownedDetails_.push_back(std::move(*owner));
      owners.erase(owner);
    }
  }
  master_ = &master;
}

void DavStoreTab::Rename(std::string_view name) {
  std::string newName(name);
  // The master's entry is found by the old name, so it is changed before name_ is. An unchanged
  // name must be left out, because RenameDetail would find it taken and throw.
  if (master_ != nullptr && newName != name_) master_->RenameDetail(name_, newName);
  name_ = std::move(newName);
}

// The prefix is tried on this table alone: name "b" with prefix "a." matches it if it is called
// "A.B". After that the plain name is looked for in this table and its owned details, and the
// first match in the walk wins.
DavStoreTab* DavStoreTab::FindByName(std::string_view name, std::string_view prefix) {
  const std::string wanted = ToUpper(name);
  if (!prefix.empty() && name_ == ToUpper(prefix) + wanted) return this;
  DavStoreTab* found = nullptr;
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) {
    if (found == nullptr && table.name_ == wanted) found = &table;
  });
  return found;
}

DavStoreTab& DavStoreTab::Root() { return master_ == nullptr ? *this : master_->Root(); }

void DavStoreTab::CloneFrom(const DavStoreTab& source, const Descriptions& descriptions) {
  CopyContentFrom(source);
  CopyFieldsFrom(source);
  SetIdSequenceName(source.GetIdSequenceName());
  SetTableOptions(source.GetTableOptions());
  CloneDetailsFrom(source, descriptions);
}

// Each clone is added under the name it has in the source and then clones its own details through
// CloneFrom, down to the leaves. Borrowed details are not copied.
void DavStoreTab::CloneDetailsFrom(const DavStoreTab& source, const Descriptions& descriptions) {
  for (const auto& [name, detail] : source.details_) {
    if (detail->IsBorrowed()) continue;
    AddDetail(descriptions.Get(detail->GetDbName()).get(), detail->tableName(), name).CloneFrom(*detail, descriptions);
  }
}

void DavStoreTab::SetLink(std::string_view masterField, std::string_view detailField, std::string_view linkKey) {
  linkPairs_.push_back({ToUpper(masterField), ToUpper(detailField)});
  linkKey_ = ToUpper(linkKey);
}

void DavStoreTab::SetLink(const std::vector<LinkPair>& pairs, std::string_view linkKey) {
  linkPairs_.clear();
  // The loop sets the key as well, but not when `pairs` is empty.
  linkKey_ = ToUpper(linkKey);
  for (const LinkPair& pair : pairs) SetLink(pair.masterField, pair.detailField, linkKey);
}

bool DavStoreTab::IsLinkField(std::string_view name, bool own) const {
  // With `own` false the question goes to the master and its link pairs, and a root answers no.
  if (!own) return master_ != nullptr && master_->IsLinkField(name, true);
  return std::ranges::any_of(linkPairs_, [&](const LinkPair& pair) {
    return EqualsNoCase(pair.masterField, name) || EqualsNoCase(pair.detailField, name);
  });
}

void DavStoreTab::SetFixedValue(std::string_view field, std::string_view text) { fixedValues_[ToUpper(field)] = text; }

void DavStoreTab::RemoveFixedValue(std::string_view field) { fixedValues_.erase(ToUpper(field)); }

// The name is compared exactly as it was given to SetRowFilter, case included. The pointer leads
// into rowFilters_ and holds only until the filters change.
const std::string* DavStoreTab::FindRowFilter(std::string_view field) const {
  const auto found = std::ranges::find(rowFilters_, field, &FieldConditions::value_type::first);
  return found == rowFilters_.end() ? nullptr : &found->second;
}

std::string DavStoreTab::GetRowFilter(std::string_view field) const {
  const std::string* text = FindRowFilter(field);
  return text == nullptr ? std::string() : *text;
}

void DavStoreTab::SetRowFilter(std::string_view field, std::string_view text) {
  const auto found = std::ranges::find(rowFilters_, field, &FieldConditions::value_type::first);
  if (found == rowFilters_.end()) {
    rowFilters_.emplace_back(field, text);
  } else {
    found->second = text;
  }
}

void DavStoreTab::RemoveRowFilter(std::string_view field) {
  const auto found = std::ranges::find(rowFilters_, field, &FieldConditions::value_type::first);
  if (found != rowFilters_.end()) rowFilters_.erase(found);
}

// An alias takes precedence over a field of the same name.
void DavStoreTab::SetFieldText(std::string_view name, std::string_view text) {
  if (HasName(name, Names::kAliases)) {
    FieldByName(name).SetText(text);
  } else {
    FieldOf(name).SetText(text);
  }
}

// A field that the master also has by that name is taken to get its value from the master.
void DavStoreTab::ApplyFixedValues() {
  for (const auto& [field, text] : fixedValues_) {
    if (master_ == nullptr || !master_->HasName(field, Names::kAliases)) SetFieldText(field, text);
  }
}

void DavStoreTab::CopyLinkValues() {
  if (master_ != nullptr) {
    for (const LinkPair& pair : linkPairs_) {
      SetFieldText(pair.detailField, master_->FieldOf(pair.masterField).AsString());
    }
  }
  // Fixed values come last and replace a link value in the same field, except where
  // ApplyFixedValues leaves the field to the master.
  ApplyFixedValues();
}

bool DavStoreTab::AddAlias(std::string_view alias, std::string_view name) {
  if (!DavTable::AddAlias(alias, name)) return false;
  for (const auto& [detailName, detail] : details_) {
    for (LinkPair& pair : detail->linkPairs_) {
      // Links of the details that name the field by its old name are switched to the alias, so
      // that both sides go on using one name for it.
      if (EqualsNoCase(pair.masterField, name)) pair.masterField = ToUpper(alias);
    }
  }
  return true;
}

void DavStoreTab::AddField(std::string_view name, FieldType type, int16_t size, Signedness signedness) {
  AddField(DavFld(tableName(), ToUpper(name), type, size, signedness));
}

void DavStoreTab::DeleteChildren(RowId masterRow, bool remove, bool cascade) {
  const RowList* list = rows_.FindList(masterRow);
  if (!linked_ || list == nullptr) return;
  // Removing rows without their own details would leave those hanging under rows that no longer
  // exist.
  if (remove && !cascade) Throw(kOperationNotAllowed, name_);
  if (cascade) {
    for (const RowId row : list->rows()) {
      // The rows further down go first, while the list that names their masters still exists. With
      // `remove` false this table keeps its rows and only the levels below are emptied.
      for (const auto& [name, detail] : details_) detail->DeleteChildren(row, true, true);
    }
  }
  if (remove) rows_.RemoveList(masterRow);
}

// Whether a join step places this table before the other: masters come first, and siblings by falling name.
bool DavStoreTab::IsPlacedBefore(const DavStoreTab& other) const {
  const auto pathTo = [](const DavStoreTab* table) {
    std::vector<std::string_view> path;
    for (; table != nullptr; table = table->master_) path.insert(path.begin(), table->name_);
    return path;
  };
  // Paths are compared from the root down. A master's path is the beginning of its detail's and
  // therefore sorts first. Among siblings A and B, B comes first, and so does everything below B,
  // which matches the order in which StepDetails places them.
  return std::ranges::lexicographical_compare(pathTo(this), pathTo(&other), std::greater());
}

void DavStoreTab::AddJoinCondition(std::string_view field, DavStoreTab& other, std::string_view otherField) {
  // The test has to sit on the table that is placed later, since only then does the other one
  // already stand on a row to compare with.
  if (IsPlacedBefore(other)) return other.AddJoinCondition(otherField, *this, field);
  JoinTest test{ColumnOf(field), other.name_, other.ColumnOf(otherField)};
  if (&other != master_) return joinTests_.push_back(std::move(test));

  // A condition between a detail and its master is one more link, and may complete a better key.
  LinkPair pair{ToUpper(otherField), ToUpper(field)};
  if (std::ranges::find(linkPairs_, pair) == linkPairs_.end()) linkPairs_.push_back(std::move(pair));
}

bool DavStoreTab::PassesJoinTests(RowId row) {
  return std::ranges::all_of(joinTests_, [&](const JoinTest& test) {
    const DavStoreTab* other = Root().FindByName(test.otherTable);
    const std::optional<RowId> otherRow = other == nullptr ? std::nullopt : other->CurrentRow();
    // A table that is not found or stands on no row matches nothing, so the row fails.
    if (!otherRow) return false;
    const Column::Value value = test.column.Convert(test.otherColumn, other->rows_.Record(*otherRow).data());
    return test.column.Compare(rows_.Record(row).data(), value) == Order::kEqual;
  });
}

bool DavStoreTab::StepUnder(RowId masterRow) {
  // Stepping must count within the rows of one master row, so linked_ is on for the step and the
  // guard puts the old setting back.
  const ScopeGuard relink([this, linked = std::exchange(linked_, true)] { linked_ = linked; });
  if (masterRow != masterRow_) {
    masterRow_ = masterRow;
    // Under a new master row the old position means nothing, so the search begins before its first
    // row.
    listPosition_ = -1;
  }
  // The details of the current row are exhausted first, and only then does the table move to its
  // next row.
  return (CurrentRow() && StepDetails(false)) || StepJoin();
}

// Moves to this table's next row that has a combination of detail rows, and to the first of those.
bool DavStoreTab::StepJoin() {
  while (ListNext()) {
    if (PassesJoinTests(*CurrentRow()) && StepDetails(true)) return true;
  }
  return false;
}

// Moves to the first combination under the master row. Without one the table is left on no row.
bool DavStoreTab::StartUnder(RowId masterRow) {
  const ScopeGuard relink([this, linked = std::exchange(linked_, true)] { linked_ = linked; });
  masterRow_ = masterRow;
  listPosition_ = -1;
  return StepJoin() || StandOnNothing(false);
}

// Moves the details of the current row to their first combination, or to their next. They are placed from the last to
// the first; when one has nothing more to offer, the one placed before it moves on and it starts again.
bool DavStoreTab::StepDetails(bool fromStart) {
  // A row without detail tables forms exactly one combination: it succeeds at the start and has no
  // next one.
  if (details_.empty()) return fromStart;
  const RowId row = *CurrentRow();
  const bool mayBeEmpty = HasOption(TableOption::kKeepChildlessRows);
  const auto hasNoRows = [row](const auto& named) { return named.second->rows_.FindList(row) == nullptr; };
  // One detail without rows rules out every combination, so the row is given up before the others
  // are searched.
  if (fromStart && !mayBeEmpty && std::ranges::any_of(details_, hasNoRows)) return false;

  bool starting = fromStart;
  // Works like a counter whose first detail turns fastest. With A holding a1 and a2, and B holding
  // b1 and b2, the order is b1 a1, b1 a2, b2 a1, b2 a2. A start begins at the last detail and a
  // step at the first.
  for (auto wheel = fromStart ? std::prev(details_.end()) : details_.begin(); wheel != details_.end();) {
    DavStoreTab& detail = *wheel->second;
    const bool placed =
        starting ? detail.StartUnder(row) || mayBeEmpty : detail.listPosition_ >= 0 && detail.StepUnder(row);
    if (placed && wheel == details_.begin()) return true;
    // Once placed, the walk goes back towards the first detail and starts that one afresh.
    // Otherwise it goes on to the detail placed before, and running past the end means that the
    // row has no more combinations.
    std::advance(wheel, placed ? -1 : 1);
    starting = placed;
  }
  return false;
}

}  // namespace keldb
