// The field list, aliases, and the bookmarks and cursors that a table owns.
#include "tablelib/DavTable.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {

// Copies the kept shape, whose fields are bound to no description, so Bind must then point the
// copy and its fields at this one.
DavTable::DavTable(DbDesc* description, std::string_view table) : DavTable(*ShapeOf(description, table)) {
  Bind(description);
}

// Statements open their tables anew each time. A failed read keeps nothing, so it fails again the next time.
std::shared_ptr<const DavTable> DavTable::ShapeOf(DbDesc* description, std::string_view table) {
  if (description == nullptr) Throw(kObjectNotInitialized);
  return description->TableShape(table, [&] {
    auto shape = std::shared_ptr<DavTable>(new DavTable(FromDictionary{}, description, table));
    shape->Bind(nullptr);  // The description may go before its copies.
    shape->names_.Lend();  // It never changes, and each copy changes only its own.
    return std::shared_ptr<const DavTable>(std::move(shape));
  });
}

void DavTable::Bind(DbDesc* description) {
  description_ = description;
  for (auto& [name, field] : fields_) field.Bind(description);
}

DavTable::DavTable(FromDictionary /*tag*/, DbDesc* description, std::string_view table)
    : tableName_(ToUpper(table)), description_(description), layout_(description->layout()) {
  // The initializers have already set layout_ to the description's, so CheckedDbDesc finds no
  // change here and does not start building a further table.
  recordId_ = CheckedDbDesc()->RecordIdByName(table);
  if (recordId_ == -1) Throw(kTableUnavailable, GetDbName(), table);
  idSequenceName_.append(GetDbName()).append("_").append(table).append("_NextID");
  recordEntry_ = description_->RecordDesc(recordId_);
  SetFieldList(description_->RecordFieldNamesById(recordId_, false));
}

DbDesc* DavTable::CheckedDbDesc(SourceLocation where) const {
  if (description_ == nullptr) Throw({kObjectNotInitialized, where});
  FollowLayout();
  description_->SetCaller(this);
  return description_;
}

// The fields' numbers and places, and the table's own, hold in the layout that they were made in. Once the description
// has a new one, the table takes its new shape. Unless its own call was refused for the change, it says so first: what
// it put in the record buffer was built on the old layout, and the load emptied it.
void DavTable::FollowLayout() const {
  if (description_ == nullptr || description_->layout() == layout_) return;
  // If this throws, nothing has changed yet and layout_ is still the old one, so the next call
  // tries again.
  DavTable shaped(description_, tableName_);
  auto& self = const_cast<DavTable&>(*this);
  // Moving a map keeps its elements where they are, so references to the old fields stay valid.
  // The fields retired by an earlier change are destroyed here.
  self.retiredFields_ = std::exchange(self.fields_, std::move(shaped.fields_));
  self.names_ = std::move(shaped.names_);
  self.ownFieldList_ = false;
  self.recordId_ = shaped.recordId_;
  self.recordEntry_ = shaped.recordEntry_;
  self.layout_ = shaped.layout_;
  // By now the table has its new shape, so the call after this exception goes through.
  // GetQualifiedName comes back to FollowLayout by way of CheckedDbDesc, which ends at the first
  // test only because layout_ is already set.
  if (!description_->WasTold(this)) Throw(kLayoutChanged, GetQualifiedName());
}

std::string DavTable::GetQualifiedName() const { return GetDbName() + '.' + tableName_; }

const DavTable::FieldNames& DavTable::names() const {
  FollowLayout();
  static const FieldNames kNone;
  const FieldNames* names = names_.get();
  return names == nullptr ? kNone : *names;
}

DavTable::FieldNames& DavTable::OwnNames() { return names_.Own(); }

// A copy of a kept shape starts with alone_ false: its first change copies the names, and later
// ones work on that copy in place. References taken from names() before this call may refer to the
// names left behind.
DavTable::FieldNames& DavTable::SharedNames::Own() {
  if (names_ == nullptr) {
    names_ = std::make_shared<FieldNames>();
  } else if (!alone_) {
    names_ = std::make_shared<FieldNames>(*names_);
  }
  alone_ = true;
  return *names_;
}

// Looks up twice, from known name to field name to field. Once USERID has the alias ID, "id" finds
// the field USERID, while "userid" raises kFieldUnavailable. Calling names() first brings fields_
// up to the present layout before it is searched.
const DavFld& DavTable::FieldByName(std::string_view name) const {
  const std::string upper = ToUpper(name);
  const ByName<std::string>& aliases = names().aliases;
  const auto alias = aliases.find(upper);
  const auto field = alias == aliases.end() ? fields_.end() : fields_.find(alias->second);
  if (field == fields_.end()) Throw(kFieldUnavailable, tableName_, upper);
  return field->second;
}

DavFld& DavTable::FieldByName(std::string_view name) {
  return const_cast<DavFld&>(std::as_const(*this).FieldByName(name));
}

const DavFld& DavTable::FieldByIndex(int32_t index) const {
  // FieldCount counts fields_ but the index goes into order, so both must have the same length;
  // InsertField and CopyFieldsFrom keep them so.
  const bool inRange = index >= 0 && index < FieldCount();
  const auto field = inRange ? fields_.find(names().order[static_cast<size_t>(index)]) : fields_.end();
  if (field == fields_.end()) Throw(kFieldUnavailable, tableName_, index);
  return field->second;
}

DavFld& DavTable::FieldByIndex(int32_t index) { return const_cast<DavFld&>(std::as_const(*this).FieldByIndex(index)); }

bool DavTable::HasName(std::string_view name, Names among) const {
  const std::string upper = ToUpper(name);
  FollowLayout();
  return among == Names::kFields ? fields_.contains(upper) : names().aliases.contains(upper);
}

// A field stands in the list once, however often it is named.
void DavTable::InsertField(FieldNames& names, const std::string& name,
                           DavFld field) {  // NOLINT(performance-unnecessary-value-param)
  if (!fields_.try_emplace(name, std::move(field)).second) return;
  names.order.push_back(name);
  // A field is first known by its own name; AddAlias later changes this key and leaves the target
  // alone.
  names.aliases.try_emplace(name, name);
}

void DavTable::ClearFields() {
  fields_.clear();
  names_.Reset();
  ownFieldList_ = true;
}

void DavTable::SetFieldList(std::vector<std::string> names) {
  ClearFields();
  FieldNames& own = OwnNames();
  own.order.reserve(names.size());
  for (std::string& name : names) {
    StrUpperInPlace(name.data());
    // The names USERID, NAME, USERID give the order USERID, NAME. If making a field throws, the
    // old list is already gone and the fields before it remain.
    InsertField(own, name, DavFld(this, name));
  }
}

void DavTable::CopyFieldsFrom(const DavTable& other) {
  // Without this test, ClearFields would empty the very list that is to be copied.
  if (this == &other) return;
  ClearFields();
  for (const std::string& name : other.names().order) {
    const DavFld& field = other.fields_.at(name);
    const FieldEntry& entry = field.GetFieldDesc();
    const Signedness signedness = entry.isUnsigned() ? Signedness::kUnsigned : Signedness::kSigned;
    // A detached field is made anew from its type, length and sign under this table's name, so its
    // present value is not taken over. An attached one is looked up through this table.
    fields_.try_emplace(name, field.IsDetached()
                                  ? DavFld(tableName_, field.GetFieldName(), entry.type, entry.length, signedness)
                                  : DavFld(this, field.GetFieldName()));
  }
  // The same order and aliases as the other's, which hold each of its fields once.
  names_ = other.names_;
}

void DavTable::AddField(const DavFld& field) {
  const std::string name = ToUpper(field.GetFieldName());
  // Both maps are needed: an aliased field is missing from aliases under its own name but still
  // holds that key in fields_, where InsertField would pass over the new field without a word.
  if (names().aliases.contains(name) || fields_.contains(name)) Throw(kFieldUnavailable, field.GetFieldName());
  if (name.empty()) Throw(kFieldUnavailable);
  InsertField(OwnNames(), name, field);
  ownFieldList_ = true;
}

// Renames the entry whose key is the name known now. With USERID known as itself, AddAlias("id",
// "userid") leaves ID as the only key for USERID, and the same call again just answers true. A
// further alias must then start from "id", since "userid" is no longer known.
bool DavTable::AddAlias(std::string_view alias, std::string_view name) {
  std::string newName = ToUpper(alias);
  const std::string oldName = ToUpper(name);
  if (newName == oldName) return true;
  const ByName<std::string>& known = names().aliases;
  if (const auto taken = known.find(newName); taken != known.end()) {
    if (taken->second != oldName) Throw(kInvalidAlias, newName);
    return true;
  }
  if (!known.contains(oldName)) Throw(kFieldUnavailable, oldName);
  // OwnNames may replace the map that `known` refers to, so `known` must not be used from here on.
  ByName<std::string>& aliases = OwnNames().aliases;
  auto entry = aliases.extract(oldName);
  entry.key() = std::move(newName);
  ownFieldList_ = true;
  return aliases.insert(std::move(entry)).inserted;
}

bool DavTable::AddAliases(const std::vector<std::pair<std::string, std::string>>& aliases) {
  // Pairs apply in order, so a later one can build on an alias made by an earlier one. When one
  // raises, those before it stay in effect.
  return std::ranges::all_of(aliases, [this](const auto& pair) { return AddAlias(pair.first, pair.second); });
}

std::string DavTable::AliasOf(std::string_view field, IfMissing ifMissing) const {
  const std::string upper = ToUpper(field);
  // The map runs from alias to field, so this direction needs a search through it. It matches the
  // field's own name only; an alias passed in is not found.
  for (const auto& [alias, target] : names().aliases) {
    if (target == upper) return alias;
  }
  if (ifMissing == IfMissing::kThrow) Throw(kFieldUnavailable, tableName_, upper);
  return {};
}

std::map<std::string, std::string> DavTable::GetAliases() const {
  std::map<std::string, std::string> byField;
  for (const auto& [alias, target] : names().aliases) byField.try_emplace(target, alias);
  return byField;
}

int32_t DavTable::AliasFieldIndex(std::string_view name) const {
  const ByName<std::string>& aliases = names().aliases;
  const auto alias = aliases.find(ToUpper(name));
  if (alias == aliases.end()) throw KeMapExcept();
  const auto field = fields_.find(alias->second);
  if (field == fields_.end()) Throw(kFieldUnavailable, alias->second);
  // Counts along fields_, which is sorted by name, so this is no index for FieldByIndex. With the
  // order USERID, NAME, the rank of NAME is 0 but its index is 1.
  return static_cast<int32_t>(std::distance(fields_.begin(), field));
}

// The result points into either the caller's text or the alias map, so it lasts no longer than
// that text or the next change of the names. An unknown name comes back as it was given.
std::string_view DavTable::ResolveAlias(std::string_view name) const {
  const ByName<std::string>& aliases = names().aliases;
  const auto alias = aliases.find(ToUpper(name));
  return alias == aliases.end() ? name : alias->second;
}

FieldConditions DavTable::ResolveConditions(FieldConditions conditions) const {
  // Goes through FieldByName, so an unknown name raises kFieldUnavailable, where ResolveAlias
  // would pass it on.
  for (auto& [field, value] : conditions) field = DictionaryName(field);
  return conditions;
}

std::vector<std::string> DavTable::KnownNames(std::vector<std::string> fields) const {
  for (std::string& field : fields) field = AliasOf(field, IfMissing::kThrow);
  return fields;
}

bool DavTable::BookmarkCreate(std::string_view name) {
  if (bookmarks_.contains(name)) Throw(kBookmarkExists, name);
  DavBookmark bookmark(CheckedDbDesc(), tableName_);
  // The bookmark is stored only after this check, so a failed creation leaves the name free for
  // another try.
  ThrowIfFailed(bookmark.Create(), name);
  return bookmarks_.emplace(name, bookmark).second;
}

DavBookmark* DavTable::BookmarkGet(std::string_view name) {
  const auto found = bookmarks_.find(name);
  return found == bookmarks_.end() ? nullptr : &found->second;
}

DavBookmark& DavTable::BookmarkOrThrow(std::string_view name) {
  // The qualified call uses this class's own lookup even when a derived table overrides
  // BookmarkGet.
  DavBookmark* bookmark = DavTable::BookmarkGet(name);
  if (bookmark == nullptr) Throw(kBookmarkUnavailable, name);
  return *bookmark;
}

bool DavTable::BookmarkSet(std::string_view name) {
  ThrowIfFailed(BookmarkOrThrow(name).Set(), name);
  return true;
}

bool DavTable::BookmarkGoto(std::string_view name) {
  ThrowIfFailed(BookmarkOrThrow(name).Goto(), name);
  return true;
}

bool DavTable::CursorCreate(std::string_view name, std::string_view key) {
  if (cursors_.contains(name)) Throw(kCursorExists, name);
  // The cursor gets the key's dictionary name, since the alias is known only to this table.
  DavCursor cursor(CheckedDbDesc(), tableName_, ResolveAlias(key));
  ThrowIfFailed(cursor.Create(), name);
  return cursors_.emplace(name, cursor).second;
}

DavCursor* DavTable::CursorGet(std::string_view name) {
  const auto found = cursors_.find(name);
  return found == cursors_.end() ? nullptr : &found->second;
}

bool DavTable::CursorOperation(std::string_view name, Step direction, Step /*mode*/) {
  DavCursor* cursor = DavTable::CursorGet(name);
  if (cursor == nullptr) Throw(kCursorUnavailable, name);
  // Unlike the bookmark calls, a server code other than kOk gives false here; only an unknown
  // cursor name is raised by this method itself.
  return cursor->Run(direction) == kOk;
}

}  // namespace keldb
