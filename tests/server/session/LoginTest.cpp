#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "fixture/TestServer.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "server/session/UserTable.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr char kShop[] = R"(<tablespace name="SHOP">
  <table name="ITEM"><field name="ID" type="long" key="unique"/></table></tablespace>)";

SrvSlot Reserve() {
  SrvSlot slot = 0;
  Require(SrvCreateDbHandler(&slot), "SrvCreateDbHandler");
  return slot;
}

void Register(const std::string& name, const std::string& path, const std::string& lockManager) {
  Require(SrvParamFile::Server().AddDatabase(name, {{"regdbpath", path}, {"reglmgrname", lockManager}}), "Register");
}

TEST(UserTableTest, ConcurrentReservationsGetASlotEachUntilNoneIsLeft) {
  const TestServer server;
  std::vector<SrvSlot> slots(40);
  {
    std::vector<std::jthread> clients;
    clients.reserve(slots.size());
    for (SrvSlot& slot : slots) clients.emplace_back([&slot] { SrvCreateDbHandler(&slot); });
  }
  std::ranges::sort(slots);
  std::vector<SrvSlot> expected(40, kTooManyUsers);
  std::iota(expected.begin(), expected.begin() + 32, 0);
  EXPECT_EQ(slots, expected);
  EXPECT_EQ(SrvGetUserCount(), 0);

  EXPECT_EQ(SrvFreeDbHandler(7), kNoSuchUser);
  EXPECT_EQ(Reserve(), 7);

  SrvTerminate();
  EXPECT_EQ(SrvCreateDbHandler(slots.data()), kTooManyUsers);
  EXPECT_EQ(SrvInitUserTable(33), kTooManyUsers);
  EXPECT_EQ(SrvInitUserTable(32), kOk);
  EXPECT_EQ(Reserve(), 0);
}

class LoginTest : public testing::Test {
 protected:
  LoginTest() {
    server_.CreateDatabase();
    server_.AddUser("ANNA");
  }

  std::string LockManager() { return server_.LoginInternal().Param("reglmgrname"); }

  TestServer server_;
};

TEST_F(LoginTest, ARefusalAnswersItsCodeAndKeepsOrFreesTheSlot) {
  const TestClient supervisor = server_.LoginSupervisor();
  Register("nolmgr", server_.DbPath(), "");
  Register("otherlmgr", server_.DbPath(), "H0000077");
  Register("samelmgr", server_.home() / "elsewhere", LockManager());
  Register("empty", server_.home() / "empty", "H0000078");

  const auto changed = [](const std::function<void(SrvInitBlock&)>& change) {
    SrvInitBlock block = ConnectBlock("ANNA");
    change(block);
    return block;
  };
  const struct {
    const char* what;
    SrvInitBlock block;
    ResultCode result;
    bool freed;
  } cases[] = {
      {"version", changed([](auto& b) { b.version = 3; }), kVersionMismatch, false},
      {"database", ConnectBlock("ANNA", kUserPassword, "NOWHERE"), kNoSuchService, false},
      {"no lock manager", ConnectBlock("ANNA", kUserPassword, "NOLMGR"), kTransactionTableNameClash, false},
      {"two lock managers", ConnectBlock("ANNA", kUserPassword, "OTHERLMGR"), kMultipleTransactionTables, true},
      {"two directories", ConnectBlock("ANNA", kUserPassword, "SAMELMGR"), kTransactionTableNameClash, true},
      {"no SYSDB", ConnectBlock("ANNA", kUserPassword, "EMPTY"), kBadDatabaseId, true},
      {"long name", ConnectBlock("SIXTEEN_LETTERS_"), kNameTooLong, true},
      {"unterminated", changed([](auto& b) { std::memset(b.password, 'x', sizeof b.password); }), kNameTooLong, true},
      {"user", ConnectBlock("NOBODY"), kNoSuchUser, true},
      {"password", ConnectBlock("ANNA", "wrong"), kWrongPassword, true},
      {"twice", ConnectBlock("supervisor", kAdminPassword), kUserNameClash, true},
      {"only the server's computer", changed([](auto& b) {
         std::strcpy(b.computerName, SrvComputerName().c_str());
         b.password[0] = '\0';
       }),
       kWrongPassword, true},
  };
  for (const auto& c : cases) {
    const SrvSlot slot = Reserve();
    EXPECT_EQ(SrvInitUserEx(slot, &c.block), c.result) << c.what;
    EXPECT_EQ(IsSlotFree(slot), c.freed) << c.what;
    SrvFreeDbHandler(slot);
    EXPECT_TRUE(IsSlotFree(slot)) << c.what;
  }
  EXPECT_EQ(SrvGetUserCount(), 1);
  EXPECT_THAT(server_.ServerLogText(), HasSubstr("RegLmgrName param\xE9terek \xFCtk\xF6znek:\\r\\n\\t"));
}

TEST_F(LoginTest, NeitherALoginNorAFailedOneDisturbsAnotherClientsSlot) {
  const SrvSlot slot = Reserve();
  Reserve();  // Slots that are only reserved conflict with nobody.
  Reserve();
  const SrvInitBlock wrong = ConnectBlock("ANNA", "wrong");
  ASSERT_EQ(SrvInitUserEx(slot, &wrong), kWrongPassword);
  const TestClient supervisor = std::async(std::launch::async, [this] { return server_.LoginSupervisor(); }).get();
  ASSERT_EQ(supervisor.slot(), slot);
  EXPECT_EQ(SrvFreeDbHandler(slot), kNoSuchUser);

  const SrvInitBlock anna = ConnectBlock("ANNA");
  EXPECT_EQ(SrvInitUserEx(slot, &anna), kNoSuchUser);
  SrvUserInfo info;
  ASSERT_EQ(SrvGetUserInfo(slot, &info), kOk);
  EXPECT_STREQ(info.userName, "SUPERVISOR");
  EXPECT_STREQ(info.computerName, "DESK");
  EXPECT_STREQ(info.alias, kDatabase);
  EXPECT_EQ(info.active, 1);
  EXPECT_EQ(info.internalUser, 0);
}

TEST_F(LoginTest, TwoSpellingsOfADirectoryAreOneDatabase) {
  std::filesystem::create_directory_symlink(server_.DbPath(), server_.home() / "link");
  Register("second", server_.home().path() + "\\LINK", LockManager());
  const TestClient anna = server_.Login("ANNA");
  const TestClient supervisor = server_.LoginSupervisor("SECOND");
  EXPECT_EQ(ActiveUsers().size(), 3);
  EXPECT_EQ(SrvLockRecord(supervisor, 19, 10000, 1), kOk);
  char owner[16] = {};
  EXPECT_EQ(SrvWhoMadeLock(anna, 19, 10000, 1, owner), kOk);
  EXPECT_STREQ(owner, "SUPERVISOR");

  EXPECT_EQ(TryLogin(ConnectBlock("ANNA", kUserPassword, "SECOND")), kUserNameClash);
  ASSERT_EQ(SrvSetServerParam(supervisor, "allowsameuid", "1"), kOk);
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA", kUserPassword, "SECOND")), kOk);
}

TEST_F(LoginTest, ALongLockManagerNameGivesWayToKelIni) {
  ASSERT_EQ(SrvParamFile::Database(kDatabase).Set("reglmgrname", std::string(32, 'L')), kOk);
  WriteWholeFile(server_.DbPath() + "kel.ini", "SHORT");
  server_.Restart();
  EXPECT_EQ(DescribeUser(server_.Login("ANNA"))->lmgrName, "SHORT");
}

TEST_F(LoginTest, ADatabaseThatFailedToOpenIsTriedAgain) {
  server_.Restart();
  std::filesystem::rename(server_.DbPath() + "SYSDB.dbd", server_.home() / "aside");
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kBadDatabaseId);
  EXPECT_THAT(ActiveUsers(), testing::IsEmpty());
  std::filesystem::rename(server_.home() / "aside", server_.DbPath() + "SYSDB.dbd");
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kOk);
}

TEST_F(LoginTest, AnOlderSysdbIsConvertedOrTheDatabaseStaysClosed) {
  const std::string current = ReadWholeFile(server_.DbPath() + "SYSDB.dbd");
  const auto makeOlder = [&](const char* secondAlias) {
    DbStruct dictionary;
    dictionary.FromImage(current);
    const FieldEntry& alias = dictionary.GetFieldEntryByName("FILEBLOBS", "FB_ALIAS");
    std::string older = current;
    older.at(older.find(AsText(&alias, sizeof alias))) = static_cast<char>(KeyKind::kDuplicates);

    const TestClient admin = server_.LoginInternal();
    Require(SrvRestructure(admin, "SYSDB", older.data(), static_cast<uint32_t>(older.size())), "SrvRestructure");
    const TestTable files = admin.Table("SYSDB", "FILEBLOBS");
    Require(SrvTruncateFile(admin, files.db, files.recType), "SrvTruncateFile");
    Require(files.New({{"FB_ID", "1"}, {"FB_ALIAS", "ONE"}, {"FB_FILENAME", "1.bin"}}), "A row");
    Require(files.New({{"FB_ID", "2"}, {"FB_ALIAS", secondAlias}, {"FB_FILENAME", "2.bin"}}), "A row");
  };

  makeOlder("TWO");
  server_.Restart();
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kOk);
  EXPECT_THAT(server_.UserLogText(), HasSubstr("SYSDB restructured.\n"));
  EXPECT_EQ(ReadWholeFile(server_.DbPath() + "SYSDB.dbd"), current);

  makeOlder("ONE");
  server_.Restart();
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kBadDatabaseId);
  EXPECT_THAT(server_.ServerLogText(), HasSubstr("SYSDB restructure failed.\n"));
  EXPECT_THAT(ActiveUsers(), testing::IsEmpty());
}

TEST_F(LoginTest, TheGlobalMutexIsWaitedForOnlySoLong) {
  TestClient supervisor = server_.LoginSupervisor();
  ASSERT_EQ(SrvSetServerParam(supervisor, "synctimeout", "0"), kOk);
  const TestTable users = supervisor.Table("SYSDB", "DBUSER");
  const ServerLock lock;
  std::jthread([&] {
    EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kTimeout);
    EXPECT_EQ(SrvLogoffUser(supervisor), kTimeout);
    EXPECT_EQ(SrvGetUserCount(), kTimeout);
    EXPECT_FALSE(users.All("USERID").empty());
  }).join();
}

TEST_F(LoginTest, LogoffAndShutdownAbortTheTransactionAndFreeTheLocks) {
  server_.AddTablespace(kShop);
  TestClient writer = server_.LoginSupervisor();
  const TestTable items = writer.Table("SHOP", "ITEM");
  ASSERT_EQ(items.New({{"ID", "1"}}), kOk);
  ASSERT_EQ(SrvBeginTransaction(writer, "open", 0, nullptr), kOk);
  ASSERT_EQ(items.New({{"ID", "2"}}), kOk);
  ASSERT_EQ(SrvLockRecord(writer, items.db, items.recType, 1), kOk);
  uint32_t cookie = 0;
  ASSERT_EQ(SrvGetCookie(writer, &cookie), kOk);
  EXPECT_EQ(writer.Logoff(), kOk);
  EXPECT_EQ(items.New({{"ID", "3"}}), kNoSuchUser);

  TestClient next = server_.LoginSupervisor();
  uint32_t nextCookie = 0;
  ASSERT_EQ(SrvGetCookie(next, &nextCookie), kOk);
  EXPECT_NE(nextCookie, cookie);
  EXPECT_THAT(next.Table("SHOP", "ITEM").All("ID"), ElementsAre("1"));
  EXPECT_EQ(SrvLockRecord(next, items.db, items.recType, 1), kOk);

  ASSERT_EQ(SrvBeginTransaction(next, "open", 0, nullptr), kOk);
  ASSERT_EQ(items.New({{"ID", "4"}}), kOk);
  EXPECT_EQ(SrvTerminate(), kOk);
  EXPECT_EQ(next.Logoff(), kNoSuchUser);
  server_.Restart();
  EXPECT_THAT(server_.LoginSupervisor().Table("SHOP", "ITEM").All("ID"), ElementsAre("1"));
}

TEST_F(LoginTest, AReleaseWaitsForConcurrentCallsButNeverForItsOwn) {
  const TestClient anna = server_.Login("ANNA");
  if (const SlotLock insideACall(anna); insideACall) {
    EXPECT_EQ(SrvLogoffUser(anna), kTimeout);
  }
  EXPECT_EQ(SrvisFalse(anna), kOk);

  for (int round = 0; round < 5; ++round) {
    TestClient user = server_.LoginSupervisor();
    const TestTable events = user.Table("SYSDB", "EVENTS");
    std::atomic<int> calls = 0;
    const auto countUntilGone = [&] {
      uint32_t count = 0;
      SrvResult result = kOk;
      for (; result == kOk; std::this_thread::yield()) {
        result = SrvGetCount(events.slot, events.db, events.recType, &count);
        ++calls;
      }
      EXPECT_EQ(result, kNoSuchUser);
    };
    const std::jthread first(countUntilGone);
    const std::jthread second(countUntilGone);
    while (calls < 2) std::this_thread::yield();
    EXPECT_EQ(user.Logoff(), kOk);
  }
}

TEST_F(LoginTest, AKillNeedsARequesterWithTheRightAndLeavesTheSlot) {
  const TestClient anna = server_.Login("ANNA");
  const TestClient supervisor = server_.LoginSupervisor();
  const TestClient internal = server_.LoginInternal();
  const auto kill = [](SrvSlot victim, SrvSlot requester) {
    const SrvKillRequest request{
        .userName = "BOSS", .computerName = "OFFICE", .unread = {}, .requesterSlot = requester};
    return SrvKillUser(victim, &request);
  };
  EXPECT_EQ(kill(supervisor, anna), kAccessDenied);
  EXPECT_EQ(kill(internal, supervisor), kAccessDenied);
  EXPECT_EQ(kill(anna, Reserve()), kAccessDenied);
  EXPECT_EQ(kill(anna, 0xFFFFFFFF), kAccessDenied);
  EXPECT_THAT(server_.UserLogText(), testing::Not(HasSubstr("killed")));
  EXPECT_EQ(kill(anna, supervisor), kOk);
  EXPECT_THAT(server_.UserLogText(), HasSubstr(" Client DESK\\ANNA in TESTDB killed from DESK by SUPERVISOR\n"));
  EXPECT_EQ(SrvisFalse(anna), kOk);
}

TEST_F(LoginTest, ADropCutsItsUsersOffAndFreesTheNameWhileTheyStayConnected) {
  server_.AddTablespace(kShop);
  server_.CreateDatabase("OTHER");
  const TestClient supervisor = server_.LoginSupervisor();
  const TestClient other = server_.LoginSupervisor("OTHER");
  const TestTable items = supervisor.Table("SHOP", "ITEM");
  EXPECT_EQ(SrvDropDatabase(other, kDatabase), kAccessDenied);
  ASSERT_EQ(items.New({{"ID", "1"}}), kOk);

  ASSERT_EQ(SrvDropDatabase(supervisor, "testdb"), kOk);
  EXPECT_THAT(server_.ServerLogText(), HasSubstr("testdb database in " + server_.DbPath() + " deleted by SUPERVISOR"));
  EXPECT_EQ(items.New({{"ID", "2"}}), kAccessDenied);
  EXPECT_EQ(SrvEndTransaction(supervisor, 1), kNoSuchService);
  EXPECT_EQ(SrvWriteDbLog(supervisor, 1, 0, "app", "late"), kOk);
  EXPECT_FALSE(std::filesystem::exists(server_.DbPath()));

  server_.CreateDatabase();
  server_.AddTablespace(kShop);
  EXPECT_THAT(server_.LoginSupervisor().Table("SHOP", "ITEM").All("ID"), ElementsAre());
  EXPECT_EQ(SrvOpenBlob(supervisor, 13, "BLOBDB"), kDatabaseClosed);

  // An internal user may drop any database, and it is that one's session that ends.
  const TestClient internal = server_.LoginInternal();
  EXPECT_EQ(SrvDropDatabase(internal, "NOWHERE"), kMissingParameter);
  EXPECT_EQ(SrvDropDatabase(internal, "OTHER"), kOk);
  EXPECT_EQ(SrvEndTransaction(other, 1), kNoSuchService);
  EXPECT_EQ(SrvEndTransaction(internal, 1), kOk);
}

}  // namespace
}  // namespace keldb::test
