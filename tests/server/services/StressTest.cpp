/*
 * Loads all slots with inserts, reads, changes, deletions and rolled-back transactions while the
 * supervisor archives the database and a job inserts on its own. Workers log on again and again,
 * for ten steps at a time, and count what the server confirmed. At the end the counts must match
 * the rows in ITEM and SECRET, so an operation lost to an archive, or done but refused, shows up
 * as a difference.
 */
#include <atomic>
#include <latch>
#include <random>
#include <thread>

#include "ServicesTest.h"
#include "server/session/UserTable.h"
#include "support/Rounds.h"

namespace keldb::test {
namespace {

using testing::AnyOf;

// The service session and the administrator have the other two slots.
constexpr int kWorkers = kMaxUsers - 2;

class StressTest : public ServicesTest {
 protected:
  // False, and nothing else, when the database is away for an archive.
  static bool Done(SrvResult result) {
    EXPECT_THAT(result, AnyOf(kOk, kDatabaseClosed));
    return result == kOk;
  }

  void Work(const TestTable& item, std::mt19937& random) {
    const SrvSlot slot = item.slot;
    int32_t number = 0;
    if (!Done(SrvGetNextId(slot, "s", &number))) return;
    const std::string id = std::to_string(number);
    if (!Done(item.New({{"ID", id}}))) return;
    ++inserted_;

    Image row = item.Make({{"ID", id}});
    switch (random() % 4) {
      case 0:
        Done(item.Find(row));
        Done(item.Move(SrvFirstRec, row));
        break;
      case 1:
        Done(item.Modify({{"ID", id}, {"COUNT", "1"}}));
        break;
      case 2:
        if (Done(item.Delete({{"ID", id}}))) ++deleted_;
        break;
      default:
        // Ending with 0 rolls back, so the record must survive and deleted_ stays as it is.
        if (!Done(SrvBeginTransaction(slot, "t", 0, nullptr))) break;
        Done(item.Delete({{"ID", id}}));
        Done(SrvEndTransaction(slot, 0));
    }
  }

  std::atomic<int> inserted_ = 0;
  std::atomic<int> deleted_ = 0;
};

TEST_F(StressTest, ConcurrentUsersOnEverySlotLoseNothingToArchives) {
  RegisterProbe();
  AddTrigger(KELDB_AFTER_INSERT, 1);
  Sql("create sequence s cache 50; create role clerk; grant ALL to clerk;");
  for (int i = 0; i < kWorkers; ++i) server_.AddUser("USER" + std::to_string(i), "clerk");
  Require(SrvSetServerParam(server_.LoginInternal(), "synctimeout", "120000"), "synctimeout");
  server_.Restart();
  probe_.On("Second", [this](SrvSlot slot, void*, void**, uint32_t*) {
    // Unlike the workers, the job may not meet a closed database. Each call must leave one row, on
    // which the last comparison relies.
    EXPECT_EQ(TestTable(slot, shop_, "SECRET").New({{"ID", std::to_string(Draw(slot, "s"))}}), kOk);
    return 0;
  });
  AddJob(1, "probe::Second", 0);

  const TestClient supervisor = server_.LoginSupervisor();
  const TestTable items = supervisor.Table("SHOP", "ITEM");
  std::latch loggedOn(kWorkers);
  std::vector<std::jthread> workers;
  workers.reserve(kWorkers);
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&, i](const std::stop_token& stop) {
      std::mt19937 random(i);
      // The copy keeps the table's numbers and gets a slot of its own at each logon.
      TestTable item = items;
      for (bool first = true; !stop.stop_requested(); first = false) {
        const SrvInitBlock block = ConnectBlock("USER" + std::to_string(i));
        ASSERT_EQ(SrvCreateDbHandler(&item.slot), kOk);
        const bool ready = Done(SrvInitUserEx(item.slot, &block)) && Done(SrvOpenDbEx(item.slot, shop_, "SHOP")) &&
                           Done(item.DefineKey("ID"));
        // Reached even if the logon was refused, or the main thread would wait forever. No worker
        // goes on before all have taken their slots.
        if (first) loggedOn.arrive_and_wait();
        for (int step = 0; ready && step < 10; ++step) Work(item, random);
        SrvLogoffUser(item.slot);
      }
    });
  }

  loggedOn.wait();
  for (int round = 1; round <= Rounds(2) && !HasFailure(); ++round) {
    probe_.WaitForCalls("Second", round);
    SrvResult result = kTransactionActive;
    while (result == kTransactionActive) result = SrvArchiveDb(supervisor);
    EXPECT_EQ(result, kOk);
  }
  // All are asked to stop before clear joins the first.
  for (std::jthread& worker : workers) worker.request_stop();
  workers.clear();
  // The job must have ended, or it would add rows between the two readings below.
  SrvTerminateDepends();

  EXPECT_GT(inserted_, 0);
  EXPECT_EQ(std::ssize(items.All("ID")), inserted_ - deleted_);
  // The trigger also fires after an insert that failed, so there may be more calls than inserts.
  EXPECT_GE(probe_.Calls("First"), inserted_);
  EXPECT_EQ(std::ssize(supervisor.Table("SHOP", "SECRET").All("ID")), probe_.Calls("Second"));
}

}  // namespace
}  // namespace keldb::test
