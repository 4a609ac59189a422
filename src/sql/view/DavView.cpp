/*
 * Builds a tree of tables, walks its row combinations and runs edits on it, passing most of the
 * work to the master table. Tables refer to the descriptions held beside them and cached field
 * lists point into the tables, so teardown runs from the lists to the tables to the descriptions.
 * Added tables pass through ParentOf and AddDetail, which look names up from the master. Walking
 * hangs on positioned_: while it is false, Next starts over through First. An edit runs from
 * BeginEdit to CommitEdit or CancelEdit, and both finish in EndEdit.
 */
#include "sql/view/DavView.h"

#include "tablelib/DbDescMap.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::string_view NameInView(const ViewTable& table) { return table.alias.empty() ? table.table : table.alias; }

std::string_view LinkKeyOf(const ViewTable& table) { return table.linkKey.empty() ? table.detailField : table.linkKey; }

}  // namespace

// Edit state and the lock are not taken over, so the target is never in an edit begun by the
// source. The self-test comes first because Clear would destroy the source.
DavView& DavView::operator=(const DavView& other) {
  if (this == &other) return *this;
  Clear();
  name_ = other.name_;
  prefix_ = other.prefix_;
  databases_ = other.databases_;
  initialized_ = other.initialized_;
  positioned_ = other.positioned_;
  // The descriptions are copied before any table, since the new master and CloneFrom look their
  // descriptions up in this map.
  for (const auto& [name, description] : other.descriptions_) {
    descriptions_.emplace(name, std::make_unique<DbDesc>(*description));
  }
  if (other.master_ == nullptr) return *this;

  const DavStoreTab& source = *other.master_;
  master_ =
      std::make_unique<DavStoreTab>(descriptions_.Get(source.GetDbName()).get(), source.tableName(), source.GetName());
  master_->CloneFrom(source, descriptions_);
  // Copying a sub-view recurses through the copy constructor. Its master hangs under a table
  // outside its own tree, so that link is set here, by name, to the matching table of the new tree
  // rather than the source's.
  for (const auto& [alias, subView] : other.subViews_) {
    const DavView& copy = *subViews_.emplace(alias, std::make_unique<DavView>(*subView)).first->second;
    const DavStoreTab* parent = subView->master_ == nullptr ? nullptr : subView->master_->GetMaster();
    if (parent != nullptr) copy.master_->SetMaster(*master_->FindByName(parent->GetName()));
  }
  return *this;
}

bool DavView::Init(const DbDescMap* databases, std::string_view name) {
  if (initialized_) return false;
  name_ = ToUpper(name);
  prefix_.clear();
  databases_ = databases;
  initialized_ = true;
  return true;
}

bool DavView::Open(const DbDescMap* databases, std::string_view name) {
  Clear();
  return Init(databases, name);
}

// The lock goes first because ReleaseLock needs master_. The field lists hold raw pointers to
// fields, so they are emptied before the tables go. Descriptions and initialized_ are kept.
void DavView::Close() {
  try {
    ReleaseLock();
  } catch (const KelExceptBase&) {
    // The connection has gone, and the server has dropped the lock with it.
  }
  aliasFields_.clear();
  fieldList_.clear();
  master_.reset();
  positioned_ = false;
  editing_ = false;
}

void DavView::Clear() noexcept {
  Close();
  // Close has already dropped the tables, which were built with pointers to these descriptions.
  subViews_.clear();
  descriptions_.clear();
  initialized_ = false;
}

// The name is upper-cased before it is used as a key, so "shop" and "SHOP" share one copy. A
// database already held is found without databases_; a null map counts as an unknown database.
DbDesc& DavView::OpenDatabase(std::string_view database) {
  std::string name = ToUpper(database);
  if (const auto held = descriptions_.find(name); held != descriptions_.end()) return *held->second;
  const DbDesc* source = databases_ == nullptr ? nullptr : databases_->TryFind(name);
  if (source == nullptr) Throw(kTablespaceUnavailable, name);
  auto copy = std::make_unique<DbDesc>(*source);
  return *descriptions_.emplace(std::move(name), std::move(copy)).first->second;
}

DavStoreTab& DavView::ParentOf(const ViewTable& table) const {
  if (table.parent.empty()) Throw(kTableUnavailable, name_);
  DavStoreTab* parent = GetMaster().FindByName(table.parent);
  if (parent == nullptr) Throw(kTableUnavailable, name_, table.parent);
  return *parent;
}

// Every check comes before the parent is changed: first the parent, then the name, then the
// database. Names must be unique in the whole tree, not just under one parent, because lookups
// start from the master.
DavStoreTab& DavView::AddDetail(const ViewTable& table) {
  DavStoreTab& parent = ParentOf(table);
  if (master_->FindByName(NameInView(table)) != nullptr) Throw(kTableUnavailable, name_, NameInView(table));
  return parent.AddDetail(&OpenDatabase(table.database), table.table, NameInView(table));
}

DavStoreTab& DavView::AddTable(const ViewTable& table) {
  // The first table becomes the root, so its parent and link fields are not looked at.
  if (master_ == nullptr) {
    master_ = std::make_unique<DavStoreTab>(&OpenDatabase(table.database), table.table, NameInView(table));
    return *master_;
  }
  DavStoreTab& detail = AddDetail(table);
  detail.SetLink(table.masterField, table.detailField, LinkKeyOf(table));
  return detail;
}

DavStoreTab& DavView::AddTableByKey(const ViewTable& table, const LinkPairs& pairs) {
  // These two calls are made for their exceptions alone, so that a missing master or parent is
  // reported ahead of a fault in the pairs or the key.
  GetMaster();
  ParentOf(table);
  if (pairs.empty()) Throw(kFieldUnavailable, name_, table.alias);
  if (table.linkKey.empty()) Throw(kNoKeyDefined, name_, table.alias);
  // AddDetail would open a database on demand through OpenDatabase. This lookup comes before it so
  // that only a database already open is accepted.
  descriptions_.Get(ToUpper(table.database));
  DavStoreTab& detail = AddDetail(table);
  detail.SetLink(pairs, table.linkKey);
  return detail;
}

bool DavView::AddSubView(const DavView& view, const ViewTable& link, IfPresent ifPresent) {
  const std::string alias = link.alias.empty() ? view.name_ : ToUpper(link.alias);
  GetMaster();
  if (view.master_ == nullptr) Throw(kInvalidView);
  if (!view.master_->HasName(link.detailField, DavTable::Names::kAliases)) {
    Throw(kFieldUnavailable, name_, view.MasterName(), link.detailField);
  }
  // The alias is tested after the detail field but before the parent. With kAnswer, a repeated
  // alias therefore gives false even if the parent is unknown, while a wrong detail field still
  // throws.
  if (subViews_.contains(alias)) {
    if (ifPresent == IfPresent::kThrow) Throw(kDuplicateKey, name_, alias);
    return false;
  }
  DavStoreTab& parent = ParentOf(link);
  if (!parent.HasName(link.masterField, DavTable::Names::kAliases)) {
    Throw(kFieldUnavailable, name_, link.parent, link.masterField);
  }

  // The copy is prepared completely before it is stored, and the caller's view stays unchanged.
  // subViews_ owns the copy; the parent table is only referred to.
  auto copy = std::make_unique<DavView>(view);
  copy->SetPrefix(alias);
  copy->master_->SetLink(link.masterField, link.detailField, LinkKeyOf(link));
  copy->master_->SetMaster(parent);
  subViews_.emplace(alias, std::move(copy));
  return true;
}

// The link is taken by value because its two fields are overwritten from the single pair. As the
// key is required, AddSubView never falls back to the detail field for it.
bool DavView::AddSubViewByKey(const DavView& view, ViewTable link, const LinkPairs& pairs, IfPresent ifPresent) {
  if (pairs.empty()) Throw(kFieldUnavailable, name_, link.alias);
  if (pairs.size() > 1 || link.linkKey.empty()) Throw(kNoKeyDefined, name_, link.alias);
  link.masterField = pairs.front().masterField;
  link.detailField = pairs.front().detailField;
  return AddSubView(view, link, ifPresent);
}

DavStoreTab& DavView::GetMaster() const {
  if (master_ == nullptr) Throw(kObjectNotInitialized, name_);
  return *master_;
}

void DavView::RefuseOperation() { Throw(kFunctionUnavailable); }

DavStoreTab& DavView::RequireRows() const {
  if (master_ == nullptr) Throw(kMissingElement, name_);
  return *master_;
}

// The flag is cleared before the check for a master, so the next call of Next begins from the
// first combination.
DavStoreTab& DavView::Unpositioned() {
  positioned_ = false;
  return RequireRows();
}

// IfMissing covers only an unknown name. A view without a master throws in either mode, which is
// why HasField goes through TableOrNull.
DavStoreTab* DavView::LookupTable(std::string_view name, IfMissing ifMissing) const {
  DavStoreTab* table = GetMaster().FindByName(name, prefix_);
  if (table == nullptr && ifMissing == IfMissing::kThrow) Throw(kTableUnavailable, name_, name);
  return table;
}

bool DavView::HasField(std::string_view table, std::string_view field) const {
  const DavStoreTab* found = TableOrNull(table);
  return found != nullptr && found->HasName(field, DavTable::Names::kAliases);
}

bool DavView::IsMaster(std::string_view name) const {
  return master_ != nullptr && master_->GetName() == ToUpper(name);
}

// The list of tables is collected anew on each call, in the order that the index counts.
DavStoreTab& DavView::TableAt(int32_t index) const {
  const std::vector<DavStoreTab*> tables = GetMaster().CollectTables();
  if (index < 0 || index >= std::ssize(tables)) Throw(kTableUnavailable, name_, index);
  return *tables[static_cast<size_t>(index)];
}

std::string DavView::DatabaseNameByNumber(int32_t dbNumber) const {
  for (const auto& [name, description] : descriptions_) {
    if (description->GetDbNumber() == dbNumber) return name;
  }
  return {};
}

std::string DavView::AliasTarget(std::string_view table, IfMissing ifMissing) const {
  const auto names = GetMaster().CollectTableNames();
  if (const auto found = names.find(ToUpper(table)); found != names.end()) return found->second;
  if (ifMissing == IfMissing::kThrow) Throw(kInvalidAlias, name_, table);
  return {};
}

// The flags are cleared last, so that a failure is met again by the next caller.
void DavView::RefreshAliasFields() {
  if (!GetMaster().HasOwnFieldListTree()) return;
  aliasFields_ = master_->MergeAliasFieldsTree();
  fieldList_ = master_->MergeAliasFieldsTreeNoCheck();
  master_->SetOwnFieldListTree(false);
}

DavFld& DavView::ResolveField(std::string_view alias) {
  RefreshAliasFields();
  const auto found = aliasFields_.find(ToUpper(alias));
  if (found == aliasFields_.end()) Throw(kFieldUnavailable, name_, alias);
  return *found->second;
}

DavFld& DavView::FieldAt(int32_t index) {
  RefreshAliasFields();
  if (index < 0 || index >= std::ssize(fieldList_)) Throw(kFieldUnavailable, name_, index);
  return *fieldList_[static_cast<size_t>(index)];
}

bool DavView::IsLinkField(std::string_view table, std::string_view field, bool own) const {
  return FindTable(table).IsLinkField(field, own);
}

void DavView::AddField(std::string_view table, std::string_view field, FieldType type, int16_t size,
                       Signedness signedness) {
  // Without this call an empty view would fail in FindTable with kObjectNotInitialized instead of
  // kMissingElement.
  RequireRows();
  FindTable(table).AddField(field, type, size, signedness);
}

// The old prefix is cut off by its length before the new one is put on. With prefix "OLD" and
// master "OLDITEM", substr(3) gives "ITEM", and the prefix "new" makes it "NEWITEM". prefix_ must
// therefore always match the start of the master's name.
void DavView::SetPrefix(std::string_view prefix) {
  const std::string ownName = GetMaster().GetName().substr(prefix_.size());
  master_->Rename(ToUpper(prefix) + ownName);
  prefix_ = ToUpper(prefix);
}

DavView* DavView::FindSubView(std::string_view alias) const {
  const auto found = subViews_.find(ToUpper(alias));
  return found == subViews_.end() ? nullptr : found->second.get();
}

DavView& DavView::GetSubView(std::string_view alias) const {
  DavView* view = FindSubView(alias);
  if (view == nullptr) Throw(kInvalidView, alias);
  return *view;
}

void DavView::AddCondition(const RowCondition& condition) {
  DavStoreTab& table = FindTable(condition.table);
  // An empty otherField means a comparison with a value, and otherTable is then ignored. Two
  // fields of one table also stay with that table, with any operator; only a pair from different
  // tables becomes a join.
  DavStoreTab& other = condition.otherField.empty() ? table : FindTable(condition.otherTable);
  if (&other == &table) return table.AddCondition(condition);
  if (condition.op != CompareOp::kEqual) Throw(kUnknownOperator, condition.table + "." + condition.field);
  table.AddJoinCondition(condition.field, other, condition.otherField);
}

void DavView::First() {
  if (master_ == nullptr) return;
  positioned_ = true;
  master_->SetLinkedTree(true);
  master_->ListMove(Step::kBeforeFirst);
}

void DavView::Rewind() {
  if (!positioned_ || master_ == nullptr) return;
  positioned_ = false;
  master_->ListMove(Step::kBeforeFirst);
}

bool DavView::Next() {
  if (master_ == nullptr) return false;
  if (!positioned_) First();
  return master_->StepUnder(master_->GetCurrentMasterRowId());
}

int32_t DavView::RecordCount() {
  if (master_ == nullptr) return 0;
  // Without details each master row is a combination by itself, so the list count is the answer.
  // Otherwise the combinations are walked.
  if (master_->IsLinked() && !master_->HasDetails()) return master_->ListCount();

  const auto positions = master_->SavePositionsTree();
  // The guard also restores the position when the walk throws. positioned_ is captured by value
  // because First sets it to true.
  const ScopeGuard restore([&, positioned = positioned_] {
    master_->RestorePositionsTree(positions);
    positioned_ = positioned;
  });
  int32_t count = 0;
  for (First(); Next();) ++count;
  return count;
}

TableOptions DavView::AllTableOptions() {
  constexpr auto kReserved = static_cast<TableOption>(1);
  return {TableOption::kWriteByPrimaryKey, kReserved, TableOption::kKeepPosition, TableOption::kCopyLinkValues};
}

// False has two meanings: if the lock was refused no edit has begun, but if the row has gone the
// edit is open and must still be ended. IsEditing tells them apart.
bool DavView::BeginEdit(int32_t lockId, std::string& owner, const TableOptions& options) {
  if (master_ == nullptr) return false;
  if (editing_) Throw(kOperationNotAllowed, name_);
  if (lockId != kNoLock && !master_->LockRecord(lockId, owner)) return false;
  // The id is stored only once the lock is held, so ReleaseLock never gives up a lock that was
  // refused.
  lockId_ = lockId;
  savedOptions_ = master_->SaveTableOptionsTree();
  master_->SetTableOptionsTree(options);
  bool current = false;
  try {
    current = master_->ReadCurrentRec(IfMissing::kAnswer);
  } catch (const KelExceptBase&) {
    // Puts the saved options back and frees the lock before the exception goes on.
    EndEdit();
    throw;
  }
  master_->SetWriteCache(true);
  editing_ = true;
  return current;
}

bool DavView::CommitEdit() {
  if (master_ == nullptr) return false;
  if (!editing_) Throw(kOperationNotAllowed, name_);
  if (master_->GetTableOptions().contains(TableOption::kWriteByPrimaryKey) && master_->GetPrimaryKeyName().empty()) {
    Throw(kNoUniqueKey, name_, master_->GetName());
  }
  // When this answers false or throws, the write cache, options and lock all stay, so the caller
  // can retry or cancel.
  if (!master_->WriteBack()) return false;
  EndEdit();
  return true;
}

bool DavView::CancelEdit() {
  if (!editing_) return true;
  master_->CommitSnapshotTree(false);
  EndEdit();
  return false;
}

// The lock is released last: should unlocking throw, the flag, the cache and the options have
// already been put back.
void DavView::EndEdit() {
  editing_ = false;
  master_->SetWriteCache(false);
  master_->RestoreTableOptionsTree(savedOptions_);
  ReleaseLock();
}

void DavView::ReleaseLock() {
  // The id is reset before the call, so a failed unlock is not tried twice. Without a lock master_
  // is not touched, which lets Close run on an empty view.
  if (const int32_t lockId = std::exchange(lockId_, kNoLock); lockId != kNoLock) master_->UnlockRecord(lockId);
}

}  // namespace keldb
