// One action applied to a whole tree of store tables.
#include "sql/view/DavStoreTab.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

// Applies one action to a table and the tables below it by handing a lambda to ForEachInTree.
// Walks with Details::kAll change, save or restore state throughout the tree, while the collectors
// of names, entries, counts and aliases use Details::kOwned. What is saved is keyed by table name,
// so a restore finds its tables again by name and passes over those without an entry. The
// collected pointers refer to tables and fields that the tree goes on holding.
template <typename Target, typename Source>
void Append(Target& target, const Source& source) {
  target.insert(target.end(), source.begin(), source.end());
}

}  // namespace

void DavStoreTab::ClearTree() {
  ForEachInTree(Details::kAll, [](DavStoreTab& table) { table.Reset(); });
}

void DavStoreTab::ClearBufferTree() {
  ForEachInTree(Details::kAll, [](DavStoreTab& table) { table.ClearBuffer(); });
}

// Goes further than ClearTree: besides the rows, the list of the DavTable base is emptied too, and
// the qualified call makes sure that the base's version runs.
void DavStoreTab::ClearAllTree() {
  ForEachInTree(Details::kAll, [](DavStoreTab& table) {
    table.Reset();
    table.DavTable::ListClear();
  });
}

void DavStoreTab::ClearFixedValuesTree() {
  ForEachInTree(Details::kAll, [](DavStoreTab& table) { table.ClearFixedValues(); });
}

void DavStoreTab::SetLinkedTree(bool linked) {
  ForEachInTree(Details::kAll, [linked](DavStoreTab& table) { table.SetLinked(linked); });
}

void DavStoreTab::SetTableOptionsTree(const TableOptions& options) {
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) { table.SetTableOptions(options); });
}

void DavStoreTab::AddTableOptionTree(TableOption option) {
  ForEachInTree(Details::kAll, [option](DavStoreTab& table) { table.AddTableOption(option); });
}

void DavStoreTab::RemoveTableOptionTree(TableOption option) {
  ForEachInTree(Details::kAll, [option](DavStoreTab& table) { table.RemoveTableOption(option); });
}

DavStoreTab::ByName<TableOptions> DavStoreTab::SaveTableOptionsTree() {
  ByName<TableOptions> saved;
  // Two tables of the same name share one entry, and the one visited later wins.
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) { saved[table.name_] = table.GetTableOptions(); });
  return saved;
}

void DavStoreTab::RestoreTableOptionsTree(const ByName<TableOptions>& saved) {
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) {
    if (const auto found = saved.find(table.name_); found != saved.end()) table.SetTableOptions(found->second);
  });
}

DavStoreTab::ByName<DavStoreTab::Position> DavStoreTab::SavePositionsTree() {
  ByName<Position> saved;
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) {
    // Both positions are saved together with linked_, because the table keeps one for its root
    // list and one for the rows under its master.
    saved[table.name_] = {table.rootPosition_, table.listPosition_, table.linked_};
  });
  return saved;
}

// A master is restored before its details, which it points at its row.
void DavStoreTab::RestorePositionsTree(const ByName<Position>& saved) {
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) {
    const auto found = saved.find(table.name_);
    if (found == saved.end()) return;
    const Position& position = found->second;
    // linked_ must be set before ListGoAt, which works on the list that this setting selects. That
    // call shows the row, and the two assignments after it put both positions back to exactly what
    // was saved.
    table.linked_ = position.linked;
    table.ListGoAt(position.linked ? position.list : position.root);
    table.rootPosition_ = position.root;
    table.listPosition_ = position.list;
  });
}

std::vector<DavStoreTab*> DavStoreTab::CollectTables() {
  std::vector<DavStoreTab*> tables;
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) { tables.push_back(&table); });
  return tables;
}

bool DavStoreTab::HasOwnFieldListTree() {
  bool any = false;
  // Once one table has said yes, the rest are visited but no longer asked.
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) { any = any || table.HasOwnFieldList(); });
  return any;
}

void DavStoreTab::SetOwnFieldListTree(bool own) {
  ForEachInTree(Details::kAll, [own](DavStoreTab& table) { table.SetOwnFieldList(own); });
}

DavStoreTab::ByName<DavFld*> DavStoreTab::MergeAliasFieldsTree() {
  ByName<DavFld*> fields;
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) {
    for (const auto& [field, alias] : table.GetAliases()) {
      const auto [entry, isNew] = fields.emplace(alias, &table.FieldByName(alias));
      // An alias must be unique in the tree. A second one throws and names both tables, and the
      // fields gathered so far are dropped.
      if (!isNew) Throw(kDuplicateFieldName, entry->second->GetTableName(), table.name_, alias);
    }
  });
  return fields;
}

// Takes every field by index, whether or not it has an alias. Fields of the same name all appear,
// in the order of the walk.
std::vector<DavFld*> DavStoreTab::MergeAliasFieldsTreeNoCheck() {
  std::vector<DavFld*> fields;
  ForEachInTree(Details::kAll, [&](DavStoreTab& table) {
    for (int32_t index = 0; index < table.FieldCount(); ++index) fields.push_back(&table.FieldByIndex(index));
  });
  return fields;
}

std::vector<std::string> DavStoreTab::CollectFieldDescs() {
  std::vector<std::string> names;
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) { Append(names, table.GetFieldNames()); });
  return names;
}

std::vector<FieldEntry> DavStoreTab::CollectRecordFields() {
  std::vector<FieldEntry> entries;
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) { Append(entries, table.GetRecordFields()); });
  return entries;
}

int32_t DavStoreTab::FieldCountTree() {
  int32_t count = 0;
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) { count += table.FieldCount(); });
  return count;
}

// Unlike MergeAliasFieldsTree this accepts an alias that occurs twice and simply lists both.
FieldConditions DavStoreTab::CollectAliasesTree() {
  FieldConditions aliases;
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) { Append(aliases, table.GetAliases()); });
  return aliases;
}

DavStoreTab::ByName<std::string> DavStoreTab::CollectTableNames() {
  ByName<std::string> names;
  // emplace keeps an existing entry, so when two store tables read the same table, the name of the
  // first one visited stays.
  ForEachInTree(Details::kOwned, [&](DavStoreTab& table) { names.emplace(table.tableName(), table.name_); });
  return names;
}

}  // namespace keldb
