/*
 * Resolves the function table against the test program itself, which contains the server's
 * functions, and checks which entries get bound.
 */
#include <gmock/gmock.h>

#include "fixture/TestServer.h"
#include "tablelib/FunctionLoader.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {
namespace {

TEST(FunctionTableTest, BindsToTheServersExportsButNeverToOneWithOtherArguments) {
  const TestServer server;
  FunctionLoader table;
  table.Resolve(platform::ThisModule());
  EXPECT_FALSE(table.IsLoaded());
  uint32_t bytes = 0;
  SrvLockRow* rows = nullptr;
  EXPECT_EQ(table.pfGetRecLocks(0, &bytes, &rows), kNoSuchUser);
  // These stay empty, so the table does not count as loaded although pfGetRecLocks above can be
  // called.
  EXPECT_FALSE(table.pfReindexAll || table.pfGetMaxuser || table.pfSqlOperation || table.pfSetUserInfo ||
               table.pfServerLog);

  table.Clear();
  // A cleared entry throws an error with its name when called.
  EXPECT_THAT([&] { table.pfFreePtr(nullptr); }, testing::ThrowsMessage<DbDescError>(testing::HasSubstr("pfFreePtr")));
}

}  // namespace
}  // namespace keldb::test
