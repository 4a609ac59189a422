#include <gtest/gtest.h>

#include "fixture/TestServer.h"

namespace keldb::test {
namespace {

// BALANCE has the number, the size and the key of the blob database's table of heads.
constexpr char kLookAlike[] = R"(<tablespace name="BANK">
  <table name="BRANCH"><field name="ID" type="long"/></table>
  <table name="BALANCE"><field name="ID" type="long" key="unique"/><field name="SUM" type="long"/></table>
</tablespace>)";

TEST(BlobRightsTest, BlobCallsCannotReachAnOrdinaryTable) {
  TestServer server;
  server.CreateDatabase();
  const int32_t bank = server.AddTablespace(kLookAlike);
  server.AddUser("ANNA");
  const TestClient anna = server.Login("ANNA");
  ASSERT_EQ(SrvOpenBlob(anna, bank, "BANK"), kOk);

  // Inside a transaction the call takes no locks on the blob tables that this tablespace lacks.
  ASSERT_EQ(SrvBeginTransaction(anna, "sneak", 0, nullptr), kOk);
  int32_t id = -1;
  EXPECT_EQ(SrvNewBlobEx(anna, bank, &id, 0, nullptr), kDatabaseClosed);
  ASSERT_EQ(SrvEndTransaction(anna, 1), kOk);
  const TestClient supervisor = server.LoginSupervisor();
  EXPECT_TRUE(supervisor.Table("BANK", "BALANCE").All("ID").empty());
}

}  // namespace
}  // namespace keldb::test
