// Users of another account who hold on to what the others need, through `keldb serve` and the client library: a login
// that fails keeps no slot of the server's.
#include <csignal>
#include <string>
#include <vector>

#include "host/Neighbour.h"
#include "utils/text/Format.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

constexpr int kDatabases = 26;

using BlockingUserTest = NeighbourTest;

TEST_F(BlockingUserTest, FailedLoginsToEveryDatabaseLeaveTheOthersTheirSlots) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner("1");
  std::vector<std::string> databases;
  for (int number = 1; number <= kDatabases; ++number) {
    databases.push_back(FormatStr("db%02i", number));
    Must({"create", databases.back()});
  }
  // Creating a database opens it; after a restart none is open.
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  StartServerAsOwner("1");

  Child neighbour([&] {
    Become(accounts_->neighbour);
    // As many of ANNA's logins to the shop as the server lets the account have, each on a connection of its own.
    const auto slotsToHold = [] {
      std::vector<SrvSlot> slots;
      SrvSlot slot = kNoSuchUser;
      while (SrvCreateDbHandler(&slot) == kOk) {
        const SrvInitBlock anna = Block("ANNA", "PASS");
        EXPECT_EQ(SrvInitUserEx(slot, &anna), kOk);
        slots.push_back(slot);
      }
      for (const SrvSlot held : slots) EXPECT_EQ(SrvLogoffUser(held), kOk);
      return slots.size();
    };
    const size_t before = slotsToHold();
    for (const std::string& database : databases) {
      SrvInitBlock stranger = Block("NOBODY", "");
      WriteTextField(stranger.database, database);
      SrvSlot slot = kNoSuchUser;
      ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
      EXPECT_EQ(SrvInitUserEx(slot, &stranger), kNoSuchUser) << database;
      SrvFreeDbHandler(slot);
    }
    EXPECT_EQ(slotsToHold(), before) << "after a failed login to each of " << kDatabases << " databases";

    // A login that succeeds opens its database, which keeps a slot of its own.
    SrvInitBlock supervisor = Block();
    WriteTextField(supervisor.database, databases.front());
    const SrvSlot slot = LoginWith(supervisor);
    EXPECT_EQ(SrvLogoffUser(slot), kOk);
    EXPECT_EQ(slotsToHold(), before - 1);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(neighbour.Wait(), 0);
}

}  // namespace
}  // namespace keldb::test
