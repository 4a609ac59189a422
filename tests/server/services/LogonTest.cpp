#include "ServicesTest.h"
#include "support/Raised.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"
#include "tablelib/FncHelper.h"

namespace keldb::test {
namespace {

using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

using LogonTest = ServicesTest;

TEST_F(LogonTest, AdmitsOnlyAnEnabledUserWithTheRightPassword) {
  Sql("create user anna identified by pass; create user bela identified by pass account lock; create role clerk;");
  const struct {
    const char* name;
    const char* password;
    SrvResult result;
  } cases[] = {
      {"ANNA", "pass", kOk},           {"anna", "PASS", kOk},
      {"ANNA", "pas", kWrongPassword}, {"ANNA", "", kWrongPassword},
      {"BELA", "pass", kUserDisabled}, {"BELA", "wrong", kUserDisabled},
      {"NOBODY", "", kNoSuchUser},     {"DBA", "", kNoSuchUser},
      {"CLERK", "", kNoSuchUser},      {"SUPERVISOR", "", kWrongPassword},
  };
  for (const auto& [name, password, result] : cases) {
    EXPECT_EQ(TryLogin(ConnectBlock(name, password)), result) << name << "/" << password;
  }
}

TEST_F(LogonTest, AuditsRefusedLoginsTooButNoInternalUser) {
  server_.AddUser("ANNA");
  server_.Login("ANNA");
  TryLogin(ConnectBlock("NOBODY"));

  const TestClient internal = server_.LoginInternal();
  const TestTable events = internal.Table("SYSDB", "EVENTS");
  EXPECT_THAT(events.All("USERID"), ElementsAre("ANNA", "ANNA", "NOBODY", "NOBODY"));
  EXPECT_THAT(events.All("EVENTCODE"), ElementsAre("60", "18", "60", "18"));
  EXPECT_THAT(events.All("EVENTID"), ElementsAre("1", "2", "3", "4"));
}

TEST_F(LogonTest, OnlyDirectMembersOfDbaEnterADamagedDatabase) {
  Sql("create role boss; grant DBA to boss;");
  server_.AddUser("ANNA", "BOSS");
  AddTrigger(KELDB_AFTER_INSERT, 1);
  server_.Restart();

  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kStructureDamaged);
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", "wrong")), kWrongPassword);
  server_.LoginSupervisor().Sql("delete from triggerlist;");
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Plugin - ID: 1 - not registered in this database."));
  EXPECT_THAT(server_.UserLogText(), HasSubstr("Connect granted with DBA option."));

  server_.Restart();
  EXPECT_EQ(TryLogin(ConnectBlock("ANNA")), kOk);
}

TEST_F(LogonTest, RecordLocksNameTheirOwnerAndEndWithTheLogon) {
  server_.AddUser("FOURTEENLETTER");
  server_.AddUser("BELA", "UPDATE ON SHOP");
  // A record lock takes a right to write the table. A name of fourteen letters has no place in a grant statement, so
  // its role link is written as a row.
  Sql("CREATE ROLE EDITORS; GRANT UPDATE ON SHOP TO EDITORS;");
  ASSERT_EQ(server_.LoginInternal()
                .Table("SYSDB", "USERLINK")
                .New({{"USERID", IdOf("FOURTEENLETTER")}, {"ROLEID", IdOf("EDITORS")}}),
            kOk);
  TestClient first = server_.Login("FOURTEENLETTER");
  const TestClient second = server_.Login("BELA");
  first.Open("SHOP");
  second.Open("SHOP");

  EXPECT_EQ(SrvLockRecord(first, shop_, 10000, 78), kOk);
  EXPECT_EQ(SrvLockRecord(first, shop_, 10000, 77), kOk);
  EXPECT_EQ(SrvLockRecord(first, shop_, 10000, 77), kDuplicateKey);
  EXPECT_EQ(SrvLockRecord(second, shop_, 10000, 77), kDuplicateKey);
  char owner[16] = {};
  EXPECT_EQ(SrvWhoMadeLock(second, shop_, 10000, 77, owner), kOk);
  EXPECT_STREQ(owner, "FOURTEENLETTER");

  uint32_t bytes = 0;
  SrvLockRow* rows = nullptr;
  ASSERT_EQ(SrvGetRecLocks(second, &bytes, &rows), kOk);
  ASSERT_EQ(bytes, 2 * sizeof *rows);
  EXPECT_EQ(int32_t{rows[0].address}, 77);
  EXPECT_EQ(rows[0].owner, "FOURTEENLETT " + std::to_string(first.slot()));
  SrvFreePtr(rows);

  EXPECT_EQ(SrvUnlockRecord(second, shop_, 10000, 77), kOk);
  EXPECT_EQ(SrvUnlockRecord(second, shop_, 10000, 77), kNotFound);
  first.Logoff();
  EXPECT_EQ(SrvWhoMadeLock(second, shop_, 10000, 78, owner), kNotFound);
}

TEST_F(LogonTest, DbUserListsAndWritesAccountsThatCanLogOn) {
  Sql("create user ghost identified by x type hidden; create user bela identified by x account lock;");
  const TestClient supervisor = server_.LoginSupervisor();
  DbDescMap map;
  map.SetHandle(supervisor);
  ASSERT_TRUE(map.ReadTablespaces());

  DbUser users(map, {.roles = true});
  EXPECT_THAT(users.ListUsers(DbUser::Accounts::kEnabled, {}), ElementsAre(Pair(_, "SUPERVISOR")));
  EXPECT_THAT(users.ListRoles(DbUser::Accounts::kAll, false), ElementsAre(Pair(_, "DBA"), Pair(_, "RESOURCE")));
  EXPECT_FALSE(users.NameExists("GHOST"));
  EXPECT_FALSE(users.NameExists("bela"));
  EXPECT_TRUE(users.CheckNamePassword("BELA", "x"));
  EXPECT_FALSE(users.CheckPassword(999, ""));

  DbUserEntry anna = {.name = "ANNA", .password = "ONE", .enabled = true};
  anna.userId = users.AddUser(anna, DbUser::Texts::kPlain);
  EXPECT_EQ(users.AddUser(anna, DbUser::Texts::kPlain), 0);
  EXPECT_EQ(users.NameById(anna.userId), "ANNA");
  EXPECT_EQ(TryLogin(ConnectBlock("anna", "one")), kOk);
  anna.password = "TWO";
  EXPECT_TRUE(users.UpdateUser(anna, DbUser::Texts::kPlain));
  EXPECT_EQ(TryLogin(ConnectBlock("anna", "two")), kOk);
  anna.userId = 999;
  EXPECT_FALSE(users.UpdateUser(anna, DbUser::Texts::kPlain));
}

TEST_F(LogonTest, FncHelperReachesTheServerForItsUser) {
  const TestClient supervisor = server_.LoginSupervisor();
  const FncHelper helper(supervisor);
  EXPECT_STREQ(helper.GetUserInfo().userName, "SUPERVISOR");
  helper.WriteLog(1, 1, "test", "a line");
  EXPECT_THAT(server_.UserLogText(), HasSubstr("SRC:test - a line"));
  EXPECT_EQ(Raised([&] { helper.GetStatuses(); }), kFunctionUnavailable);
  EXPECT_EQ(Raised([&] { helper.GetMaxuser(); }), kFunctionUnavailable);
  EXPECT_EQ(Raised([] { FncHelper().GetUserInfo(); }), kNoSuchUser);
}

}  // namespace
}  // namespace keldb::test
