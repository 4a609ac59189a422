#include "tablelib/KeConn.h"

#include "support/Raised.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/served/ServedShop.h"

namespace keldb::test {
namespace {

// These connections are made inside the server's process, so their own check of the password is the only one.
class KeConnTest : public ServedShop {
 protected:
  KeConnTest() {
    server.AddUser("ANNA");
    EXPECT_TRUE(KeConn().WriteRegistry("main", ConnectBlock("")));
  }

  static SrvSlot FirstFreeSlot() {
    SrvSlot slot = kNoSuchUser;
    Require(SrvCreateDbHandler(&slot), "reserving a slot");
    SrvFreeDbHandler(slot);
    return slot;
  }

  KeConn connection;
};

TEST_F(KeConnTest, LogsInAndLeavesNothingAfterwards) {
  const SrvSlot free = FirstFreeSlot();
  ASSERT_TRUE(connection.Open("Main", "anna", kUserPassword));
  ASSERT_TRUE(connection.OpenLike(connection, KeConn::Retry::kNo));
  EXPECT_EQ(connection.GetUserHandle(), free);
  EXPECT_EQ(connection.GetConnectionName(), "MAIN");
  EXPECT_EQ(connection.GetServiceName(), kDatabase);
  EXPECT_EQ(connection.GetUserName(connection.GetUserId()), "ANNA");
  EXPECT_EQ(connection.GetUserName(987654), "");

  connection.Disconnect();
  EXPECT_EQ(connection.GetUserId(), -1);
  EXPECT_EQ(FirstFreeSlot(), free);

  // The slot's next holder must be out of this connection's reach.
  const TestClient next = server.LoginInternal();
  next.Open("SYSDB");
  EXPECT_FALSE(connection.Login("ANNA", "PASS"));
  EXPECT_EQ(Failure([&] { connection.GetUserName(1); }), "2011");
  EXPECT_EQ(Failure([&] { connection.ArchiveDb(); }), "10014");
}

TEST_F(KeConnTest, ARejectionFreesTheSlotAndEmptiesTheNames) {
  server.AddUser("LOCKED");
  client.Sql("ALTER USER LOCKED ACCOUNT LOCK; CREATE ROLE CLERKS;");
  const SrvSlot free = FirstFreeSlot();
  for (const auto& [user, password] :
       FieldConditions{{"ANNA", "wrong"}, {"NOBODY", kUserPassword}, {"LOCKED", kUserPassword}, {"CLERKS", ""}}) {
    EXPECT_FALSE(connection.Open("main", user, password)) << user;
    EXPECT_EQ(connection.GetConnectionName(), "");
    EXPECT_EQ(connection.GetUserHandle(), kNoSuchUser);
    EXPECT_EQ(FirstFreeSlot(), free);
  }
}

TEST_F(KeConnTest, AnErrorLeavesNoSlotHeld) {
  ASSERT_TRUE(connection.WriteRegistry("lost", ConnectBlock("", "", "NOWHERE")));
  const SrvSlot free = FirstFreeSlot();
  EXPECT_EQ(Failure([&] { connection.Open("none", "anna", kUserPassword); }), "10039 NONE");
  EXPECT_EQ(Failure([&] { connection.Open("lost", "anna", kUserPassword); }), "10039 LOST InitUserEx");
  EXPECT_EQ(Failure([&] { connection.Open("main", "sixteen letters!", ""); }), "10049 MAIN InitUserEx");
  EXPECT_EQ(Failure([&] { connection.Open("main", "anna", kUserPassword, {}, std::string(40000, '1')); }),
            "10016 MAIN SetCode");
  EXPECT_EQ(Failure([&] { KeConn::CreateDatabase("host", "NEW", "", ""); }), "10038");
  EXPECT_EQ(Failure([&] { connection.GetV3FileInfo("main"); }), "10038 main");

  connection.SetClientModuleName("missing.dll");
  ASSERT_TRUE(connection.WriteRegistry("far", ConnectBlock("")));
  EXPECT_EQ(Raised([&] { connection.Open("far", "anna", kUserPassword); }), kInvalidVersion);
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(FirstFreeSlot(), free);
}

TEST_F(KeConnTest, ARetryRunsTheHookOnceAndEnds) {
  int runs = 0;
  connection.SetLoginHook([&](KeConn&) { throw std::runtime_error(std::to_string(++runs)); });
  // With settings under the empty name, the attempt with emptied names is rejected too.
  ASSERT_TRUE(connection.WriteRegistry("", ConnectBlock("")));
  EXPECT_FALSE(connection.Open("main", "anna", "wrong", KeConn::Retry::kYes, "", {"third"}));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(connection.GetMessage(3), "third");

  connection.SetLoginHook([](KeConn& asked) { asked.Open("main", "anna", kUserPassword); });
  EXPECT_TRUE(connection.Open("", "", "", KeConn::Retry::kYes));
}

TEST_F(KeConnTest, ACopyLogsInOnASlotOfItsOwn) {
  map.SetServerParam("allowsameuid", "1");
  ASSERT_TRUE(connection.Open("main", "anna", kUserPassword));
  const SrvSlot free = FirstFreeSlot();
  {
    KeConn copy = connection;
    EXPECT_EQ(copy.GetUserHandle(), free);
    EXPECT_EQ(copy.GetUserName(copy.GetUserId()), "ANNA");
  }
  EXPECT_EQ(FirstFreeSlot(), free);
  EXPECT_EQ(connection.GetUserName(connection.GetUserId()), "ANNA");
}

TEST_F(KeConnTest, AnotherModuleNameRebindsTheFunctionTable) {
  connection.SetClientModuleName("KELDBCLI.DLL");
  ASSERT_TRUE(connection.WriteRegistry("default", ConnectBlock("")));
  connection.SetClientModuleName("keldb.dll");
  ASSERT_TRUE(connection.WriteRegistry("direct", ConnectBlock("")));

  ServerFunctions().Clear();
  EXPECT_EQ(Failure([&] { connection.Open("default", "anna", kUserPassword); }), "10038 pfCreateDbHandler");
  EXPECT_TRUE(connection.Open("direct", "anna", kUserPassword));
}

TEST_F(KeConnTest, AdministersThroughItsSlot) {
  EXPECT_EQ(connection.GetServiceNames(), Texts{kDatabase});
  ASSERT_TRUE(connection.Open("main", "anna", kUserPassword));
  connection.CreateTablespace("ANNEX");
  EXPECT_EQ(Failure([&] { connection.CreateTablespace("ANNEX"); }), "10005");
  InsertItems();
  connection.Reindex(KeConn::kAllTablespaces);
  EXPECT_TRUE(item.MoveByKey(Step::kLast, "id"));
  EXPECT_EQ(ShownId(), 40);
}

}  // namespace
}  // namespace keldb::test
