// The field list, aliases, and the bookmarks and cursors that a table owns.
#include "tablelib/DavTable.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {

DavTable::DavTable(DbDesc* description, std::string_view table) : DavTable(*ShapeOf(description, table)) {
  Bind(description);
}

// Statements open their tables anew each time. A failed read keeps nothing, so it fails again the next time.
std::shared_ptr<const DavTable> DavTable::ShapeOf(DbDesc* description, std::string_view table) {
  if (description == nullptr) Throw(kObjectNotInitialized);
  return description->TableShape(table, [&] {
    auto shape = std::shared_ptr<DavTable>(new DavTable(FromDictionary{}, description, table));
    shape->Bind(nullptr);  // The description may go before its copies.
    return std::shared_ptr<const DavTable>(std::move(shape));
  });
}

void DavTable::Bind(DbDesc* description) {
  description_ = description;
  for (auto& [name, field] : fields_) field.Bind(description);
}

DavTable::DavTable(FromDictionary /*tag*/, DbDesc* description, std::string_view table)
    : tableName_(ToUpper(table)), description_(description) {
  recordId_ = CheckedDbDesc()->RecordIdByName(table);
  if (recordId_ == -1) Throw(kTableUnavailable, GetDbName(), table);
  idSequenceName_.append(GetDbName()).append("_").append(table).append("_NextID");
  recordEntry_ = description_->RecordDesc(recordId_);
  SetFieldList(description_->RecordFieldNamesById(recordId_, false));
}

DbDesc* DavTable::CheckedDbDesc(SourceLocation where) const {
  if (description_ == nullptr) Throw({kObjectNotInitialized, where});
  return description_;
}

std::string DavTable::GetQualifiedName() const { return GetDbName() + '.' + tableName_; }

const DavFld& DavTable::FieldByName(std::string_view name) const {
  const std::string upper = ToUpper(name);
  const auto alias = aliases_.find(upper);
  const auto field = alias == aliases_.end() ? fields_.end() : fields_.find(alias->second);
  if (field == fields_.end()) Throw(kFieldUnavailable, tableName_, upper);
  return field->second;
}

DavFld& DavTable::FieldByName(std::string_view name) {
  return const_cast<DavFld&>(std::as_const(*this).FieldByName(name));
}

const DavFld& DavTable::FieldByIndex(int32_t index) const {
  const bool inRange = index >= 0 && index < FieldCount();
  const auto field = inRange ? fields_.find(fieldNames_[static_cast<size_t>(index)]) : fields_.end();
  if (field == fields_.end()) Throw(kFieldUnavailable, tableName_, index);
  return field->second;
}

DavFld& DavTable::FieldByIndex(int32_t index) { return const_cast<DavFld&>(std::as_const(*this).FieldByIndex(index)); }

bool DavTable::HasName(std::string_view name, Names among) const {
  const std::string upper = ToUpper(name);
  return among == Names::kFields ? fields_.contains(upper) : aliases_.contains(upper);
}

// A field stands in the list once, however often it is named.
void DavTable::InsertField(const std::string& name, DavFld field) {  // NOLINT(performance-unnecessary-value-param)
  if (!fields_.try_emplace(name, std::move(field)).second) return;
  fieldNames_.push_back(name);
  aliases_.try_emplace(name, name);
}

void DavTable::ClearFields() {
  fields_.clear();
  fieldNames_.clear();
  aliases_.clear();
  ownFieldList_ = true;
}

void DavTable::SetFieldList(std::vector<std::string> names) {
  ClearFields();
  fieldNames_.reserve(names.size());
  for (std::string& name : names) {
    StrUpperInPlace(name.data());
    InsertField(name, DavFld(this, name));
  }
}

void DavTable::CopyFieldsFrom(const DavTable& other) {
  if (this == &other) return;
  ClearFields();
  for (const std::string& name : other.fieldNames_) {
    const DavFld& field = other.fields_.at(name);
    const FieldEntry& entry = field.GetFieldDesc();
    const Signedness signedness = entry.isUnsigned() ? Signedness::kUnsigned : Signedness::kSigned;
    InsertField(name, field.IsDetached()
                          ? DavFld(tableName_, field.GetFieldName(), entry.type, entry.length, signedness)
                          : DavFld(this, field.GetFieldName()));
  }
  aliases_ = other.aliases_;
}

void DavTable::AddField(const DavFld& field) {
  const std::string name = ToUpper(field.GetFieldName());
  if (aliases_.contains(name) || fields_.contains(name)) Throw(kFieldUnavailable, field.GetFieldName());
  if (name.empty()) Throw(kFieldUnavailable);
  InsertField(name, field);
  ownFieldList_ = true;
}

bool DavTable::AddAlias(std::string_view alias, std::string_view name) {
  std::string newName = ToUpper(alias);
  const std::string oldName = ToUpper(name);
  if (newName == oldName) return true;
  if (const auto taken = aliases_.find(newName); taken != aliases_.end()) {
    if (taken->second != oldName) Throw(kInvalidAlias, newName);
    return true;
  }
  auto entry = aliases_.extract(oldName);
  if (!entry) Throw(kFieldUnavailable, oldName);
  entry.key() = std::move(newName);
  ownFieldList_ = true;
  return aliases_.insert(std::move(entry)).inserted;
}

bool DavTable::AddAliases(const std::vector<std::pair<std::string, std::string>>& aliases) {
  return std::ranges::all_of(aliases, [this](const auto& pair) { return AddAlias(pair.first, pair.second); });
}

std::string DavTable::AliasOf(std::string_view field, IfMissing ifMissing) const {
  const std::string upper = ToUpper(field);
  for (const auto& [alias, target] : aliases_) {
    if (target == upper) return alias;
  }
  if (ifMissing == IfMissing::kThrow) Throw(kFieldUnavailable, tableName_, upper);
  return {};
}

std::map<std::string, std::string> DavTable::GetAliases() const {
  std::map<std::string, std::string> byField;
  for (const auto& [alias, target] : aliases_) byField.try_emplace(target, alias);
  return byField;
}

int32_t DavTable::AliasFieldIndex(std::string_view name) const {
  const auto alias = aliases_.find(ToUpper(name));
  if (alias == aliases_.end()) throw KeMapExcept();
  const auto field = fields_.find(alias->second);
  if (field == fields_.end()) Throw(kFieldUnavailable, alias->second);
  return static_cast<int32_t>(std::distance(fields_.begin(), field));
}

std::string_view DavTable::ResolveAlias(std::string_view name) const {
  const auto alias = aliases_.find(ToUpper(name));
  return alias == aliases_.end() ? name : alias->second;
}

FieldConditions DavTable::ResolveConditions(FieldConditions conditions) const {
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
  ThrowIfFailed(bookmark.Create(), name);
  return bookmarks_.emplace(name, bookmark).second;
}

DavBookmark* DavTable::BookmarkGet(std::string_view name) {
  const auto found = bookmarks_.find(name);
  return found == bookmarks_.end() ? nullptr : &found->second;
}

DavBookmark& DavTable::BookmarkOrThrow(std::string_view name) {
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
  return cursor->Run(direction) == kOk;
}

}  // namespace keldb
