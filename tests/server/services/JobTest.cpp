#include <atomic>
#include <latch>
#include <thread>

#include "ServicesTest.h"
#include "server/services/ServiceSession.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/services/SrvTimer.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::HasSubstr;
using testing::Le;

// The tests tick in place of the timer.
class JobTest : public ServicesTest {
 protected:
  JobTest() {
    SrvTimer::Instance().Stop();
    RegisterProbe();
  }

  static std::shared_ptr<ServiceSession> Session() { return SrvDatabaseMap::Instance().FindDatabaseByName(kDatabase); }

  // The ticks, counted from 1, on which the function runs.
  std::vector<int> RunsOf(const std::string& function, int ticks) {
    std::vector<int> runs;
    for (int tick = 1; tick <= ticks; ++tick) {
      const int before = probe_.Calls(function);
      Session()->RunDueJobs();
      EXPECT_EQ(Session()->PauseJobs().status(), kOk);
      if (probe_.Calls(function) != before) runs.push_back(tick);
    }
    return runs;
  }
};

TEST_F(JobTest, StartsOnTheTickAfterItsIntervalWhileItIsEnabled) {
  AddJob(1, "probe::First", 5);
  EXPECT_THAT(RunsOf("First", 20), ElementsAre(6, 12, 18));
  Sql("alter job job1 disable;");
  EXPECT_THAT(RunsOf("First", 20), ElementsAre());
  Sql("update jobs set job_enabled = '0x01'; rollback;");
  EXPECT_THAT(RunsOf("First", 20), ElementsAre());
}

TEST_F(JobTest, ASeldomJobFirstRunsSoonAndIsToldSo) {
  std::vector<SrvJobContext> contexts;
  probe_.On("First", [&](SrvSlot, void* input, void**, uint32_t*) {
    contexts.push_back(LoadUnaligned<SrvJobContext>(input));
    return 9;
  });
  AddJob(1, "probe::First", 61);
  const std::vector<int> runs = RunsOf("First", 90);
  ASSERT_THAT(runs, ElementsAre(AllOf(Ge(11), Le(20)), runs.at(0) + 62));

  EXPECT_EQ(contexts[0].firstRun, 1);
  EXPECT_EQ(contexts[1].firstRun, 0);
  EXPECT_EQ(uint32_t{contexts[0].size}, 873U);
  EXPECT_STREQ(contexts[0].userName, "SYS_SRV01");
  EXPECT_STREQ(contexts[0].name, "job1");
  EXPECT_THAT(server_.UserLogText(), HasSubstr("job1 job failed  action: probe::First error code: 9"));
}

TEST_F(JobTest, ABadActionIsLoggedAndTheOtherJobsRun) {
  AddJob(1, "probe:First", 0);
  AddJob(2, "::First", 0);
  AddJob(3, "probe", 0);
  AddJob(4, "probe::Second", 0);
  EXPECT_THAT(RunsOf("Second", 2), ElementsAre(1, 2));
  EXPECT_EQ(probe_.Calls("First"), 0);
  const std::string log = server_.UserLogText();
  EXPECT_THAT(log, HasSubstr("ReadJobs failed, cannot load package: probe:First."));
  EXPECT_THAT(log, HasSubstr("ReadJobs failed, package: ::First not registered."));
  EXPECT_THAT(log, HasSubstr("Invalid method name on job: job3 method: probe"));
}

TEST_F(JobTest, ARunningJobIsNotStartedAgainAndEndsBeforeItsSession) {
  std::atomic<SrvResult> lastWrite = kNotInitialized;
  probe_.On("First", [&](SrvSlot slot, void*, void**, uint32_t*) {
    probe_.WaitForCalls("DeInitDll", 1);
    SrvOpenDbEx(slot, shop_, "SHOP");
    lastWrite = TestTable(slot, shop_, "ITEM").New({{"ID", "1"}});
    return 0;
  });
  AddJob(1, "probe::First", 0);
  Session()->RunDueJobs();
  probe_.WaitForCalls("First", 1);
  AddJob(2, "probe::Second", 1000);
  Session()->RunDueJobs();

  SrvTerminateDepends();
  EXPECT_EQ(probe_.Calls("First"), 1);
  EXPECT_EQ(lastWrite, kOk);
}

TEST_F(JobTest, ARunningJobIsAskedToEndByADrop) {
  probe_.On("First", [&](SrvSlot, void*, void**, uint32_t*) {
    probe_.WaitForCalls("DeInitDll", 1);
    return 0;
  });
  AddJob(1, "probe::First", 0);
  Session()->RunDueJobs();
  probe_.WaitForCalls("First", 1);
  Sql("alter job job1 disable;");
  EXPECT_EQ(SrvDropDatabase(server_.LoginSupervisor(), kDatabase), kOk);
}

TEST_F(JobTest, MayArchiveItsDatabaseButNotDropIt) {
  probe_.On("First", [](SrvSlot slot, void*, void**, uint32_t*) {
    EXPECT_EQ(SrvArchiveDb(slot), kOk);
    EXPECT_EQ(SrvDropDatabase(slot, kDatabase), kTimeout);
    return 0;
  });
  AddJob(1, "probe::First", 0);
  EXPECT_THAT(RunsOf("First", 1), ElementsAre(1));
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", kAdminPassword)), kOk);
}

TEST_F(JobTest, ConcurrentLoginsTriggersGrantsAndJobsLoseNothing) {
  constexpr int kUsers = 4;
  constexpr int kLogins = 10;
  AddTrigger(KELDB_AFTER_INSERT, 1);
  AddTrigger(KELDB_ON_USER_LOGON, 3);
  AddJob(1, "probe::Second", 0);
  Sql("create sequence s cache 3; create role clerk; grant ALL to clerk;");
  for (int i = 0; i < kUsers; ++i) server_.AddUser("USER" + std::to_string(i), "clerk");
  server_.Restart();
  probe_.On("Second", [this](SrvSlot slot, void*, void**, uint32_t*) {
    EXPECT_EQ(TestTable(slot, shop_, "SECRET").New({{"ID", std::to_string(Draw(slot, "s"))}}), kOk);
    return 0;
  });

  const TestClient supervisor = server_.LoginSupervisor();
  std::latch working(kUsers);
  std::vector<std::jthread> threads;
  threads.reserve(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    threads.emplace_back([&, i] {
      for (int login = 0; login < kLogins; ++login) {
        const TestClient user = server_.Login("USER" + std::to_string(i));
        EXPECT_EQ(user.Table("SHOP", "ITEM").New({{"ID", std::to_string(Draw(user, "s"))}}), kOk);
      }
      working.count_down();
    });
  }
  do {
    Session()->RunDueJobs();
    supervisor.Sql("grant USAGE to clerk; revoke USAGE from clerk; alter job job1 enable;");
  } while (!working.try_wait());
  threads.clear();
  SrvTerminateDepends();

  EXPECT_EQ(probe_.Calls("First"), kUsers * kLogins);
  EXPECT_EQ(probe_.Calls("Third"), kUsers * kLogins + 1);
  EXPECT_EQ(supervisor.Table("SHOP", "ITEM").All("ID").size(), size_t{kUsers * kLogins});
  EXPECT_EQ(std::ssize(supervisor.Table("SHOP", "SECRET").All("ID")), probe_.Calls("Second"));
}

}  // namespace
}  // namespace keldb::test
