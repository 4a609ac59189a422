// The table library in a client program, over the client library and a server in another process.
#include <sys/stat.h>
#include <unistd.h>

#include "host/Shop.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"

namespace keldb::test {
namespace {

// Drives the table library against a served shop: SetUp creates ANNA with SELECT on it, starts the
// server, then loads the client functions. A test that reads hands connection_'s user handle to a
// DbDescMap, reads the tablespaces and reaches tables and files through that map. The login from
// another account runs in a child process, whose result comes back as its exit status.
class RemoteConnectionTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", "-c", "CREATE USER ANNA IDENTIFIED BY PASS; GRANT SELECT ON SHOP TO ANNA;"});
    StartServer();
    ServerFunctions().LoadClient();
  }

  ~RemoteConnectionTest() override { ServerFunctions().Clear(); }

  KeConn connection_;
};

TEST_F(RemoteConnectionTest, AnOrdinaryUserLogsInAndReads) {
  // The refused login must leave connection_ usable, as the next line opens the same object.
  EXPECT_FALSE(connection_.Open("shop", "anna", "wrong"));
  ASSERT_TRUE(connection_.Open("shop", "anna", "pass"));
  DbDescMap map;
  map.SetHandle(connection_.GetUserHandle());
  ASSERT_TRUE(map.ReadTablespaces());
  DavTable product(&map.Find("shop"), "product");
  product.FieldByName("id") = 3;
  ASSERT_TRUE(product.FindRecByKey("id"));
  EXPECT_STREQ(product.FieldByIndex(1).AsText(), "Kettle");
  connection_.Disconnect();
}

TEST_F(RemoteConnectionTest, AnotherAccountOfTheGroupLogsInButIsNotTrusted) {
  // setuid changes the user but not the group, so the child reaches the home directory through the
  // group bits of 0750.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0750), 0);
  ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotChangeAccount = 77;
  Child other([&] {
    // 77 keeps "could not change account" apart from 1, a failed expectation in the child.
    if (geteuid() != 0 || setuid(kNobody) != 0) _exit(kCannotChangeAccount);
    EXPECT_EQ(SrvGetUserCount(), kAccessDenied);
    EXPECT_NO_THROW(EXPECT_TRUE(connection_.Open("shop", "anna", "pass")));
    _exit(HasFailure() ? 1 : 0);
  });
  const int status = other.Wait();
  if (status == kCannotChangeAccount) GTEST_SKIP() << "Only root can change its account.";
  EXPECT_EQ(status, 0);
}

TEST_F(RemoteConnectionTest, DescribesTheDataFilesWithoutALogin) {
  ASSERT_TRUE(connection_.Open("shop", "supervisor", kPassword));
  DbDescMap map;
  map.SetHandle(connection_.GetUserHandle());
  ASSERT_TRUE(map.ReadTablespaces());
  const std::string name(map.Find("shop").GetFileEntry(map.Find("shop").RecordDescByName("product").file).fileName());
  const std::string path = platform::JoinPath(map.GetServerParam("regdbpath"), name);
  // The name and path are read while logged in, because GetV3FileInfo below has to work without a
  // login.
  connection_.Disconnect();

  const std::vector<DataFileInfo> files = connection_.GetV3FileInfo("shop");
  const auto found = std::ranges::find(files, name, [](const DataFileInfo& info) { return info.file.fileName(); });
  ASSERT_NE(found, files.end());
  EXPECT_EQ(found->startValue, 0);
  EXPECT_EQ(found->fileSize, platform::GetStatus(path).value().size);
  EXPECT_TRUE(std::ranges::all_of(files, [](const DataFileInfo& info) { return info.file.kind == FileKind::kData; }));
}

}  // namespace
}  // namespace keldb::test
