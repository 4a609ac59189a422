/*
 * Creates and drops databases through the server's own calls and checks what is left in the
 * parameter file, on the disk and in the logs. Create passes the request on, and Registered reads
 * back what the server noted for a database; an empty value means that it is not registered. The
 * supervisor's password reaches the server through the environment variable KELDB_ADMIN_PASSWORD,
 * so a test that needs a special one sets it before calling Create. Requests that fail must leave
 * neither an entry nor a folder.
 */
#include <cstdlib>
#include <future>

#include "server/admin/AdminTest.h"
#include "server/session/SrvParamFile.h"
#include "server/session/UserTable.h"

namespace keldb::test {
namespace {

// Empty paths leave the choice to the server, which the first test expects to be its usual
// database folder and archive/ with the database's name.
SrvResult Create(const std::string& name, const std::string& dbPath = "", const std::string& archivePath = "") {
  return SrvCreateDatabase(kNoSuchUser, name.c_str(), dbPath.c_str(), archivePath.c_str());
}

std::string Registered(const std::string& database, std::string_view key) {
  std::string value;
  SrvParamFile::Database(database).Get(key, value);
  return value;
}

TEST(CreateTest, MakesADatabaseThatItsSupervisorCanUse) {
  TestServer server;
  ASSERT_EQ(Create("TESTDB"), kOk) << server.ServerLogText();
  EXPECT_EQ(Registered(kDatabase, "regdbpath"), server.DbPath());
  EXPECT_EQ(Registered(kDatabase, "archivepath"), server.home() / "archive/TESTDB/");
  EXPECT_EQ(Registered(kDatabase, "reglmgrname"), "H0000002");
  EXPECT_THAT(server.ServerLogText(), HasSubstr("Using neutral language in new database: TESTDB"));
  EXPECT_THAT(server.UserLogText(), HasSubstr("Initialisation closed succesfully."));

  // After the restart, the login depends on what the creation stored, not on anything still held
  // in memory.
  server.Restart();
  const TestClient supervisor = server.LoginSupervisor();
  EXPECT_THAT(supervisor.Table("SYSDB", "TABLESPACE").All("DBID"), ElementsAre("19"));
  EXPECT_EQ(supervisor.Table("SYSDB", "SEQUENCIES").All("SEQ_NAME").size(), 8U);
  EXPECT_EQ(supervisor.Table("SYSDB", "SYSPRIVILEGDICT").All("SPID").size(), 11U);
  EXPECT_EQ(supervisor.Table("SYSDB", "DBUSER").All("USERID").size(), 3U);
  int32_t blob = -1;
  EXPECT_EQ(SrvNewBlob(supervisor, &blob, 5, "hello"), kOk);

  // The macro in small letters and the mixed slashes must all be resolved before the path is
  // registered.
  ASSERT_EQ(Create("SECOND", "%dbhome%\\sub/dir"), kOk);
  EXPECT_EQ(Registered("SECOND", "regdbpath"), server.home() / "db/sub/dir/");
  EXPECT_EQ(Registered("SECOND", "reglmgrname"), "H0000003");
}

TEST(CreateTest, GivesTheDatabaseTheCharacterTableOfItsLanguage) {
  TestServer server;
  WriteWholeFile(server.home() / "kelsrvctb.xml", ReadWholeFile(KELDB_RESOURCE_DIR "/kelsrvctb.xml"));
  // An unknown language does not stop the creation: the database is made without a character
  // table, and the log says so.
  ASSERT_EQ(Create("OTHER:xx"), kOk);
  EXPECT_FALSE(Exists(server.DbPath("OTHER") + "rirer.ctb"));
  EXPECT_THAT(server.ServerLogText(), HasSubstr("Unsupported language in create database command: XX"));

  // Two colons before the language are accepted as well as one.
  ASSERT_EQ(Create("TESTDB::hu"), kOk);
  EXPECT_TRUE(ReadWholeFile(server.DbPath() + "rirer.ctb").starts_with("ignorecase\r\n"));
  server.AddTablespace(kShop);
  const TestClient admin = server.LoginSupervisor();
  // The byte E1 is greater than 'B' (hexadecimal 42), so plain byte order would put Bolt first.
  // The order expected below arises only if the keys use the character table.
  admin.Sql("INSERT INTO item (id, name) VALUES (1, 'Bolt'); INSERT INTO item (id, name) VALUES (2, '\xE1gy');");

  // The order outlasts everything that builds the keys anew.
  const Texts sorted = {"\xE1gy", "Bolt"};
  EXPECT_EQ(ItemNames(admin), sorted);
  ASSERT_EQ(Restructure(admin, kWiderShop), kOk);
  EXPECT_EQ(ItemNames(admin), sorted);
  ASSERT_EQ(SrvArchiveDb(admin), kOk);
  ASSERT_EQ(SrvRestoreArchive(admin, Names(server.home() / "archive/TESTDB").back().c_str()), kOk);
  EXPECT_EQ(ItemNames(admin), sorted);
}

TEST(CreateTest, RefusesBadRequestsBeforeCreatingAnything) {
  TestServer server;
  server.CreateDatabase();
  WriteWholeFile(server.home() / "used/letter.txt", "mine");
  const std::string parameters = ReadWholeFile(server.home() / "diruzi.xml");
  const struct {
    // The limits show in the lengths: a name of 16 characters and a password of 15 are too long. A
    // folder is refused if it holds files, lies inside another database or serves as its archive,
    // and so is a name that differs from an existing one only in case.
    std::string name;
    std::string path;
    const char* password;
    SrvResult result;
  } cases[] = {
      {"", "", "pw", kNameTooLong},
      {"SIXTEEN_LETTERS_", "", "pw", kNameTooLong},
      {"ORD-1", "", "pw", kNoSuchService},
      {":ORDERS", "", "pw", kNoSuchService},
      {"1ST", "", "pw", kNoSuchService},
      {"testdb", server.home() / "elsewhere", "pw", kDuplicateKey},
      {"ORDERS", server.home() / "used", "pw", kDuplicateKey},
      {"ORDERS", server.home() / "db/testdb/inner", "pw", kDuplicateKey},
      {"ORDERS", server.home() / "archive/TESTDB", "pw", kDuplicateKey},
      {"ORDERS", server.home() / "used/letter.txt/below", "pw", kBadDirectory},
      {"ORDERS", "", "", kMissingParameter},
      {"ORDERS", "", "fifteen_letters", kNameTooLong},
  };
  for (const auto& bad : cases) {
    setenv("KELDB_ADMIN_PASSWORD", bad.password, 1);
    EXPECT_EQ(Create(bad.name, bad.path), bad.result) << bad.name << " in " << bad.path;
  }
  // The parameter file must be the same to the last byte, and no folder may have been added.
  EXPECT_EQ(ReadWholeFile(server.home() / "diruzi.xml"), parameters);
  EXPECT_THAT(Names(server.home() / "db"), ElementsAre("TESTDB"));
  EXPECT_THAT(Names(server.home() / "archive"), ElementsAre("TESTDB"));
  EXPECT_THAT(Names(server.home() / "used"), ElementsAre("letter.txt"));
}

TEST(CreateTest, TakesAnyPasswordLiterallyAndLogsNone) {
  TestServer server;
  // The quote, semicolon and dashes would end or change an SQL statement if the password were
  // pasted into it as it is.
  const std::string password = "x';drop --\"@";
  setenv("KELDB_ADMIN_PASSWORD", password.c_str(), 1);
  ASSERT_EQ(Create(kDatabase), kOk);
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", password)), kOk);
  // "x" is what would remain of the password if its quote ended the text.
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", "x")), kWrongPassword);
  // The word is part of the password, so finding it in a log, in small letters or capitals, would
  // show that the password was written there.
  EXPECT_THAT(server.ServerLogText() + server.UserLogText(), Not(::testing::ContainsRegex("drop|DROP")));
}

TEST(CreateTest, LeavesNothingBehindWhenItFailsAfterRegistering) {
  TestServer server;
  // One slot is too few: the new database's service session needs a second.
  std::vector<SrvSlot> taken(kMaxUsers - 1);
  for (SrvSlot& slot : taken) ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
  EXPECT_EQ(Create(kDatabase), kNoSuchService);
  // The registration and the folder made before the failure must both be taken back.
  EXPECT_EQ(Registered(kDatabase, "regdbpath"), "");
  EXPECT_FALSE(Exists(server.DbPath()));

  // Frees a second slot. The same request then succeeds, so the failed one left no trace that
  // counts as a duplicate.
  SrvFreeDbHandler(taken.back());
  EXPECT_EQ(Create(kDatabase), kOk);
}

TEST(CreateTest, FailsWithAStatementOfItsScripts) {
  TestServer server;
  // Under this table all capitals are one letter, so the names of two system sequences collide.
  std::string table;
  // For 'B' this adds B,B,0,A and an escaped <br>, which would otherwise be read as a tag of the
  // XML around it.
  for (char letter = 'B'; letter <= 'Z'; ++letter) table += std::string{letter, ',', letter} + ",0,A&lt;br&gt;";
  WriteWholeFile(server.home() / "kelsrvctb.xml", R"(<ctblist><ctb lng="AA">)" + table + "</ctb></ctblist>");
  // The result here comes from a statement run while the database is being set up, not from a
  // database of the same name, so the registration and the folder have to be undone.
  EXPECT_EQ(Create("TESTDB:aa"), kDuplicateKey);
  EXPECT_EQ(Registered(kDatabase, "regdbpath"), "");
  EXPECT_FALSE(Exists(server.DbPath()));
}

TEST(CreateTest, LetsOneOfTwoConcurrentNamesakesWin) {
  TestServer server;
  auto other = std::async(std::launch::async, [] { return Create(kDatabase); });
  // The list is evaluated from left to right: this thread makes its own attempt before it waits
  // for the other. Either may win, so the results are compared in any order.
  const std::vector<SrvResult> results = {Create(kDatabase), other.get()};
  EXPECT_THAT(results, ::testing::UnorderedElementsAre(kOk, kDuplicateKey));
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", kAdminPassword)), kOk);
}

TEST_F(AdminTest, DropDeletesTheDatabaseAndOnlyItsOwnArchives) {
  const TestClient admin = server.LoginSupervisor();
  // Both databases keep their archives in one folder, so the drop has to tell them apart by more
  // than their place.
  ASSERT_EQ(Create("OTHER", "", ArchivePath()), kOk);
  const TestClient other = server.LoginSupervisor("OTHER");
  const std::string foreign = Archive(other);
  Archive(admin);
  // Written after both archives, since Archive returns the name that sorts last and would
  // otherwise answer "notes".
  WriteWholeFile(ArchivePath("notes/letter.txt"), "mine");

  // The supervisor of one database has no right to drop another.
  EXPECT_EQ(SrvDropDatabase(other, kDatabase), kAccessDenied);
  EXPECT_EQ(ItemNames(admin), kItemNames);

  ASSERT_EQ(SrvDropDatabase(admin, kDatabase), kOk);
  EXPECT_FALSE(Exists(server.DbPath()));
  EXPECT_EQ(Registered(kDatabase, "regdbpath"), "");
  // Only the dropped database's own archive is gone. The other database's archive, still usable
  // below, and a folder that is no archive both stay.
  EXPECT_THAT(Names(ArchivePath()), ElementsAre(foreign, "notes"));
  EXPECT_EQ(SrvRestoreArchive(other, foreign.c_str()), kOk);
  EXPECT_EQ(SrvDropDatabase(server.LoginInternal("OTHER"), "NOSUCH"), kMissingParameter);

  // A new database in the same place has nothing of the old one.
  server.CreateDatabase();
  EXPECT_THAT(server.LoginSupervisor().Table("SYSDB", "TABLESPACE").All("NAME"), ElementsAre("SYSDB"));
}

}  // namespace
}  // namespace keldb::test
