#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "fixture/TestServer.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::Each;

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

// A blob call checks the tablespace as any call on it does before it looks for the blob database among the user's:
// one opened only as a tablespace is closed to blob calls, and one whose layout changed under him says so.
TEST(BlobRightsTest, ABlobCallChecksTheTablespaceBeforeItLooksForTheBlobDatabase) {
  TestServer server;
  server.CreateDatabase();
  server.AddTablespace(kLookAlike);
  server.AddUser("ANNA", "ALL ON BANK");
  const TestClient anna = server.Login("ANNA");
  const int32_t bank = anna.Open("BANK");

  const auto blobCalls = [&] {
    int32_t id = -1;
    uint32_t size = 0;
    void* data = nullptr;
    return std::vector<SrvResult>{SrvNewBlobEx(anna, bank, &id, 0, nullptr), SrvFindBlobEx(anna, bank, 1, &size, &data),
                                  SrvDelBlobEx(anna, bank, 1)};
  };
  EXPECT_THAT(blobCalls(), Each(kDatabaseClosed));

  server.AddTablespace(ReplaceStr(kLookAlike, R"(<field name="SUM" type="long"/>)",
                                  R"(<field name="SUM" type="long"/><field name="NOTE" type="long"/>)"));
  uint32_t count = 0;
  ASSERT_EQ(SrvGetCount(anna, bank, kFirstRecordType, &count), kLayoutChanged);
  EXPECT_THAT(blobCalls(), Each(kLayoutChanged));
}

}  // namespace
}  // namespace keldb::test
