// Users of another account who hold on to what the others need, through `keldb serve` and the client library: a kill
// ends the transaction that blocks the administration and frees its locks at once, and a login that fails keeps no
// slot of the server's.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/Neighbour.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

constexpr uint32_t kCommit = 1;
constexpr int kDatabases = 26;

SrvResult Kill(SrvSlot victim, SrvSlot requester) {
  const SrvKillRequest request{
      .userName = "SUPERVISOR", .computerName = "DESK", .unread = {}, .requesterSlot = requester};
  return SrvKillUser(victim, &request);
}

// The user and slot that the server's log last named as holding a transaction that the administration waits for.
std::pair<std::string, SrvSlot> LastHolderIn(const std::string& log) {
  const std::regex named("waits for a transaction: ([A-Z]+) on slot ([0-9]+) has had one open since");
  std::pair<std::string, SrvSlot> holder = {"", kNoSuchUser};
  for (auto found = std::sregex_iterator(log.begin(), log.end(), named); found != std::sregex_iterator(); ++found) {
    holder = {(*found)[1], static_cast<SrvSlot>(std::stoul((*found)[2]))};
  }
  return holder;
}

class BlockingUserTest : public NeighbourTest {
 protected:
  std::string ServerLog() const { return ReadWholeFile(home_ + "kedblog/kedbsrv.dav"); }
};

TEST_F(BlockingUserTest, AKillEndsTheTransactionThatBlocksTheAdministrationAndFreesItsLocks) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner("5");
  Must({"sql", "shop", "-c", "CREATE USER EVE IDENTIFIED BY PASS;"});

  const Signal holding;
  const Signal killed;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    // EVE has no grant and asks for no lock; ANNA read-locks PRODUCT, which a writer then waits for.
    const SrvSlot eve = LoginWith(Block("EVE", "PASS"));
    const SrvSlot anna = LoginWith(Block("ANNA", "PASS"));
    ASSERT_EQ(SrvBeginTransaction(eve, "idle", 0, nullptr), kOk);
    ASSERT_EQ(SrvOpenDbEx(anna, kShop, "SHOP"), kOk);
    ASSERT_EQ(SrvDefineKey(anna, kShop, kProduct, kProductId), kOk);
    const SrvLockRequest read = {.db = kShop, .recType = kProduct, .mode = 'r'};
    ASSERT_EQ(SrvBeginTransaction(anna, "reading", sizeof read, &read), kOk);
    holding.Give();
    killed.Await();

    Product product = {1, "", 0};
    void* image = &product;
    EXPECT_EQ(SrvFindRec(anna, kShop, kProduct, sizeof product, &image), kTransactionEnded) << "a read inside it";
    for (const SrvSlot slot : {eve, anna}) {
      EXPECT_EQ(SrvBeginTransaction(slot, "again", 0, nullptr), kTransactionEnded) << "a new one before the end";
      EXPECT_EQ(SrvEndTransaction(slot, kCommit), kTransactionEnded) << "the commit of the one that ended";
      EXPECT_EQ(SrvBeginTransaction(slot, "anew", 0, nullptr), kOk) << "the slot goes on working";
      EXPECT_EQ(SrvEndTransaction(slot, kCommit), kOk);
    }
    EXPECT_EQ(SrvFindRec(anna, kShop, kProduct, sizeof product, &image), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  holding.Await();

  // The administrator finds in the log whom to kill, one after the other.
  const SrvSlot admin = Login();
  std::set<std::string> killedUsers;
  for (int holder = 0; holder < 2; ++holder) {
    ASSERT_EQ(SrvArchiveDb(admin), kTransactionActive);
    const auto [user, slot] = LastHolderIn(ServerLog());
    ASSERT_EQ(Kill(slot, admin), kOk) << user;
    killedUsers.insert(user);
  }
  const auto killedAt = std::chrono::steady_clock::now();
  EXPECT_EQ(SrvArchiveDb(admin), kOk) << "at once after the kill";
  RecordProperty("ArchiveMillisecondsAfterKill",
                 static_cast<int>((std::chrono::steady_clock::now() - killedAt) / std::chrono::milliseconds(1)));
  EXPECT_EQ(killedUsers, (std::set<std::string>{"ANNA", "EVE"}));
  Product product = {99, "kettle", 5};
  void* image = &product;
  EXPECT_EQ(SrvNewRec(admin, kShop, kProduct, sizeof product, &image), kOk) << "ANNA's read lock is gone";

  // A transaction that nobody kills holds the archive back, as ever, and commits.
  ASSERT_EQ(SrvBeginTransaction(admin, "legitimate", 0, nullptr), kOk);
  product.id = 100;
  EXPECT_EQ(SrvNewRec(admin, kShop, kProduct, sizeof product, &image), kOk);
  EXPECT_EQ(SrvArchiveDb(admin), kTransactionActive);
  EXPECT_EQ(SrvEndTransaction(admin, kCommit), kOk);
  killed.Give();
  EXPECT_EQ(neighbour.Wait(), 0);
  EXPECT_EQ(SrvLogoffUser(admin), kOk);
  EXPECT_EQ(Csv("SELECT id FROM product WHERE id >= 99"), "ID\n99\n100\n");
}

TEST_F(BlockingUserTest, FailedLoginsToEveryDatabaseLeaveTheOthersTheirSlots) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  // The neighbour's failed logins are answered as soon as the host lets them be: what they hold is the question here.
  setenv("KELDB_LOGIN_SLOWING", "1", 1);
  const ScopeGuard slowingAsSet([] { unsetenv("KELDB_LOGIN_SLOWING"); });
  StartServerAsOwner("1");
  std::vector<std::string> databases;
  for (int number = 1; number <= kDatabases; ++number) {
    databases.push_back(FormatStr("db%02i", number));
    Must({"create", databases.back()});
  }
  // Creating a database opens it; after a restart none is open.
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  ASSERT_NO_FATAL_FAILURE(GiveHomeToOwner());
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
