// Life cycle, loading, and the state kept per table.
#include "tablelib/DbDesc.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <new>

#include "dictionary/KelCountryTable.h"
#include "platform/File.h"
#include "platform/Locale.h"
#include "tablelib/DavTable.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

const std::shared_ptr<const DbStruct>& EmptyDictionary() {
  static const auto empty = std::make_shared<const DbStruct>();
  return empty;
}

void EraseAll(TableOptions& from, const TableOptions& options) {
  std::erase_if(from, [&](TableOption option) { return options.contains(option); });
}

// Of the shapes of DavTable that a description keeps: see TableShape.
constexpr size_t kSpellingsKeptPerTable = 4;

}  // namespace

DbDesc::Table::Table(int32_t recordId, size_t recordSize, TableState initialState)
    : id(recordId), buffer(recordSize), mainList(recordSize), altList(recordSize), state(std::move(initialState)) {}

void DbDesc::Table::ClearBuffer() { std::ranges::fill(buffer, 0); }

void DbDesc::Table::ClearList() {
  list().Clear();
  state.sortField.clear();
}

void DbDesc::Table::SetList(ByteView records) {
  ClearList();
  list().Append(records);
  list().SetCurrentIndex(0);
}

bool DbDesc::Table::Show(int32_t index) {
  if (!list().Holds(index)) return false;
  std::ranges::copy(list().At(index), buffer.begin());
  return true;
}

bool DbDesc::Table::GoTo(int32_t index) {
  list().SetCurrentIndex(index);
  const bool shown = Show(index);
  if (!shown) ClearBuffer();
  return shown;
}

struct DbDesc::ServerCountryTable {
  std::mutex mutex;
  std::optional<KelCountryTable> table;
};

const KelCountryTable& DbDesc::GetServerCountryTable() const {
  if (serverCountryTable_ == nullptr) Throw(kObjectNotInitialized);
  {
    const std::scoped_lock lock(serverCountryTable_->mutex);
    if (serverCountryTable_->table) return *serverCountryTable_->table;
  }
  // The server is not called under the lock, which copies on other threads share.
  KelCountryTable fetched = KelCountryTable::FromText(GetServerParam("country_table"));
  const std::scoped_lock lock(serverCountryTable_->mutex);
  if (!serverCountryTable_->table) serverCountryTable_->table = std::move(fetched);
  return *serverCountryTable_->table;
}

// A table folds its names to capitals by the current locale, so each locale has shapes of its own.
struct DbDesc::TableShapes {
  using ByName = std::map<std::string, std::shared_ptr<const DavTable>, std::less<>>;  // As the name was given.

  std::mutex mutex;
  std::map<const platform::Locale*, ByName> byLocale;
};

// Each shape is immutable once kept, so it is copied without the lock.
std::shared_ptr<const DavTable> DbDesc::TableShape(std::string_view table,
                                                   FunctionRef<std::shared_ptr<const DavTable>()> make) const {
  if (tableShapes_ == nullptr) return make();  // Nothing has been loaded, and nothing will be found.
  const platform::Locale* locale = &platform::CurrentLocale();
  {
    const std::scoped_lock lock(tableShapes_->mutex);
    TableShapes::ByName& shapes = tableShapes_->byLocale[locale];
    if (const auto shape = shapes.find(table); shape != shapes.end()) return shape->second;
  }
  // Made outside the lock, as only the dictionary is read. Of two made at once the first is kept.
  std::shared_ptr<const DavTable> made = make();
  const std::scoped_lock lock(tableShapes_->mutex);
  TableShapes::ByName& shapes = tableShapes_->byLocale[locale];
  // The names come from the statements of any user, who could spell one table in every mix of cases and so fill the
  // memory: beyond a few spellings a table the shapes are made for each use and not kept.
  const size_t most = kSpellingsKeptPerTable * std::max<size_t>(1, dictionary().GetRecordNames().size());
  if (shapes.size() >= most) return made;
  return shapes.try_emplace(std::string(table), std::move(made)).first->second;
}

// What a copy of a load needs to load the tablespace anew, and the load that replaced it. Only the map knows the system
// database's description and how the tablespace was opened, so each load keeps them for all its copies.
struct DbDesc::Lineage {
  std::mutex mutex;
  bool checkObjects = false;
  std::shared_ptr<DbDesc> catalog;  // A copy of the system database's description, which gives the SQL types.
  std::atomic<bool> superseded = false;
  std::shared_ptr<const DbDesc> newer;  // Set once, under the mutex, with `superseded`.
};

void DbDesc::SetCheckObjects(bool checkObjects) {
  if (lineage_ != nullptr) lineage_->checkObjects = checkObjects;
}

std::shared_ptr<const DbDesc> DbDesc::Newest() const {
  std::shared_ptr<const DbDesc> newest;
  for (const Lineage* at = lineage_.get(); at != nullptr && at->superseded;) {
    {
      const std::scoped_lock lock(const_cast<Lineage*>(at)->mutex);
      newest = at->newer;
    }
    at = newest->lineage_.get();
  }
  return newest;
}

bool DbDesc::IsSuperseded() const { return lineage_ != nullptr && lineage_->superseded; }

void DbDesc::RefuseIfSuperseded() const {
  if (lineage_ == nullptr || !lineage_->superseded) return;
  const_cast<DbDesc*>(this)->TakeLoad(*Newest());
  told_ = caller_;
  Throw(kLayoutChanged, GetDbName());
}

SrvResult DbDesc::Met(SrvResult result) const {
  if (result != kLayoutChanged) return result;
  try {
    const_cast<DbDesc*>(this)->Reload();
    told_ = caller_;
  } catch (const KelExceptBase&) {
    // The tablespace stays refused on the server, and the next call that meets it tries again.
  }
  return result;
}

void DbDesc::Reload() {
  if (lineage_ == nullptr) Throw(kObjectNotInitialized);
  told_ = nullptr;
  {
    const std::scoped_lock lock(lineage_->mutex);
    if (!lineage_->superseded) {
      const std::string& name = GetDbName();
      const int32_t dbNumber = GetDbNumber();
      const FunctionLoader& server = ServerFunctions();
      const SrvResult opened = server.pfOpenDbExA(userHandle_, dbNumber, name.c_str(), lineage_->checkObjects ? 1 : 0);
      if (opened != kAlreadyOpen) ThrowIfFailed(opened, name);
      ServerBlock image;
      uint32_t size = 0;
      ThrowIfFailed(server.pfGetDbDescription(userHandle_, dbNumber, image.out(), &size), name);
      auto loaded = std::make_shared<DbDesc>();
      loaded->SetUserHandle(userHandle_);
      DbDesc* catalog = lineage_->catalog.get();
      if (catalog != nullptr) {
        if (const std::shared_ptr<const DbDesc> newest = catalog->Newest()) catalog->TakeLoad(*newest);
      }
      loaded->LoadFromImage(AsText(image.View(size)), name, dbNumber, catalog, countryTable_);
      loaded->SetVersion(version_);
      loaded->SetCheckObjects(lineage_->checkObjects);
      lineage_->newer = std::move(loaded);
      lineage_->superseded = true;
    }
  }
  TakeLoad(*Newest());
}

void DbDesc::TakeLoad(const DbDesc& newest) {
  std::vector<std::unique_ptr<Table>> tables = TablesFor(*newest.dictionary_);
  retiredTables_ = std::exchange(tables_, std::move(tables));
  retiredDictionary_ = std::exchange(dictionary_, newest.dictionary_);
  untouchedOptions_ = DefaultTableOptions();
  ShareLoadOf(newest);
  pendingBlobs_.clear();
}

void DbDesc::ShareLoadOf(const DbDesc& other) {
  version_ = other.version_;
  layout_ = other.layout_;
  countryTable_ = other.countryTable_;
  serverCountryTable_ = other.serverCountryTable_;
  tableShapes_ = other.tableShapes_;
  lineage_ = other.lineage_;
}

std::vector<std::unique_ptr<DbDesc::Table>> DbDesc::TablesFor(const DbStruct& loaded) const {
  const std::vector<RecordEntry>& records = loaded.GetRecordTable();
  std::vector<std::unique_ptr<Table>> tables(records.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    const int32_t before = RecordIdByName(loaded.GetRecordNames()[i]);
    if (before == -1) continue;
    const std::unique_ptr<Table>& old = tables_[static_cast<size_t>(before - kFirstRecordType)];
    const TableState state = old ? old->state : TableState{-1, {}, untouchedOptions_};
    tables[i] = std::make_unique<Table>(kFirstRecordType + static_cast<int32_t>(i), records[i].imageSize(), state);
    tables[i]->altListActive = old && old->altListActive;
  }
  return tables;
}

DbDesc::DbDesc() : userHandle_(kNoSuchUser), dictionary_(EmptyDictionary()) {}

DbDesc::DbDesc(const DbDesc& other) : DbDesc() { *this = other; }

DbDesc& DbDesc::operator=(const DbDesc& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<Table>> tables(other.tables_.size());
  for (size_t i = 0; i < tables.size(); ++i) {
    if (!other.tables_[i]) continue;
    tables[i] = std::make_unique<Table>(*other.tables_[i]);
    tables[i]->altListActive = false;
  }
  untouchedOptions_ = other.untouchedOptions_;
  tables_ = std::move(tables);
  userHandle_ = other.userHandle_;
  dictionary_ = other.dictionary_;
  ShareLoadOf(other);
  pendingBlobs_.clear();
  return *this;
}

DbDesc::~DbDesc() = default;

SrvResult DbDesc::LoadFromImage(std::string_view image, std::string_view name, int32_t dbNumber, DbDesc* catalogSource,
                                std::shared_ptr<const KelCountryTable> countryTable) {
  auto loaded = std::make_shared<DbStruct>();
  loaded->LoadImage(image, name, dbNumber);
  loaded->LoadCatalog(dbNumber, catalogSource);
  loaded->SetCountryTable(countryTable.get());

  std::vector<std::unique_ptr<Table>> tables = TablesFor(*loaded);
  auto lineage = std::make_shared<Lineage>();
  if (catalogSource != nullptr) lineage->catalog = std::make_shared<DbDesc>(*catalogSource);
  lineage_ = std::move(lineage);
  serverCountryTable_ = std::make_shared<ServerCountryTable>();
  untouchedOptions_ = DefaultTableOptions();
  tables_ = std::move(tables);
  dictionary_ = std::move(loaded);
  layout_ = std::hash<std::string_view>()(image);
  tableShapes_ = std::make_shared<TableShapes>();
  countryTable_ = std::move(countryTable);
  return kOk;
}

SrvResult DbDesc::LoadFromFile(std::string_view path, std::string_view name, int32_t dbNumber,
                               std::shared_ptr<const KelCountryTable> countryTable) {
  try {
    const std::optional<std::string> image = platform::ReadFile(path);
    return image ? LoadFromImage(*image, name, dbNumber, nullptr, std::move(countryTable)) : kFileReadError;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

SrvResult DbDesc::WriteDbd(std::string_view directory) const { return dictionary_->WriteDbd(directory); }

std::string DbDesc::ToImage() const { return dictionary_->ToImage(); }

bool DbDesc::CheckImage() const {
  try {
    return ToImage().empty();
  } catch (const std::bad_alloc&) {
    Throw(kOutOfMemory, GetDbName());
  }
}

DbDesc::Table& DbDesc::TableAt(int32_t recordIndex) const {
  RefuseIfSuperseded();
  const RecordEntry& record = dictionary_->GetRecordEntryByIndex(recordIndex);
  std::unique_ptr<Table>& table = tables_[static_cast<size_t>(recordIndex)];
  if (!table) {
    table = std::make_unique<Table>(kFirstRecordType + recordIndex, record.imageSize(),
                                    TableState{-1, {}, untouchedOptions_});
  }
  return *table;
}

DbDesc::Table* DbDesc::TryTable(std::string_view table) const {
  const int32_t id = RecordIdByName(table);
  return id == -1 ? nullptr : &TableAt(id - kFirstRecordType);
}

DbDesc::Table& DbDesc::TableOf(std::string_view table) const {
  return TableAt(RecordIdOrThrow(table) - kFirstRecordType);
}

DbDesc::TableState& DbDesc::StateOf(std::string_view table) const {
  Table* found = TryTable(table);
  if (found == nullptr) throw KeMapExcept();
  return found->state;
}

const TableOptions& DbDesc::GetTableOptions(std::string_view table) const { return StateOf(table).options; }

void DbDesc::SetTableOptions(std::string_view table, const TableOptions& options) { StateOf(table).options = options; }

void DbDesc::AddTableOption(std::string_view table, TableOption option) { StateOf(table).options.insert(option); }

void DbDesc::AddTableOptions(std::string_view table, const TableOptions& options) {
  StateOf(table).options.insert(options.begin(), options.end());
}

void DbDesc::RemoveTableOption(std::string_view table, TableOption option) { StateOf(table).options.erase(option); }

void DbDesc::RemoveTableOptions(std::string_view table, const TableOptions& options) {
  EraseAll(StateOf(table).options, options);
}

template <typename Change>
void DbDesc::ChangeAllOptions(Change change) {
  change(untouchedOptions_);
  for (const std::unique_ptr<Table>& table : tables_) {
    if (table) change(table->state.options);
  }
}

void DbDesc::SetOptionsOfAllTables(const TableOptions& options) {
  ChangeAllOptions([&](TableOptions& own) { own = options; });
}

void DbDesc::AddOptionsToAllTables(const TableOptions& options) {
  ChangeAllOptions([&](TableOptions& own) { own.insert(options.begin(), options.end()); });
}

void DbDesc::RemoveOptionsFromAllTables(const TableOptions& options) {
  // The argument may be the set of one of the tables, so it is copied.
  ChangeAllOptions([options](TableOptions& own) { EraseAll(own, options); });
}

}  // namespace keldb
