// What the command says where it cannot go on: a neighbour whose server is down or out of its reach, a folder where the
// socket belongs, a setting left empty; and a drop under a user's open transaction.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "host/Neighbour.h"
#include "platform/FileSystem.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

constexpr char kSelect[] = "SELECT id FROM product WHERE id = 1";

class NeighbourCommandTest : public NeighbourTest {
 protected:
  // `keldb --user ANNA sql shop` from the neighbour's account.
  Outcome SelectAsTheNeighbour() {
    return Keldb({"--user", "ANNA", "sql", "shop", "--csv", "-c", kSelect}, "", [&] {
      setenv("KELDB_PASSWORD", "PASS", 1);
      Become(accounts_->neighbour);
    });
  }
};

TEST_F(NeighbourCommandTest, ANeighbourIsToldWhetherNoServerListensOrItMayNotReachTheSocket) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  const std::string noServer = "belongs to another account, " + accounts_->owner.name + ", and no server listens there";
  const std::string closed = "this account may not reach the socket in " + home_;

  Outcome outcome = SelectAsTheNeighbour();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, AllOf(HasSubstr(noServer), Not(HasSubstr("keldb.lock")))) << "never served";

  StartServerAsOwner("5");
  outcome = SelectAsTheNeighbour();
  EXPECT_EQ(outcome.status, 0) << outcome.errors;
  EXPECT_EQ(outcome.output, "ID\n1\n");

  ASSERT_EQ(chmod(home_.c_str(), 0700), 0);
  outcome = SelectAsTheNeighbour();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, AllOf(HasSubstr(closed), HasSubstr("chmod g+rx"))) << "served, but not to the group";
  ASSERT_EQ(chmod(home_.c_str(), 0750), 0);

  // Killed, it leaves its socket behind.
  EXPECT_EQ(server_->Stop(SIGKILL), 128 + SIGKILL);
  ASSERT_TRUE(platform::Exists(home_ + "keldb.sock"));
  outcome = SelectAsTheNeighbour();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, AllOf(HasSubstr(noServer), Not(HasSubstr("keldb.lock")))) << "killed";
}

TEST_F(ShopTest, AServerSaysThatAFolderHasTheSocketsName) {
  const std::string socket = home_ + "keldb.sock";
  ASSERT_TRUE(platform::CreateFolders(socket));
  const Outcome outcome = Keldb({"serve"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("there is a folder where the socket belongs, " + socket + "; move it away"));
  EXPECT_TRUE(platform::IsFolder(socket));

  ASSERT_TRUE(platform::RemoveFolder(socket));
  StartServer();
  EXPECT_EQ(Csv(kSelect), "ID\n1\n");
}

// An empty variable counts as unset, as every other setting's does; anything else that is not a whole number in its
// range stops the server.
TEST_F(ShopTest, AnEmptyLimitIsTheDefaultAndABlankOneStopsTheServer) {
  setenv("KELDB_LOGIN_TIMEOUT", " ", 1);
  const Outcome outcome = Keldb({"serve"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("KELDB_LOGIN_TIMEOUT must be a whole number"));

  setenv("KELDB_LOGIN_TIMEOUT", "", 1);
  StartServer();
  unsetenv("KELDB_LOGIN_TIMEOUT");
  EXPECT_EQ(Csv(kSelect), "ID\n1\n");
}

TEST_F(ShopTest, ADropLogsTheUsersOffAndSoEndsTheirOpenTransactions) {
  StartServer();
  const SrvSlot slot = Login();
  const SrvLockRequest lock = {kShop, kProduct, 'w'};
  ASSERT_EQ(SrvBeginTransaction(slot, "T", sizeof lock, &lock), kOk);
  Product product = {9, "Spoon", 1};
  void* image = &product;
  ASSERT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof product, &image), kOk);

  // Unlike an archive, which waits for the end of every transaction, the drop does not wait.
  Must({"drop", "shop"});
  EXPECT_EQ(SrvEndTransaction(slot, 1), kNoSuchService) << "the transaction ended with the drop";
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
  EXPECT_EQ(Must({"list"}), "");
}

}  // namespace
}  // namespace keldb::test
