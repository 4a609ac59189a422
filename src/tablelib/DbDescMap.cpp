/*
 * Keeps the descriptions of one user handle's databases in a map searched by upper-case name, and
 * turns dotted names into database, record and field numbers. Opening runs from OpenTablespace or
 * ReadTablespaces through the system database's catalogue to OpenDb, which fetches an image from
 * the server, builds a description from it and adds it to the map. The system database must come
 * first, because the other descriptions are built with its help. Quiet opens that the server
 * refuses are remembered, and name resolution uses them to explain why a table is unknown.
 * Transactions, locks and parameters go to the server under the same handle.
 */
#include "tablelib/DbDescMap.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "dictionary/KelCountryTable.h"
#include "tablelib/DavExtPackage.h"
#include "tablelib/DavTable.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/error/ErrorReport.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Only a client library keeps such a log.
void LogToClient(const KelExceptBase& error) {
  if (!ServerFunctions().pfServerLog) return;
  const std::string text = ErrorReport(error) + "\n";
  // The length counts the line break but not the terminating zero.
  ServerFunctions().pfServerLog(text.c_str(), static_cast<uint32_t>(text.size()));
}

// A database whose version cannot be read is still usable, so a failure leaves the version unknown.
DbVersion ReadVersion(DbDesc& system, std::string_view name) {
  try {
    DavTable tablespace(&system, "tablespace");
    // A search of the list ignores case, which the key does only under some character tables.
    if (!tablespace.FindList("") || !tablespace.ListFind("name", name)) return {};
    const auto part = [&](std::string_view field) { return tablespace.FieldByName(field).AsLong(); };
    return {part("vermajor"), part("verminor"), part("versub"), part("verbuild")};
  } catch (const KelExceptBase& error) {
    LogToClient(error);
    return {};
  }
}

// A catalogue row copied out of the table's buffer, which the next ListNext overwrites.
struct Tablespace {
  std::string name;  // In upper case.
  int32_t dbNumber;
};

// Takes a copy, so that the caller's buffers and lists stay as they are.
std::vector<Tablespace> ListTablespaces(DbDesc system) {
  std::vector<Tablespace> tablespaces;
  DavTable table(&system, "tablespace");
  for (table.FindList(""); table.ListNext();) {
    tablespaces.push_back({ToUpper(table.FieldByName("name").AsText()), table.FieldByName("dbid").AsLong()});
  }
  return tablespaces;
}

// How a library without server parameters tells the volume id.
std::string ReadVolumeIdFromPackage(SrvSlot slot) {
  DavExtPackage package(slot, "RoVoruvov");
  package.CallExtFnc("xd16", nullptr, 0, DavExtPackage::OnError::kThrow);
  // A longer answer is accepted, and only its first four bytes are read as the number.
  if (package.result().size() < sizeof(uint32_t)) Throw(kBadDataSize, "xd16");
  return std::to_string(LoadUnaligned<uint32_t>(package.result().data()));
}

}  // namespace

// The one country table is shared by pointer with each description that BuildDescription loads.
DbDescMap::DbDescMap() : handle_(kNoSuchUser), countryTable_(std::make_shared<const KelCountryTable>("")) {}

// Asks for the description first, since a database that is already open on the server needs no
// open call. Only when that answers false is the database opened and the description asked for
// again. `quiet` covers the open call alone: an unexpected failure inside GetDbDescription still
// raises.
bool DbDescMap::OpenDb(const std::string& name, int32_t dbNumber, OpenDbOptions options) {
  // Noted before any description is built, because BuildDescription looks the name up in this set.
  // The note stays, so a description built later for the same name checks its objects too.
  if (options.checkObjects) checkedObjects_.insert(ToUpper(name));
  if (!GetDbDescription(dbNumber, name)) {
    const SrvResult result = ServerFunctions().pfOpenDbExA(handle_, dbNumber, name.c_str(), options.checkObjects);
    if (result != kOk && result != kAlreadyOpen) {
      if (!options.quiet) Throw(result, name);
      // Kept for ResolveTable and UnknownTable, which report this code when a table of the
      // tablespace is asked for. A refusal that is raised is not recorded.
      unopened_.insert_or_assign(ToUpper(name), result);
      return false;
    }
    if (!GetDbDescription(dbNumber, name)) return false;
  }
  // A success wipes out an earlier refusal, so that UnknownTable no longer blames this tablespace.
  unopened_.erase(ToUpper(name));
  return true;
}

bool DbDescMap::OpenSysDb() { return Contains(kSysDbName) || OpenDb(kSysDbName, kSysDbNumber, {.quiet = true}); }

// The catalogue's number wins over the caller's: with 0 passed and 7 listed for the name, 7 is
// opened. A name that is not listed keeps the caller's number, and so does the system database
// itself, which is not looked up.
bool DbDescMap::OpenTablespace(const std::string& name, int32_t dbNumber, OpenDbOptions options) {
  if (!OpenSysDb()) return false;
  if (!EqualsNoCase(name, kSysDbName)) {
    const std::vector<Tablespace> tablespaces = ListTablespaces(Get(kSysDbName));
    const auto listed = std::ranges::find(tablespaces, ToUpper(name), &Tablespace::name);
    if (listed != tablespaces.end()) dbNumber = listed->dbNumber;
  }
  return OpenDb(name, dbNumber, options);
}

// True means that the catalogue lists something, not that every open succeeded; the refused ones
// are found in Unopened().
bool DbDescMap::ReadTablespaces() {
  if (!OpenSysDb()) return false;
  // The whole list is read before the first open, because OpenDb replaces descriptions in the map
  // while the loop runs.
  const std::vector<Tablespace> tablespaces = ListTablespaces(Get(kSysDbName));
  // Without the options files: the library and SQL store the values that they are given, counters' fields too.
  for (const Tablespace& tablespace : tablespaces) OpenDb(tablespace.name, tablespace.dbNumber, {.quiet = true});
  return !tablespaces.empty();
}

bool DbDescMap::GetDbDescription(int32_t dbNumber, std::string_view name) {
  ServerBlock image;
  uint32_t size = 0;
  // The three codes tested below mean "not open for us" and send OpenDb on to its open call. Any
  // other failure raises with the tablespace's name.
  const SrvResult result = ServerFunctions().pfGetDbDescription(handle_, dbNumber, image.out(), &size);
  // A tablespace whose layout changed is opened again by OpenDb, as one that is closed.
  if (result == kDatabaseClosed || result == kLayoutChanged || result == kFileReadError) return false;
  ThrowIfFailed(result, name);
  return BuildDescription(AsText(image.View(size)), name, dbNumber);
}

bool DbDescMap::BuildDescription(std::string_view image, std::string_view name, int32_t dbNumber) {
  std::optional<DbDesc> system;
  // A copy, so that loading and reading the version may use its buffers without disturbing the
  // description in the map. Get raises 2000 when the system database has not been opened yet.
  if (!EqualsNoCase(name, kSysDbName)) system = Get(kSysDbName);

  DbDesc description;
  description.SetUserHandle(handle_);
  description.LoadFromImage(image, name, dbNumber, system ? &*system : nullptr, countryTable_);
  description.SetCheckObjects(checkedObjects_.contains(ToUpper(name)));
  // Comes after the handle and the image are set, since the system database has no other
  // description to go through and reads its version with the one just loaded.
  description.SetVersion(ReadVersion(system ? *system : description, name));
  return Add(description);
}

std::vector<std::string> DbDescMap::ReloadChanged() {
  // The server answers so for any call on the tablespace, this one among them.
  // A copy of a description that met the answer has loaded anew already.
  std::vector<std::string> changed;
  // Names are gathered first and reloaded afterwards, so that the system database can go ahead of
  // names that sort before it. A superseded description is listed without asking the server.
  for (const auto& [name, description] : descriptions_) {
    ServerBlock image;
    uint32_t size = 0;
    if (description.IsSuperseded() || ServerFunctions().pfGetDbDescription(handle_, description.GetDbNumber(),
                                                                           image.out(), &size) == kLayoutChanged) {
      changed.push_back(name);
    }
  }
  // SYSDB first, whose catalogue the others read.
  std::ranges::stable_partition(changed, [](const std::string& name) { return name == kSysDbName; });
  // The look-up needs no check: the names come from this map, and nothing is removed in between.
  for (const std::string& name : changed) descriptions_.find(name)->second.Reload();
  return changed;
}

// The key is the description's own name as it stands, while look-ups search in capitals, so
// GetDbName has to answer capitals for the entry to be found. Assigning into an existing entry
// keeps references from Find valid, which erasing and inserting would not.
bool DbDescMap::Add(const DbDesc& description) {
  descriptions_.insert_or_assign(description.GetDbName(), description);
  return true;
}

// Ends the life of references to the description. The notes about checked objects and refused
// opens stay.
bool DbDescMap::Remove(std::string_view name) { return descriptions_.erase(ToUpper(name)) != 0; }

const DbDesc* DbDescMap::TryFind(std::string_view name) const {
  const auto found = descriptions_.find(ToUpper(name));
  return found == descriptions_.end() ? nullptr : &found->second;
}

const DbDesc& DbDescMap::FindByName(std::string_view name) const {
  const DbDesc* found = TryFind(name);
  if (found == nullptr) Throw(kTablespaceUnavailable, ToUpper(name));
  return *found;
}

DbDesc& DbDescMap::Find(std::string_view name) { return const_cast<DbDesc&>(FindByName(name)); }

const DbDesc& DbDescMap::GetAt(int32_t index) const {
  if (index < 0 || index >= GetCount()) Throw(kTablespaceUnavailable, "index: " + std::to_string(index));
  // Walks the map from its start, so the cost grows with the index.
  return std::next(descriptions_.begin(), index)->second;
}

// as_const picks the const overload; without it this method would call itself without end.
DbDesc& DbDescMap::GetAt(int32_t index) { return const_cast<DbDesc&>(std::as_const(*this).GetAt(index)); }

bool DbDescMap::HasTable(std::string_view database, std::string_view table) const {
  const DbDesc* found = TryFind(database);
  return found != nullptr && found->HasTable(table);
}

// Every statement splits the names of its tables, so the pieces are counted first and taken at once.
std::vector<std::string> DbDescMap::SplitName(std::string_view name) {
  std::vector<std::string> parts;
  // One dot makes at most two pieces, so "db.tab" reserves two.
  parts.reserve(static_cast<size_t>(std::ranges::count(name, '.')) + 1);
  while (true) {
    const size_t dot = name.find('.');
    const std::string_view piece = name.substr(0, dot);
    // Empty pieces vanish: "db..tab" and ".db.tab" both give DB and TAB, and an empty name gives
    // no pieces at all.
    if (!piece.empty()) parts.push_back(ToUpper(piece));
    if (dot == kNpos) return parts;
    name.remove_prefix(dot + 1);
  }
}

// `count` is both input and output and has to start at 0 for a fresh search. The walk stops at the
// second match, which is enough to know that a bare name is ambiguous, and that second one is then
// the owner returned.
const DbDesc* DbDescMap::FindOwner(std::string_view table, int32_t& count) const {
  const DbDesc* owner = nullptr;
  for (const auto& [name, description] : descriptions_) {
    if (count >= 2) break;
    if (!description.HasTable(table)) continue;
    owner = &description;
    ++count;
  }
  return owner;
}

int32_t DbDescMap::FindTable(std::string_view table, int32_t& count, int32_t& dbNumber) const {
  const DbDesc* owner = FindOwner(table, count);
  // `dbNumber` keeps the caller's value when no database has the table.
  if (owner == nullptr) return -1;
  dbNumber = owner->GetDbNumber();
  return owner->RecordIdByName(table);
}

DbDescMap::Resolved DbDescMap::ResolveTable(std::string_view name) const {
  const std::vector<std::string> parts = SplitName(name);
  Resolved resolved;
  if (parts.size() == 1) {
    int32_t count = 0;
    resolved.recordId = FindTable(parts[0], count, resolved.dbNumber);
    if (count > 1) Throw(kAmbiguousTableName, parts[0]);
    if (count == 0) Throw(kTableUnavailable, UnknownTable({}, parts[0]).words);
  } else if (parts.size() == 2) {
    const DbDesc* database = TryFind(parts[0]);
    // A tablespace that was never tried raises 2000. One whose quiet open was refused falls
    // through to the next test, which raises 2002 with the reason from UnknownTable.
    if (database == nullptr && !unopened_.contains(parts[0])) Throw(kTablespaceUnavailable, parts[0] + '.' + parts[1]);
    if (database == nullptr || !database->HasTable(parts[1]))
      Throw(kTableUnavailable, UnknownTable(parts[0], parts[1]).words);
    resolved = {database->GetDbNumber(), database->RecordIdByName(parts[1])};
  } else {
    Throw(kBadObjectName, name);
  }
  return resolved;
}

DbDescMap::Resolved DbDescMap::ResolveField(std::string_view name) const {
  const std::vector<std::string> parts = SplitName(name);
  if (parts.empty() || parts.size() > 3) return {};
  const DbDesc* database = parts.size() > 1 ? TryFind(parts[0]) : nullptr;
  // With A in the map, "A.B" is a database and a table, even if A has no table B. It is not tried
  // again as table A with field B.
  if (database != nullptr && parts.size() == 2) return {database->GetDbNumber(), database->RecordIdByName(parts[1])};

  const std::string& table = parts[parts.size() == 3 ? 1 : 0];
  if (parts.size() < 3) {
    int32_t count = 0;
    // Unlike ResolveTable, a table found in two databases is no error here: the second match in
    // name order is taken.
    database = FindOwner(table, count);
  }
  if (database == nullptr || !database->HasTable(table)) return {};
  // A bare table name has no field piece, so its field number stays -1.
  return {database->GetDbNumber(), database->RecordIdByName(table),
          parts.size() > 1 ? database->FieldNumberByName(table, parts.back()) : -1};
}

void DbDescMap::SplitQualifiedName(std::string_view name, std::string& database, std::string& table,
                                   std::string& field) const {
  const std::vector<std::string> parts = SplitName(name);
  if (parts.size() == 1) {
    // The name is passed on as given, in its own case, whereas the other forms hand out capitals.
    // Outputs that a form does not name are left untouched, as all three are for no piece or more
    // than three, so the caller should clear them beforehand.
    table = name;
  } else if (parts.size() == 3) {
    database = parts[0];
    table = parts[1];
    field = parts[2];
  } else if (parts.size() == 2 && Contains(parts[0])) {
    database = parts[0];
    table = parts[1];
  } else if (parts.size() == 2) {
    table = parts[0];
    field = parts[1];
  }
}

SrvResult DbDescMap::BeginTransaction(const std::string& id) const {
  return ServerFunctions().pfBeginTransaction(handle_, id.c_str(), 0, nullptr);
}

bool DbDescMap::BeginTransactionChecked(const std::string& id, IfActive ifActive) const {
  return BeginServerTransaction(handle_, id, ifActive);
}

SrvResult DbDescMap::EndTransaction(TransactionEnd end) const {
  return ServerFunctions().pfEndTransaction(handle_, static_cast<uint32_t>(end));
}

void DbDescMap::EndTransactionChecked(TransactionEnd end) const { ThrowIfFailed(EndTransaction(end)); }

void DbDescMap::LockRecords(const std::vector<LockRequest>& requests) const {
  std::vector<SrvLockRequest> locks;
  locks.reserve(requests.size());
  // All names are resolved before the server is called, so an unknown or ambiguous table raises
  // while no lock has been asked for.
  for (const LockRequest& request : requests) {
    const Resolved table = ResolveTable(request.table);
    locks.push_back({table.dbNumber, table.recordId, request.mode[0]});
  }
  // The server is told the size of the array in bytes, not the number of locks.
  const uint32_t size = WireSize(AsBytes(locks.data(), locks.size() * sizeof(SrvLockRequest)));
  ThrowIfFailed(ServerFunctions().pfLockRecords(handle_, size, locks.data()));
}

std::string DbDescMap::GetServerParam(const std::string& name) const {
  if (name == "volumeid" && !ServerFunctions().pfGetServerParam) return ReadVolumeIdFromPackage(handle_);
  return ReadServerParam(handle_, name);
}

void DbDescMap::SetServerParam(const std::string& name, const std::string& value) const {
  WriteServerParam(handle_, name, value);
}

// Reaches the descriptions that are in the map now. BuildDescription does not carry options over
// from a description it replaces, so options belong after the opening; the same holds for the two
// methods below.
void DbDescMap::SetOptionsOfAllTables(const TableOptions& options) {
  for (auto& [name, description] : descriptions_) description.SetOptionsOfAllTables(options);
}

void DbDescMap::AddOptionsToAllTables(const TableOptions& options) {
  for (auto& [name, description] : descriptions_) description.AddOptionsToAllTables(options);
}

void DbDescMap::RemoveOptionsFromAllTables(const TableOptions& options) {
  for (auto& [name, description] : descriptions_) description.RemoveOptionsFromAllTables(options);
}

}  // namespace keldb
