#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "engine/EngineFixture.h"
#include "engine/FaultInjection.h"

namespace keldb::engine {
namespace {

using test::Fault;

// Each round tries one commit that rewrites, deletes and inserts in the first `GetParam()` of three tablespaces.
class CrashTest : public EngineTest, public testing::WithParamInterface<int> {
 protected:
  static Accounts StateAfter(int32_t commits) { return {{0, commits}, {commits + 1, 0}}; }

  void SetUp() override {
    for (const char* name : {"A", "B", "C"}) {
      CreateBank(name);
      Store(*Start({name}), 0, kAccounts, StateAfter(0));
    }
  }

  std::unique_ptr<Task> StartAll() const { return Start({"A", "B", "C"}); }

  Status CommitWithFault(Task& task, Fault fault, int calls) const {
    EXPECT_OK(task.Begin());
    for (int db = 0; db < GetParam(); ++db) {
      const Accounts next = StateAfter(commits_ + 1);
      Add(task, db, kAccounts, {next[1]});
      EXPECT_OK(Find(task, commits_ + 1, db));
      EXPECT_OK(task.Delete(db, kAccounts));
      EXPECT_OK(Find(task, 0, db));
      EXPECT_OK(task.Rewrite(db, kAccounts, &next[0]));
    }
    test::InjectFault(fault, calls);
    return task.Commit();
  }

  // Whether the commit happened. It must have happened everywhere or nowhere.
  bool Observe(Task& task) {
    const bool happened = All(task) == StateAfter(commits_ + 1);
    if (happened) ++commits_;
    for (int db = 0; db < GetParam(); ++db) EXPECT_EQ(All(task, db), StateAfter(commits_)) << "tablespace " << db;
    return happened;
  }

  // Answers whether the child lived to its end.
  static bool RunChild(const std::function<void()>& work) {
    const pid_t child = fork();
    if (child == 0) {
      work();
      _exit(HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(status == 0 || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
    return status == 0;
  }

  void TearDown() override {
    for (const char* name : {"A", "B", "C"}) ExpectConsistent(name);
    EXPECT_TRUE(GetParam() == 1 || std::filesystem::is_empty(dir_ / "TRLOG"));
  }

  int32_t commits_ = 0;
};

TEST_P(CrashTest, AKillAtAnyStepOfACommitOrOfItsRecoveryLeavesAllOrNothing) {
  std::set<bool> outcomesOfKills;
  for (int calls = 0;; ++calls) {
    SCOPED_TRACE(calls);
    const bool acknowledged = RunChild([&] {
      const auto task = StartAll();
      EXPECT_OK(CommitWithFault(*task, Fault::kKill, calls));
      test::EndFault();
    });
    // Any tablespace of the directory may be the first to be opened again.
    for (int recoveryCalls = 0; !HasFailure(); ++recoveryCalls) {
      const auto recover = [&] {
        test::InjectFault(Fault::kKill, recoveryCalls);
        Start({calls % 2 == 0 ? "B" : "C"});
      };
      if (RunChild(recover)) break;
    }
    const bool happened = Observe(*StartAll());
    ASSERT_FALSE(HasFailure());
    if (acknowledged) {
      ASSERT_TRUE(happened);
      break;
    }
    outcomesOfKills.insert(happened);
  }
  // The last step of a commit in one tablespace is the one that decides it.
  EXPECT_EQ(outcomesOfKills, GetParam() == 1 ? std::set({false}) : std::set({false, true}));
}

TEST_P(CrashTest, AFullDiskOrFailedSyncFailsTheCommitAndLosesNothing) {
  std::set<Status> answers;
  for (const Fault fault : {Fault::kFailOnce, Fault::kFailAlways}) {
    for (int calls = 0; !HasFailure(); ++calls) {
      SCOPED_TRACE(calls);
      auto task = StartAll();
      const Status status = CommitWithFault(*task, fault, calls);
      const bool struck = test::EndFault();
      answers.insert(status);
      if (status == Status::kInDoubt) {
        EXPECT_EQ(task->FirstRecord(0, kAccounts), Status::kInDoubt);
        task.reset();
        EXPECT_FALSE(std::filesystem::exists(dir_ / "TRLOG/A.intent"));
        Observe(*StartAll());
        continue;
      }
      // The answer is the truth, at once and after the next open.
      EXPECT_EQ(Observe(*task), status == Status::kOk);
      task.reset();
      EXPECT_FALSE(Observe(*StartAll()));
      if (!struck) break;
    }
  }
  EXPECT_EQ(answers, std::set({Status::kOk, Status::kNoSpace, Status::kIoError, Status::kInDoubt}));
}

INSTANTIATE_TEST_SUITE_P(Tablespaces, CrashTest, testing::Values(1, 2, 3));

using CountersAtCloseTest = EngineTest;

// An aborted insert drew an address and a stamp, which the last close stores so that they never come again. When that
// write fails the data is whole, but the promise is not kept: the task that closes is told, as of any failure.
TEST_F(CountersAtCloseTest, AFailedStoreIsReportedAndASoundOneKeepsTheAddressesDrawn) {
  CreateBank();
  for (const bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    std::vector<std::string> reported;
    Task task({.directory = dir_.path(),
               .onError = [&](Status, const std::string& message) { reported.push_back(message); }});
    ASSERT_OK(task.Open("BANK", OpenMode::kShared));
    ASSERT_OK(task.Begin());
    Add(task, 0, kAccounts, {{1, 10}});
    Address drawn = 0;
    ASSERT_OK(task.GetAddress(0, &drawn));
    task.Abort();
    if (fails) test::InjectFault(Fault::kFailAlways, 0);
    task.Close(0);
    if (fails) {
      EXPECT_TRUE(test::EndFault());
      ASSERT_EQ(reported.size(), 1U);
      EXPECT_THAT(reported.front(), testing::HasSubstr("ACCOUNT.dat"));
      continue;
    }
    EXPECT_TRUE(reported.empty()) << reported.front();

    const auto next = Start({"BANK"});
    ASSERT_OK(next->Begin());
    Add(*next, 0, kAccounts, {{1, 10}});
    Address given = 0;
    ASSERT_OK(next->GetAddress(0, &given));
    EXPECT_GT(given, drawn);
    ASSERT_OK(next->Commit());
  }
}

using IntentTest = EngineTest;

// A removal is not synced, so a power failure can bring the intent file of a complete commit back.
TEST_F(IntentTest, AnIntentFileThatComesBackUndoesNoLaterCommit) {
  CreateBank("A");
  CreateBank("B");
  std::filesystem::create_directory(dir_ / "TRLOG");
  test::WriteWholeFile(dir_ / "kept", "");
  auto task = Start({"A", "B"});
  // The commit writes through this second name, which keeps a copy.
  std::filesystem::create_hard_link(dir_ / "kept", dir_ / "TRLOG/A.intent");
  ASSERT_OK(task->Begin());
  Add(*task, 0, kAccounts, {{1, 10}});
  Add(*task, 1, kAccounts, {{1, 10}});
  ASSERT_OK(task->Commit());

  ASSERT_OK(task->Begin());
  ASSERT_OK(task->Lock(1, kAccounts, LockMode::kWrite));
  ASSERT_OK(task->Delete(1, kAccounts));
  ASSERT_OK(task->Commit());
  task.reset();
  ASSERT_GT(std::filesystem::file_size(dir_ / "kept"), 0u);
  std::filesystem::rename(dir_ / "kept", dir_ / "TRLOG/A.intent");

  EXPECT_EQ(All(*Start({"B"})), Accounts());
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "TRLOG"));
}

}  // namespace
}  // namespace keldb::engine
