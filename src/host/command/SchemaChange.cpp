#include "host/command/SchemaChange.h"

#include <algorithm>
#include <span>

#include "dictionary/DbStruct.h"
#include "tablelib/DavTable.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

bool HasRecord(const DbStruct& dictionary, const std::string& table) { return dictionary.FindRecordCode(table) >= 0; }

// What decides how a value is stored. A field that differs in any of these has its values converted, or the
// conversion fails on a value that does not fit; it never loses one silently.
bool StoredAlike(const FieldEntry& a, const FieldEntry& b) {
  return a.type == b.type && a.length == b.length && a.isUnsigned() == b.isUnsigned() &&
         std::ranges::equal(a.dimensions, b.dimensions);
}

// The bytes in a record image that hold a field's values. A member of a group is repeated through the group, so the
// whole group is taken: it may say that a field holds data that its neighbours hold, but never the reverse.
std::pair<uint32_t, uint32_t> Span(const DbStruct& dictionary, int32_t recordType, const FieldEntry& field) {
  const RecordEntry& record = dictionary.GetRecordEntry(recordType);
  for (const FieldEntry& group : dictionary.FieldsOf(recordType)) {
    if (group.type == FieldType::kGroup && field.position >= group.position &&
        field.position < group.position + group.length) {
      return {group.imageOffset(record), static_cast<uint32_t>(group.length)};
    }
  }
  return {field.imageOffset(record), static_cast<uint32_t>(field.length)};
}

struct Dropped {
  std::string table;
  std::string field;  // Empty for the whole table.
  std::pair<uint32_t, uint32_t> span;
};

}  // namespace

SchemaChange CompareDictionaries(const std::optional<std::string>& current, std::string_view next) {
  SchemaChange change;
  DbStruct after;
  after.FromImage(next);
  if (!current) {
    change.kind = SchemaChange::Kind::kCreate;
    change.addedTables = after.GetRecordNames();
    return change;
  }
  if (*current == next) return change;

  change.kind = SchemaChange::Kind::kConvert;
  DbStruct before;
  before.FromImage(*current);
  for (const std::string& table : after.GetRecordNames()) {
    if (!HasRecord(before, table)) change.addedTables.push_back(table);
  }
  for (const std::string& table : before.GetRecordNames()) {
    if (!HasRecord(after, table)) {
      change.droppedTables.push_back(table);
      continue;
    }
    for (const std::string& field : before.GetRecordFieldNamesByName(table, false)) {
      const int32_t target = after.FindFieldCode(table, field);
      if (target < 0 || !after.GetFieldEntry(target).hasValue()) {
        change.droppedFields.push_back(table + '.' + field);
      } else if (!StoredAlike(before.GetFieldEntryByName(table, field), after.GetFieldEntry(target))) {
        change.convertedFields.push_back(table + '.' + field);
      }
    }
    for (const std::string& field : after.GetRecordFieldNamesByName(table, false)) {
      const int32_t source = before.FindFieldCode(table, field);
      if (source < 0 || !before.GetFieldEntry(source).hasValue()) change.addedFields.push_back(table + '.' + field);
    }
  }
  return change;
}

std::vector<std::string> DroppedData(const SchemaChange& change, DbDesc& current) {
  const DbStruct& dictionary = current.dictionary();
  std::vector<Dropped> dropped;
  dropped.reserve(change.droppedTables.size() + change.droppedFields.size());
  for (const std::string& table : change.droppedTables) dropped.push_back({table, "", {}});
  for (const std::string& name : change.droppedFields) {
    const size_t dot = name.find('.');
    const std::string table = name.substr(0, dot);
    const std::string field = name.substr(dot + 1);
    dropped.push_back(
        {table, field,
         Span(dictionary, dictionary.FindRecordCode(table), dictionary.GetFieldEntryByName(table, field))});
  }

  std::vector<std::string> holding;
  for (const Dropped& what : dropped) {
    DavTable table(&current, what.table);
    table.SetPrimaryKey();
    bool holds = false;
    for (bool found = table.Move(Step::kFirst); found && !holds; found = table.Move(Step::kNext)) {
      const std::span<const uint8_t> bytes = table.RecordBuffer().subspan(what.span.first, what.span.second);
      holds = what.field.empty() || std::ranges::any_of(bytes, [](uint8_t byte) { return byte != 0; });
    }
    if (holds) holding.push_back(what.field.empty() ? "table " + what.table : "field " + what.table + '.' + what.field);
  }
  return holding;
}

}  // namespace keldb::host
