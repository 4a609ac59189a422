/*
 * Runs the server library inside the benchmark's own process and drives it through its exported
 * functions, as SUPERVISOR and as an ordinary user. KeldbServer prepares the environment and the
 * parameter file, loads the library, then creates the database, role and user that the later
 * logins depend on. A Login owns one server slot and makes its SQL importer at the first
 * statement. KeldbUser opens its table's tablespace on that slot and then passes Items to the
 * record calls as raw bytes. Calls that answer an unexpected result become exceptions, so a
 * failing call ends the run instead of distorting a time.
 */
#include "Keldb.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dictionary/Entries.h"
#include "dictionary/SchemaCompiler.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "sql/view/DavView.h"
#include "tablelib/DbDescMap.h"
#include "utils/error/KelExcept.h"
#include "utils/text/TextField.h"

namespace keldb::bench {
namespace {

constexpr char kDatabase[] = "BENCH";
constexpr char kPassword[] = "bench";
constexpr uint32_t kBlockVersion = 4;
constexpr uint32_t kLockWaitSeconds = 10;

void Require(SrvResult result, const char* call) {
  if (result != kOk) throw std::runtime_error(std::string(call) + " answered " + std::to_string(result));
}

}  // namespace

Login::Login(const FunctionLoader& exports, const char* user) : exports_(exports) {
  // The block names no process, so the server never takes the login for an internal one.
  SrvInitBlock block{};
  block.size = sizeof block;
  block.version = kBlockVersion;
  block.timeout = kLockWaitSeconds;
  WriteTextField(block.userName, user);
  WriteTextField(block.password, kPassword);
  WriteTextField(block.database, kDatabase);
  WriteTextField(block.computerName, "BENCH");
  WriteTextField(block.openMode, "s");
  Require(exports_.pfCreateDbHandler(&slot_), "SrvCreateDbHandler");
  Require(exports_.pfInitUserEx(slot_, &block), "SrvInitUserEx");
}

Login::~Login() {
  // The importer works on this slot, so it has to go first. Left to the members' own destruction,
  // it would outlive the slot, since members are destroyed after this body.
  sql_.reset();
  exports_.pfFreeDbHandler(slot_);
}

// Made on first use, so a login that calls just the record functions does not pay for reading the
// tablespaces. That cost falls on the first statement, which a timed caller should run beforehand.
DavFileImport& Login::sql() {
  if (!sql_) {
    DbDescMap databases;
    databases.SetHandle(slot_);
    Expect(databases.ReadTablespaces(), "the list of tablespaces");
    sql_.emplace().Attach(databases);
  }
  return *sql_;
}

void Login::Sql(const std::string& text) {
  // Going through sql() makes the importer if need be, so the direct uses of sql_ after it, here
  // and in Select, find it present.
  sql().SetSql(text);
  if (sql_->GetResultCode() != kOk) throw std::runtime_error(text + " " + sql_->GetResultText());
}

void Login::Select(const std::string& text, FunctionRef<void(const Item&)> visit) {
  Sql(text);
  DavView& view = *sql_->GetView();
  const std::vector<ResultColumn>& columns = sql_->GetResultRows();
  while (view.Next()) {
    // The columns are taken by position, whatever they are called, so the statement must select
    // id, batch and text in this order. stoi throws if a number's column holds no number.
    Item item = {std::stoi(columns[0].Read(view)), std::stoi(columns[1].Read(view)), {}};
    item.SetText(columns[2].Read(view));
    visit(item);
  }
}

KeldbServer::KeldbServer(const std::string& home) : home_(home) {
  // The variables and the parameter file are in place before the library is loaded, whenever it
  // comes to read them. The password is the one that Login sends for each user, which lets
  // SUPERVISOR and ANNA log in through the same code.
  setenv("KELDB_HOME", home.c_str(), 1);
  setenv("KELDB_ADMIN_PASSWORD", kPassword, 1);
  Expect(platform::WriteFileAtomically(home + "/diruzi.xml", "<serverparams><diruzi allowsameuid='1' dbhome='" + home +
                                                                 "/db' archivehome='" + home +
                                                                 "/archive'/><databases/></serverparams>"),
         "writing the parameter file");
  // Fills the shared function table from the loaded module. Calls through ServerFunctions(), the
  // default of KeldbUser too, depend on this.
  ServerFunctions().Resolve(library_.emplace().module());
  // No login can exist before the database does, so kNoSuchUser stands where other calls pass a
  // slot.
  Require(ServerFunctions().pfCreateDatabase(kNoSuchUser, kDatabase, "", ""), "SrvCreateDatabase");

  Login supervisor(ServerFunctions(), "SUPERVISOR");
  supervisor.Sql("CREATE ROLE clerk;");
  supervisor.Sql(std::string("CREATE USER anna IDENTIFIED BY ") + kPassword + ";");
  supervisor.Sql("GRANT clerk TO anna;");
}

// The body runs before the members are destroyed, so the table is emptied while the library still
// exists. Logins made through it must be gone by then, since their destructor calls through the
// same table.
KeldbServer::~KeldbServer() { ServerFunctions().Clear(); }

std::vector<KeldbTable> KeldbServer::AddTables(int count) {
  // The server numbers the tablespaces on from its own.
  const int32_t db = kSysDbNumber + ++tablespaces_;
  const std::string tablespace = "S" + std::to_string(db);
  std::vector<KeldbTable> tables;
  std::string xml = "<tablespace name='" + tablespace + "'>";
  for (int32_t index = 0; index < count; ++index) {
    // The tables get consecutive types in the order of the XML: of two, T0 has kFirstRecordType
    // and T1 the next. Later calls find a table by its type, so both orders must agree.
    tables.push_back({tablespace, "T" + std::to_string(index), db, kFirstRecordType + index});
    xml += "<table name='" + tables.back().name + R"('>
              <field name='ID' type='long' key='unique'/>
              <field name='BATCH' type='long' key='duplicates'/>
              <field name='TEXT' type='char' length='92'/>
            </table>)";
  }
  const std::string image = CompileSchema(xml + "</tablespace>").dictionary;

  Login supervisor(ServerFunctions(), "SUPERVISOR");
  Require(ServerFunctions().pfOpenDbExA(supervisor.slot_, kSysDbNumber, "SYSDB", 0), "SrvOpenDbExA");
  Require(ServerFunctions().pfRestructure(supervisor.slot_, tablespace.c_str(), image.data(), image.size()),
          "SrvRestructure");
  // The first statement of this login, and so the moment its tablespaces are listed. It has to
  // follow the restructuring, or the new tablespace would be absent from that list.
  supervisor.Sql("GRANT SELECT, INSERT, UPDATE, DELETE ON " + tablespace + " TO clerk;");
  return tables;
}

std::string KeldbServer::Archive() {
  // Each archive is a new folder, named by the time.
  const auto list = [folder = ArchiveFolder("")] {
    // A folder that cannot be listed counts as empty, so the first archive needs no folder
    // beforehand.
    std::vector<std::string> names;
    for (const platform::FileStatus& entry :
         platform::ListFolder(folder).value_or(std::vector<platform::FileStatus>())) {
      names.push_back(entry.name);
    }
    return names;
  };
  // The call answers no name, so the new archive is found as the first folder that was not there
  // before. Nothing else may archive at the same time.
  const std::vector<std::string> before = list();
  Login supervisor(ServerFunctions(), "SUPERVISOR");
  Require(ServerFunctions().pfArchiveDb(supervisor.slot_), "SrvArchiveDb");
  for (const std::string& name : list()) {
    if (std::ranges::count(before, name) == 0) return name;
  }
  throw std::runtime_error("no new archive in " + ArchiveFolder(""));
}

void KeldbServer::Restore(const std::string& name) {
  Login supervisor(ServerFunctions(), "SUPERVISOR");
  Require(ServerFunctions().pfRestoreArchive(supervisor.slot_, name.c_str()), "SrvRestoreArchive");
}

std::string KeldbServer::ArchiveFolder(const std::string& name) const {
  return home_ + "/archive/" + kDatabase + "/" + (name.empty() ? "" : name + "/");
}

std::string KeldbServer::DatabaseFolder() const { return home_ + "/db/" + kDatabase + "/"; }

KeldbUser::KeldbUser(KeldbTable table, const FunctionLoader& exports)
    : Login(exports, "ANNA"), table_(std::move(table)) {
  // The parameter has been moved from, so table_ is used. Find and Walk name no field in their
  // calls and rely on the id key defined here.
  Require(exports_.pfOpenDbExA(slot_, table_.db, table_.tablespace.c_str(), 0), "SrvOpenDbExA");
  Require(exports_.pfDefineKey(slot_, table_.db, table_.type, idField()), "SrvDefineKey");
}

// Fields are numbered on through the tables of a tablespace: the first table's id is field 0, the
// second's is kFieldsPerRecord.
int32_t KeldbUser::idField() const { return (table_.type - kFirstRecordType) * kFieldsPerRecord; }

void KeldbUser::Load(std::span<const Item> items) {
  Require(exports_.pfBeginTransaction(slot_, "load", 0, nullptr), "SrvBeginTransaction");
  for (const Item& item : items) Insert(item);
  Require(exports_.pfEndTransaction(slot_, 1), "SrvEndTransaction");
}

void KeldbUser::Insert(const Item& item) {
  // The call takes a pointer to a writable record, so it gets a copy and the caller's const Item
  // stays untouched.
  Item image = item;
  void* record = &image;
  Require(exports_.pfNewRec(slot_, table_.db, table_.type, sizeof image, &record), "SrvNewRec");
}

Item KeldbUser::Find(int32_t id) {
  // The same Item carries the wanted id in and the record out. Batch -1 belongs to no id from 0
  // up, so a record that was not filled in fails isIntact.
  Item item = {id, -1, {}};
  void* record = &item;
  Require(exports_.pfFindRec(slot_, table_.db, table_.type, sizeof item, &record), "SrvFindRec");
  return item;
}

void KeldbUser::Walk(FunctionRef<void(const Item&)> visit) {
  void* record = nullptr;
  SrvResult result = exports_.pfFirstRec(slot_, table_.db, table_.type, sizeof(Item), &record);
  for (; result == kOk; result = exports_.pfNextRec(slot_, table_.db, table_.type, sizeof(Item), &record)) {
    // The library allocates each record and it is freed right after the visit, so the visitor must
    // copy what it wants to keep.
    visit(*static_cast<const Item*>(record));
    exports_.pfFreePtr(record);
  }
  // kNotFound is the normal end, and for an empty table already the first call's answer. Other
  // results are errors.
  if (result != kNotFound) Require(result, "SrvNextRec");
}

void KeldbUser::List(int32_t batch, FunctionRef<void(const Item&)> visit) {
  Item wanted = {-1, batch, {}};
  void* search = &wanted;
  void* found = nullptr;
  // Goes in as the size of the search record and comes back as the bytes of the whole list: a full
  // batch of 100 Items gives 10000, hence 100 rows. The list is one allocation, freed once.
  uint32_t size = sizeof wanted;
  Require(exports_.pfFindList(slot_, &size, &search, &found, table_.db, table_.type, batchField()), "SrvFindList");
  for (const Item& item : std::span(static_cast<const Item*>(found), size / sizeof(Item))) visit(item);
  exports_.pfFreePtr(found);
}

}  // namespace keldb::bench
