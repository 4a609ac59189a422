#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <vector>

#include "fixture/TestServer.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "support/FileSizeLimit.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

TEST(SrvParamFileTest, AnythingMissingOrMalformedIsAMissingParameter) {
  const TempDir dir;
  std::string value = "stale";
  EXPECT_EQ(SrvParamFile(dir.path()).Get("a", value), kMissingParameter);
  EXPECT_EQ(value, "");
  for (const std::string text : {
           "",
           "<serverparams><diruzi a='1'/><databases>",
           "<serverparams><diruzi a='1'/></serverparams>",
           "<other><diruzi a='1'/><databases/></other>",
       }) {
    WriteWholeFile(dir / "diruzi.xml", text);
    EXPECT_EQ(SrvParamFile(dir.path()).Get("a", value), kMissingParameter) << text;
    EXPECT_EQ(SrvParamFile(dir.path()).Set("a", "2"), kMissingParameter) << text;
    EXPECT_EQ(ReadWholeFile(dir / "diruzi.xml"), text);
  }
  WriteWholeFile(dir / "diruzi.xml", "<serverparams><diruzi a=''/><databases><MyDb a='1'/></databases></serverparams>");
  EXPECT_EQ(SrvParamFile(dir.path()).Get("a", value), kMissingParameter);
  EXPECT_EQ(SrvParamFile(dir.path(), "databases/MYDB").Get("a", value), kMissingParameter);
}

TEST(SrvParamFileTest, ConcurrentChangesAreAllKeptWhateverBytesTheyHold) {
  const TempDir dir;
  WriteWholeFile(dir / "diruzi.xml", "<serverparams><diruzi/><databases/></serverparams>");
  const std::string awkward = "a\\b \"q\" 'r' <&>  \xF5\xFB\n";
  {
    std::vector<std::jthread> writers;
    writers.reserve(8);
    for (int i = 0; i < 8; ++i) {
      writers.emplace_back([&, name = "DB" + std::to_string(i)] {
        SrvParamFile file(dir.path(), "databases/" + name);
        EXPECT_EQ(file.AddDatabase(name), kOk);
        EXPECT_EQ(file.Set("KEY", awkward + name), kOk);
      });
    }
  }
  EXPECT_EQ(SrvParamFile(dir.path()).RemoveDatabase("DB3"), kOk);
  std::vector<std::string> names;
  ASSERT_EQ(SrvParamFile(dir.path()).GetDatabaseNames(names), kOk);
  EXPECT_THAT(names, testing::UnorderedElementsAre("db0", "db1", "db2", "db4", "db5", "db6", "db7"));
  std::string value;
  EXPECT_EQ(SrvParamFile(dir.path(), "databases/db5").Get("key", value), kOk);
  EXPECT_EQ(value, awkward + "DB5");
}

TEST(SrvParamFileTest, AFailedSaveIsAnsweredAndKeepsTheOldFile) {
  const TempDir dir;
  const std::string before = "<serverparams><diruzi a='old'/><databases/></serverparams>";
  WriteWholeFile(dir / "diruzi.xml", before);
  SrvParamFile file(dir.path());
  EXPECT_EQ(WithFileSizeLimit(20, [&] { return file.Set("a", "new"); }), kFileWriteError);
  EXPECT_EQ(ReadWholeFile(dir / "diruzi.xml"), before);
  std::string value;
  EXPECT_EQ(file.Get("a", value), kOk);
  EXPECT_EQ(value, "old");
}

TEST(ServerParamTest, EachKeyIsStoredRefusedOrComputed) {
  TestServer server;
  server.CreateDatabase();
  const TestClient admin = server.LoginSupervisor();
  const struct {
    const char* key;
    const char* value;
    ResultCode result;
    std::string readBack;
  } cases[] = {
      {"SyncTimeout", "1234 ms", kOk, "1234"},
      {"regdbpages", "-1", kOk, "4294967295"},
      {"net_lock", "ON", kOk, "ON"},
      {"regcompdatafname", "sub\\firm.dat", kOk, "sub\\firm.dat"},
      {"regcompdatafname", "..\\..\\diruzi.xml", kParameterReadOnly, "sub\\firm.dat"},
      {"regcompdatafname", "/etc/passwd", kParameterReadOnly, "sub\\firm.dat"},
      {"regdbpath", "/tmp", kParameterReadOnly, server.DbPath()},
      {"maxconnections", "64", kParameterReadOnly, "32"},
      {"country_table", "x", kMissingParameter, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SrvSetServerParam(admin, c.key, c.value), c.result) << c.key << "=" << c.value;
    EXPECT_EQ(admin.Param(c.key), c.readBack) << c.key;
  }
  EXPECT_EQ(SrvSettings.syncTimeout, 1234);
  EXPECT_THAT(admin.Param("volumeid"), testing::MatchesRegex("[0-9]+"));
  char* value = nullptr;
  EXPECT_EQ(SrvGetServerParam(admin, "nonsense", &value), kMissingParameter);
  EXPECT_EQ(value, nullptr);
}

TEST(ServerParamTest, TheBusyMarkersAreResetAfterAFailureToo) {
  TestServer server;
  server.CreateDatabase();
  const TestClient admin = server.LoginSupervisor();
  ASSERT_EQ(SrvBeginTransaction(admin, "open", 0, nullptr), kOk);
  EXPECT_EQ(SrvArchiveDb(admin), kTransactionActive);
  EXPECT_THAT(ReadWholeFile(server.home() / "diruzi.xml"), HasSubstr(R"(archiveprocstate="0" state="0")"));
}

TEST(ServerParamTest, StartUpListsTheDatabasesOrReportsABadFile) {
  TestServer server;
  WriteWholeFile(
      server.home() / "diruzi.xml",
      "<serverparams><diruzi allowsameuid='2'/><databases><mydb/><!-- x --><test/></databases></serverparams>");
  server.Restart();
  EXPECT_TRUE(SrvSettings.allowSameUid);
  EXPECT_THAT(server.ServerLogText(), testing::ContainsRegex("Init database: MYDB\n.*Init database: TEST\n"));
  char* names = nullptr;
  uint32_t size = 0;
  uint32_t count = 0;
  ASSERT_EQ(SrvGetServiceNames(kNoSuchUser, &names, &size, &count), kOk);
  EXPECT_EQ(TakeBuffer(names, size), std::string("MYDB\0TEST\0", 10));
  EXPECT_EQ(count, 2);

  WriteWholeFile(server.home() / "diruzi.xml", "garbage");
  server.Restart();
  EXPECT_FALSE(SrvSettings.allowSameUid);
  EXPECT_THAT(server.ServerLogText(), HasSubstr("Bad server param file structure or file not found!\n"));
  EXPECT_EQ(SrvGetServiceNames(kNoSuchUser, &names, &size, &count), kMissingParameter);
}

}  // namespace
}  // namespace keldb::test
