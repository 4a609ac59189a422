/*
 * Restructures, creates, truncates, checks and reindexes tablespaces through the server's exported
 * calls. Schemas in XML are compiled into dictionaries and submitted either singly under a name or
 * several at once as a package under an empty name. The outcome is judged from three sides: the
 * result code, the rows that clients read, and the files in the database folder. Many tests keep a
 * client or table open across the operation, since what earlier users see afterwards is part of
 * what is tested.
 */
#include <filesystem>

#include "dictionary/SchemaCompiler.h"
#include "server/admin/AdminTest.h"
#include "server/admin/BinaryResource.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

// Two tables in one file.
constexpr std::string_view kStock = R"(
  <tablespace name="STOCK">
    <file name="STOCK\All.dat" kind="data"/>
    <table name="SHELF" file="STOCK\All.dat"><field name="ID" type="long" key="unique"/></table>
    <table name="CRATE" file="STOCK\All.dat"><field name="ID" type="long" key="unique"/></table>
  </tablespace>)";

// Lays out a four-byte count and then, for each schema, its name with a closing zero, the length
// of its dictionary and the dictionary itself. A package of kStock alone is thus the count 1,
// STOCK, a zero, the length and the bytes.
std::string Package(std::initializer_list<std::string_view> schemas) {
  std::string package = Word(schemas.size());
  for (const std::string_view xml : schemas) {
    const CompiledSchema schema = CompileSchema(xml);
    package += schema.name + '\0' + Word(schema.dictionary.size()) + schema.dictionary;
  }
  return package;
}

// Passes the size along because a dictionary holds zero bytes and cannot be measured as a C
// string.
SrvResult Submit(SrvSlot slot, const char* name, const std::string& image) {
  return SrvRestructure(slot, name, image.data(), static_cast<uint32_t>(image.size()));
}

// The items are named nut, bolt and nut, so a unique key in place of one that allows duplicates
// cannot be built from them.
std::string WithUniqueNames() { return ReplaceStr(kShop, "duplicates", "unique"); }

Texts Tablespaces(const TestClient& client) { return client.Table("SYSDB", "TABLESPACE").All("NAME"); }

// Backup folders are named by their time, as in 20261229101256, so a leading digit is enough to
// pick them out among the names these tests put into the folder.
Texts Backups(const std::string& dbPath) {
  Texts names = Names(dbPath);
  std::erase_if(names, [](const std::string& name) { return !IsAsciiDigit(name.front()); });
  return names;
}

TEST_F(AdminTest, RestructureKeepsEveryRowAndABackup) {
  server.AddUser("ANNA", "SELECT ON SHOP");
  const TestClient anna = server.Login("ANNA");
  const int32_t db = anna.Open("SHOP");
  const TestClient admin = server.LoginSupervisor();
  const std::string oldDictionary = ReadWholeFile(server.DbPath() + "SHOP.dbd");

  // The layout is the present one, so nothing is converted and no backup is made. The single
  // backup expected further down is therefore that of the wider schema.
  EXPECT_EQ(Restructure(admin, kShop), kOk);
  EXPECT_THAT(Backups(server.DbPath()), IsEmpty());

  ASSERT_EQ(Restructure(admin, kWiderShop), kOk) << server.UserLogText();
  // The new dictionary comes with opening the tablespace again.
  uint32_t count = 0;
  // Another user's handle is not moved to the new layout silently: calls on it are refused until
  // she opens the tablespace again, which gives her the same number.
  EXPECT_EQ(SrvGetCount(anna, db, kFirstRecordType, &count), kLayoutChanged);
  ASSERT_EQ(anna.Open("SHOP"), db);
  const TestTable items(anna, db, "ITEM");
  EXPECT_THAT(items.All("ID"), ElementsAre("1", "2", "3"));
  EXPECT_THAT(items.All("NAME"), ElementsAre("nut", "bolt", "nut"));
  EXPECT_THAT(items.All("PRICE"), ElementsAre("0", "0", "0"));
  EXPECT_EQ(admin.Table("SHOP", "ITEM").New({{"ID", "100000"}, {"NAME", "a much longer name"}}), kOk);
  EXPECT_FALSE(Exists(server.DbPath() + "dbwork.dbd"));

  // The backup is a usable tablespace.
  ASSERT_EQ(Backups(server.DbPath()).size(), 1U);
  const std::string backup = server.DbPath() + Backups(server.DbPath()).front();
  EXPECT_EQ(ReadWholeFile(backup + "/SHOP.dbd"), oldDictionary);
  SrvCloseDb(anna, db);
  SrvCloseDb(admin, db);
  server.CreateDatabase("COPY");
  // Put into another database, the backup has to open by itself, with rows and not just the
  // dictionary compared above. The copy is recursive to take in files in subfolders.
  std::filesystem::copy(backup, server.DbPath("COPY"), std::filesystem::copy_options::recursive);
  const TestClient copy = server.LoginInternal("COPY");
  ASSERT_EQ(SrvOpenDbEx(copy, db, "SHOP"), kOk);
  EXPECT_THAT(TestTable(copy, db, "ITEM").All("NOTE"), ElementsAre("steel", "steel", "brass"));
}

TEST_F(AdminTest, RestructureSwapsWaitingOptionsInBeforeAnyoneReopens) {
  const TestClient admin = server.LoginSupervisor();
  const int32_t db = admin.Open("SHOP");
  const std::string larger =
      ReplaceStr(kShop, "</tablespace>", R"(<table name="TOOL"><field name="ID" type="long"/></table></tablespace>)");
  // Options for the larger schema wait beside the dictionary under the name ending in .next. TOOL
  // is in neither the old dictionary nor the old options, so storing a row in it needs both to
  // have been exchanged.
  WriteWholeFile(server.DbPath() + "SHOP.dbo.next", CompileSchema(larger).options);
  ASSERT_EQ(Restructure(admin, larger), kOk);
  // Its caller chose the new dictionary, and goes on with it without opening the tablespace again.
  EXPECT_EQ(TestTable(admin, db, "TOOL").New({{"ID", "1"}}), kOk);
}

TEST_F(AdminTest, RestructureThatWouldMakeDuplicatesChangesNothing) {
  const TestClient admin = server.LoginSupervisor();
  const TestTable items = admin.Table("SHOP", "ITEM");
  const std::string duplicating = WithUniqueNames();
  // STOCK comes first and is faultless, yet it must not appear either: a package is taken as a
  // whole or not at all.
  EXPECT_EQ(Submit(admin, "", Package({kStock, duplicating})), kRestructureDataError);
  EXPECT_THAT(server.UserLogText(),
              HasSubstr("dbrev failed return code: 6 (DUPLICATED KEY VALUE) on revise TESTDB.SHOP"));
  // What the conversion came to stays for the administrator to look into.
  EXPECT_TRUE(Exists(server.DbPath() + "new/SHOP.dbd"));
  EXPECT_THAT(items.All("NOTE"), ElementsAre("steel", "steel", "brass"));
  EXPECT_THAT(Tablespaces(admin), ElementsAre("SYSDB", "SHOP"));
  EXPECT_FALSE(Exists(server.DbPath() + "STOCK.dbd"));

  // The folder left by the refused attempt is still there and must not hinder the next one.
  ASSERT_EQ(Submit(admin, "", Package({kStock, kWiderShop})), kOk);
  EXPECT_THAT(Tablespaces(admin), ElementsAre("SYSDB", "SHOP", "STOCK"));
  EXPECT_EQ(admin.Table("STOCK", "SHELF").New({{"ID", "1"}}), kOk);
  EXPECT_EQ(ItemNames(admin), kItemNames);
}

// A write refused for another cause than a full disk answers as a full disk does, and leaves the work folder as a
// refused conversion does; only room that the database needs is worth what the folder holds.
TEST_F(AdminTest, RestructureThatCannotWriteItsWorkFileKeepsTheWorkFolder) {
  const TestClient admin = server.LoginSupervisor();
  const std::string workFile = server.DbPath() + "dbwork.dbd";
  // A folder under the work file's name cannot be opened for writing, which brings about the
  // failed write without filling a disk.
  std::filesystem::create_directory(workFile);
  EXPECT_EQ(Restructure(admin, kWiderShop), kFileWriteError);
  EXPECT_TRUE(Exists(server.DbPath() + "new/SHOP.dbd"));
  EXPECT_EQ(ItemNames(admin), kItemNames);

  std::filesystem::remove(workFile);
  ASSERT_EQ(Restructure(admin, kWiderShop), kOk) << server.UserLogText();
  EXPECT_EQ(ItemNames(admin), kItemNames);
}

TEST_F(AdminTest, RestructureRefusesUnsafeInput) {
  const TestClient admin = server.LoginSupervisor();
  WriteWholeFile(server.DbPath() + "firm.kel", "company");
  // A folder in the place of a dictionary makes reading it fail, which has to be told apart from a
  // name that is merely taken.
  std::filesystem::create_directory(server.DbPath() + "STUCK.dbd");
  // Taken after the two obstacles are laid out, so that the comparison at the end shows that no
  // refused case left a file or folder behind.
  const Texts before = Names(server.DbPath());
  const std::string stock = CompileSchema(kStock).dictionary;
  // Keeps the tablespace valid and moves only its data file, so that a refusal is due to the place
  // where the file would lie.
  const auto stockIn = [](std::string_view file) {
    return CompileSchema(ReplaceStr(kStock, "STOCK\\All.dat", file)).dictionary;
  };
  // Source of the damaged packages: without its last byte the dictionary is shorter than its
  // stated length, and with the first four bytes replaced the count promises far more schemas than
  // follow. The image "ab" is too short even for the count.
  const std::string package = Package({kStock});
  const struct {
    const char* name;
    std::string image;
    SrvResult result;
  } cases[] = {
      {"../STOCK", stock, kNoSuchService},
      {"new", stock, kDuplicateKey},
      {"TrLog", stock, kDuplicateKey},
      {"KEDBLOG", stock, kDuplicateKey},
      {"STUCK", stock, kFileReadError},
      {"STOCK", stock.substr(0, 100), kDatabaseDamaged},
      {"STOCK", stockIn(".\\sysdb\\DBSYS01.dat"), kFileWriteError},
      {"STOCK", stockIn("SHOP.dbd"), kFileWriteError},
      {"STOCK", stockIn("firm.kel"), kFileWriteError},
      {"STOCK", stockIn("kedata1.dat"), kFileWriteError},
      {"STOCK", stockIn("TRLOG\\x"), kFileWriteError},
      {"STOCK", stockIn("20240307080509\\x.dat"), kFileWriteError},
      {"STOCK", stockIn("rirer.taf"), kFileWriteError},
      {"20240307080509", stock, kDuplicateKey},
      {"", "ab", kBadRecordSize},
      {"", Word(1) + "STOCK", kBadRecordSize},
      {"", package.substr(0, package.size() - 1), kBadRecordSize},
      {"", Word(0xFFFFFFFF) + package.substr(4), kBadRecordSize},
      {"", Package({kStock, kStock}), kDuplicateKey},
  };
  for (int row = 0; const auto& bad : cases) EXPECT_EQ(Submit(admin, bad.name, bad.image), bad.result) << row++;
  EXPECT_EQ(Names(server.DbPath()), before);
  EXPECT_THAT(Tablespaces(admin), ElementsAre("SYSDB", "SHOP"));
}

TEST_F(AdminTest, OlderSysdbIsUpgradedAtFirstLogin) {
  server.AddUser("ANNA", "SELECT ON SHOP");
  // A SYSDB from before there were jobs, and with shorter aliases of blob files.
  std::string older = ReadWholeFile(KELDB_RESOURCE_DIR "/schemas/SYSDB.xml");
  // Cuts the schema off where JOBS begins, which also removes the closing tag, so that is added
  // again.
  older = older.substr(0, older.find("<table name=\"JOBS\"")) + "</tablespace>";
  older = ReplaceStr(older, R"("FB_ALIAS" type="char" length="31")", R"("FB_ALIAS" type="char" length="9")");
  // Each piece completes one file element; the first gives the entry for SysDb\Jobs.dat of kind
  // data. The entries go because the table that used these files is gone.
  for (const char* file : {R"(Jobs.dat" kind="data)", R"(Jobs.k01" kind="key)", R"(Jobs.k02" kind="key)"}) {
    older = ReplaceStr(older, "<file name=\"SysDb\\" + std::string(file) + "\"/>", "");
  }
  ASSERT_EQ(Restructure(server.LoginInternal(), older), kOk) << server.UserLogText() << server.ServerLogText();
  // The upgrade belongs to the first login after a start, and the session used for the restructure
  // has already had its own.
  server.Restart();
  // Makes sure that the older dictionary really is in place; otherwise the comparison after the
  // login would hold without any upgrade.
  ASSERT_NE(ReadWholeFile(server.DbPath() + "SYSDB.dbd"), LoadBinaryResource(BinaryResource::kSysdbDictionary));

  // ANNA may only read SHOP, so the upgrade must not depend on the rights of whoever happens to
  // log in first.
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kOk) << server.ServerLogText();
  EXPECT_EQ(ReadWholeFile(server.DbPath() + "SYSDB.dbd"), LoadBinaryResource(BinaryResource::kSysdbDictionary));
  EXPECT_THAT(server.UserLogText(), HasSubstr("SYSDB restructured."));
  EXPECT_EQ(ItemNames(server.Login("ANNA")), kItemNames);
}

TEST_F(AdminTest, CreatedTablespaceIsEmptyUntilRestructured) {
  const TestClient admin = server.LoginSupervisor();
  ASSERT_EQ(SrvCreateTablespace(admin, "STOCK"), kOk) << server.UserLogText();
  EXPECT_EQ(admin.Open("STOCK"), 21);
  // Even without tables there is a dictionary file, of 22 bytes: six of heading and sixteen zeros.
  EXPECT_EQ(ReadWholeFile(server.DbPath() + "STOCK.dbd"), "V3.00\x1A" + std::string(16, '\0'));
  // Names are compared without regard to case, so stock meets STOCK. New and dbwork would collide
  // with the work folder and work file of a restructure.
  for (const char* taken : {"stock", "BLOBDB", "New", "dbwork"})
    EXPECT_EQ(SrvCreateTablespace(admin, taken), kDuplicateKey);
  EXPECT_EQ(SrvCreateTablespace(admin, "A.B"), kNoSuchService);
  EXPECT_THAT(Tablespaces(admin), ElementsAre("SYSDB", "SHOP", "STOCK"));

  // A tablespace without tables has to survive archive and restore too, and can still be given its
  // tables afterwards.
  ASSERT_EQ(SrvRestoreArchive(admin, Archive(admin).c_str()), kOk);
  ASSERT_EQ(Restructure(admin, kStock), kOk) << server.UserLogText();
  EXPECT_EQ(admin.Table("STOCK", "CRATE").New({{"ID", "1"}}), kOk);
}

TEST_F(AdminTest, TruncateEmptiesOnlyWhatItNames) {
  const int32_t db = server.AddTablespace(kStock);
  const TestClient admin = server.LoginSupervisor();
  const TestTable shelves = admin.Table("STOCK", "SHELF");
  const TestTable crates = admin.Table("STOCK", "CRATE");
  ASSERT_EQ(shelves.New({{"ID", "1"}}), kOk);
  ASSERT_EQ(crates.New({{"ID", "2"}}), kOk);

  // CRATE is the last table, so these are one past the end, one before the start, and negative
  // numbers other than -1, which alone stands for all tables.
  for (const int32_t recType : {crates.recType + 1, kFirstRecordType - 1, -2, INT32_MIN}) {
    EXPECT_EQ(SrvTruncateFile(admin, db, recType), kBadTableId) << recType;
  }
  EXPECT_EQ(SrvTruncateFile(admin, db + 1, -1), kDatabaseClosed);
  // Both tables lie in one file, so emptying SHELF cannot be done by emptying the file; the crate
  // with ID 2 has to stay.
  ASSERT_EQ(SrvTruncateFile(admin, db, shelves.recType), kOk);
  EXPECT_THAT(shelves.All("ID"), IsEmpty());
  EXPECT_THAT(crates.All("ID"), ElementsAre("2"));
  ASSERT_EQ(SrvTruncateFile(admin, db, -1), kOk);
  EXPECT_THAT(crates.All("ID"), IsEmpty());
  EXPECT_EQ(ItemNames(admin), kItemNames);

  // Only the server empties its own tablespaces, and blobs can be stored whatever it truncated.
  EXPECT_EQ(SrvTruncateFile(admin, admin.Open("BLOBDB"), -1), kAccessDenied);
  const TestClient internal = server.LoginInternal();
  const int32_t blobDb = internal.Open("BLOBDB");
  // The first table of the blob database holds the row of counters without which no blob gets a
  // number. Truncating everything or just that table must leave such a row for the next blob.
  for (const int32_t recType : {-1, kFirstRecordType}) {
    ASSERT_EQ(SrvTruncateFile(internal, blobDb, recType), kOk);
    int32_t blob = -1;
    EXPECT_EQ(SrvNewBlob(admin, &blob, 5, "hello"), kOk);
  }
}

TEST_F(AdminTest, CheckAndReindexLeaveUsersWhereTheyWere) {
  const TestClient admin = server.LoginSupervisor();
  const TestClient reader = server.LoginInternal();
  const TestTable items = reader.Table("SHOP", "ITEM");
  Image image;
  ASSERT_EQ(items.DefineKey("NAME"), kOk);
  // By NAME the order is bolt, nut, nut, so the reader stands on ID 2. The next record at the end
  // must be ID 1; a lost position that began anew would give 2 again.
  ASSERT_EQ(items.Move(SrvFirstRec, image), kOk);

  EXPECT_THAT(admin.Param("checktsp"), ::testing::ContainsRegex("BLOBDB.*SHOP.*SYSDB"));
  EXPECT_THAT(admin.Param("checktsp:SHOP"), ::testing::AllOf(HasSubstr("SHOP"), Not(HasSubstr("SYSDB"))));
  // An empty name, a missing colon, a path out of the folder and a name that a command line would
  // take for an option are all refused.
  for (const char* bad : {"checktsp:", "checktspX", "checktsp:../x", "checktsp:-h"}) {
    char* report = nullptr;
    EXPECT_EQ(SrvGetServerParam(admin, bad, &report), kMissingParameter) << bad;
  }
  EXPECT_EQ(SrvReindex(admin, -1), kOk);
  EXPECT_EQ(SrvReindex(admin, admin.Open("SHOP")), kOk);
  EXPECT_EQ(SrvReindex(admin, 77), kDatabaseClosed);

  ASSERT_EQ(items.Move(SrvNextRec, image), kOk);
  EXPECT_EQ(items.Get(image, "ID"), "1");
}

}  // namespace
}  // namespace keldb::test
