/*
 * Checks how tasks behave alone and against each other on a small bank tablespace with accounts
 * and loans. The fixture creates the tablespace before each test. Most tests then start tasks and
 * compare what they read with lists of expected rows, where a reader without a lock must see only
 * committed rows or its own. The lock queue test instead uses tasks with user numbers and long
 * waits, and sends requests from other threads so that they can stand in line. The last two tests
 * write many rows and walk the keys while the writes are still pending.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "engine/EngineFixture.h"

namespace keldb::engine {
namespace {

using namespace std::chrono_literals;

class TaskTest : public EngineTest {
 protected:
  void SetUp() override { CreateBank(); }

  // The user number is what GetUserStatus asks for. The wait is long enough that a queued request
  // does not time out during a test.
  std::unique_ptr<Task> StartAs(uint32_t user) {
    auto task = std::make_unique<Task>(TaskOptions{.directory = dir_.path(), .userNumber = user});
    EXPECT_OK(task->Open("bank", OpenMode::kShared));
    task->SetLockWait(100s);
    return task;
  }

  // Returns once the request stands in line, behind those that stood there before.
  static std::future<Status> Request(Task& task, LockMode mode) {
    // Counted before the thread starts, or a request that queued quickly would already be included
    // and the loop would wait for one more.
    const size_t before = task.LockWaiters(0, kAccounts);
    // The task is captured by reference, so it must outlive the future, whose destructor waits for
    // the thread to finish.
    auto answer = std::async(std::launch::async, [&task, mode] { return task.Lock(0, kAccounts, mode); });
    // A request that is granted at once never raises the count, so use this only where the lock
    // must wait. Giving up after 60 s comes before the 100 s lock wait runs out.
    for (const auto giveUp = std::chrono::steady_clock::now() + 60s; task.LockWaiters(0, kAccounts) == before;) {
      if (std::chrono::steady_clock::now() > giveUp) {
        ADD_FAILURE() << "the request never stood in line";
        break;
      }
      std::this_thread::yield();
    }
    return answer;
  }
};

TEST_F(TaskTest, TwoTasksWriteTwoTypesAtOnceButNotOne) {
  const auto first = Start({"BANK"});
  const auto second = Start({"BANK"});
  second->SetLockWait(20ms);
  ASSERT_OK(first->Begin());
  ASSERT_OK(second->Begin());
  Add(*first, 0, kAccounts, {{1, 10}});
  Add(*second, 0, kLoans, {{2, 20}});
  // The first task holds the write lock that Add took, so both requests run into the 20 ms limit.
  // These are the 2 lockTimeouts counted below.
  EXPECT_EQ(second->Lock(0, kAccounts, LockMode::kWrite), Status::kUnavailable);
  EXPECT_EQ(second->Lock(0, kAccounts, LockMode::kRead), Status::kUnavailable);
  // Reading without a lock is still allowed, but shows nothing of the uncommitted row.
  EXPECT_EQ(All(*second), Accounts());
  ASSERT_OK(second->Commit());
  ASSERT_OK(first->Commit());

  EXPECT_EQ(All(*second), (Accounts{{1, 10}}));
  EXPECT_EQ(All(*first, 0, kLoans), (Accounts{{2, 20}}));
  Statistics statistics;
  ASSERT_OK(second->GetStatistics(&statistics));
  // Inserts, commits and timeouts are the second task's own, while storedRecords counts the rows
  // of both tasks.
  EXPECT_EQ(
      std::tuple(statistics.recordsInserted, statistics.commits, statistics.lockTimeouts, statistics.storedRecords),
      std::tuple(1u, 1u, 2u, 2u));
  EXPECT_EQ(statistics.storedBytes, std::filesystem::file_size(dir_ / "BANK/ACCOUNT.dat"));
}

TEST_F(TaskTest, LocksAreGrantedInOrderOfArrivalButAnUpgradeGoesFirst) {
  auto holder = StartAs(1);
  const auto writer = StartAs(2);
  const auto reader = StartAs(3);
  ASSERT_OK(holder->Begin());
  ASSERT_OK(writer->Begin());
  ASSERT_OK(holder->Lock(0, kAccounts, LockMode::kRead));
  EXPECT_EQ(Task::GetUserStatus(1), UserStatus::kInTransaction);
  EXPECT_EQ(Task::GetUserStatus(3), UserStatus::kIdle);

  auto writing = Request(*writer, LockMode::kWrite);
  // This read would go together with the holder's read lock, but it has to stand behind the
  // waiting writer.
  auto reading = Request(*reader, LockMode::kRead);
  // The upgrade must pass both requests. Behind the writer it would never be granted, since the
  // writer waits for the holder's read lock to go.
  EXPECT_OK(holder->Lock(0, kAccounts, LockMode::kWrite));
  // Destroying the task ends its transaction and frees its lock. Only the writer gets in; the
  // reader goes on waiting until the writer aborts.
  holder.reset();
  EXPECT_EQ(Task::GetUserStatus(1), UserStatus::kAbsent);
  EXPECT_OK(writing.get());
  EXPECT_EQ(Task::GetUserStatus(3), UserStatus::kWaitingForLock);
  EXPECT_OK(writer->Abort());
  EXPECT_OK(reading.get());
}

// A lock that let two in would lose an increment, and a stale copy would show a reader half a transfer.
TEST_F(TaskTest, ConcurrentTransfersAndReadsStayConsistent) {
  CreateBank("OTHER");
  constexpr int kRounds = 60;
  const std::vector<std::pair<int, int32_t>> tables = {{0, kAccounts}, {0, kLoans}, {1, kAccounts}, {1, kLoans}};
  for (const auto& [db, type] : tables) Store(*Start({"BANK", "OTHER"}), db, type, {{1, 0}});

  const auto work = [&](size_t from, size_t to) {
    const auto task = Start({"BANK", "OTHER"});
    task->SetLockWait(100s);
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_OK(task->Begin());
      // The set sorts the two tables, so all tasks lock in the same order and cannot wait for each
      // other in a circle. It also merges equal numbers, so the pair {0, 0} locks one table once.
      for (const size_t table : std::set({from, to})) {
        const auto [db, type] = tables[table];
        ASSERT_OK(task->Lock(db, type, LockMode::kWrite));
        // Adds 1 to the target and takes 1 from the source. Where both are the same table, the
        // change is 0 and the row is only written again.
        const int32_t balance = All(*task, db, type).at(0).balance + (table == to) - (table == from);
        // WriteField names no row: it changes the one that All has just read. Fields of the second
        // type are numbered from 1000.
        ASSERT_OK(task->WriteField(db, (type - kAccounts) * 1000 + kBalance, &balance));
      }
      ASSERT_OK(task->Commit());

      int32_t sum = 0;
      // The four read locks are held together before UnlockAll, so no transfer can fall between
      // the reads and the sum must be 0. They are taken in the same rising order as the write
      // locks.
      for (const auto& [db, type] : tables) {
        ASSERT_OK(task->Lock(db, type, LockMode::kRead));
        sum += All(*task, db, type).at(0).balance;
      }
      ASSERT_OK(task->UnlockAll());
      ASSERT_EQ(sum, 0);
    }
  };
  {
    std::vector<std::jthread> users;
    // Table 0 is the source for two workers and the target for none but {0, 0}, so it ends at -2 *
    // 60 = -120. The threads are joined at the end of this block, before the balance is checked.
    for (const auto& [from, to] : {std::pair(0, 1), {0, 2}, {3, 1}, {2, 3}, {0, 0}, {1, 1}})
      users.emplace_back(work, from, to);
  }
  EXPECT_EQ(All(*Start({"BANK"})), (Accounts{{1, -2 * kRounds}}));
  ExpectConsistent("BANK");
}

TEST_F(TaskTest, MisuseIsRefusedAndChangesNothing) {
  const auto task = Start({"BANK"});
  const Account account = {1, 10};
  Account read;
  EXPECT_EQ(task->Read(0, kAccounts, &read), Status::kNoCurrentRecord);
  EXPECT_EQ(task->NextRecord(0, kAccounts), Status::kNoCurrentRecord);
  EXPECT_EQ(task->Insert(0, kAccounts, &account), Status::kNeedsTransaction);
  EXPECT_EQ(task->Lock(0, kAccounts, LockMode::kWrite), Status::kNeedsTransaction);
  EXPECT_EQ(task->Commit(), Status::kNoTransaction);
  EXPECT_EQ(task->Initialize(0), Status::kNotExclusive);
  EXPECT_EQ(task->FirstRecord(1, kAccounts), Status::kBadDatabase);
  EXPECT_EQ(task->FirstRecord(0, kLoans + 1), Status::kBadRecordType);
  EXPECT_EQ(task->FirstKey(0, kBalance + 1), Status::kBadField);
  EXPECT_EQ(task->FirstKey(0, -1), Status::kBadField);
  EXPECT_EQ(task->Open("MISSING", OpenMode::kShared), Status::kBadDatabase);
  EXPECT_EQ(Task::CheckLockManagerName("H 1"), Status::kBadName);

  ASSERT_OK(task->Begin());
  EXPECT_EQ(task->Begin(), Status::kInTransaction);
  EXPECT_EQ(task->Insert(0, kAccounts, &account), Status::kNotLocked);
  Add(*task, 0, kAccounts, {account});
  // The loan is now the current record, so the account calls below are refused for the record's
  // type, not for want of a lock.
  Add(*task, 0, kLoans, {{2, 20}});
  EXPECT_EQ(task->UnlockAll(), Status::kInTransaction);
  EXPECT_EQ(task->Read(0, kAccounts, &read), Status::kWrongRecordType);
  EXPECT_EQ(task->Rewrite(0, kAccounts, &account), Status::kWrongRecordType);
  EXPECT_EQ(task->Delete(0, kAccounts), Status::kWrongRecordType);
  EXPECT_EQ(task->NextRecord(0, kAccounts), Status::kWrongRecordType);
  ASSERT_OK(task->Commit());
  EXPECT_EQ(task->HeldLock(0, kAccounts), LockMode::kFree);

  Address address = 0;
  int32_t type = 0;
  int16_t file = 0;
  // The loan is still current after the commit. Its address is taken now, because All makes an
  // account current.
  ASSERT_OK(task->GetAddress(0, &address));
  EXPECT_EQ(All(*task), Accounts{account});
  EXPECT_EQ(task->SetCurrent(0, kAccounts, address), Status::kNotFound);
  ASSERT_OK(task->Locate(0, address, &type, &file));
  EXPECT_EQ(std::pair(type, int{file}), std::pair(kLoans, 2));
  // ReadAt reads the loan without moving: the account is still current afterwards.
  ASSERT_OK(task->ReadAt(0, kLoans, address, &read));
  EXPECT_EQ(read, (Account{2, 20}));
  EXPECT_EQ(Current(*task), account);
}

TEST_F(TaskTest, StampsTellOthersChangesFromOwnAborts) {
  auto task = Start({"BANK"});
  Store(*task, 0, kAccounts, {{1, 10}});
  std::set<Stamp> seen;
  Stamp stamp = 0;
  // Writes the same values each time, so a new stamp can only come from the act of writing. The
  // set also holds stamps of aborted writes, which must not be given out again. The newest stamp
  // stays in the shared variable.
  const auto rewrite = [&](Task& writer) {
    const Account account = {1, 10};
    ASSERT_OK(writer.Lock(0, kAccounts, LockMode::kWrite));
    ASSERT_OK(Find(writer, 1));
    ASSERT_OK(writer.Rewrite(0, kAccounts, &account));
    ASSERT_OK(writer.GetStamp(0, &stamp));
    EXPECT_TRUE(seen.insert(stamp).second);
  };
  ASSERT_OK(task->Begin());
  rewrite(*task);
  rewrite(*task);
  ASSERT_OK(task->Abort());
  const Stamp aborted = stamp;
  task->CloseAll();
  ASSERT_OK(task->Open("BANK", OpenMode::kShared));
  ASSERT_OK(Find(*task, 1));
  // The abort brought the old row back and nobody else wrote to it, so even the aborted stamp
  // counts as unchanged, also after closing and reopening.
  EXPECT_OK(task->CheckStamp(0, aborted));

  const auto other = Start({"BANK"});
  ASSERT_OK(other->Begin());
  rewrite(*other);
  ASSERT_OK(other->Commit());
  EXPECT_EQ(task->CheckStamp(0, aborted), Status::kChanged);
  EXPECT_OK(task->CheckStamp(0, stamp));

  ASSERT_OK(other->Begin());
  rewrite(*other);
  ASSERT_OK(other->Delete(0, kAccounts));
  ASSERT_OK(other->Commit());
  EXPECT_EQ(task->CheckStamp(0, stamp), Status::kDeleted);
}

TEST_F(TaskTest, ClosingAWrittenTablespaceAbortsTheWholeTransaction) {
  CreateBank("OTHER");
  const auto task = Start({"BANK", "bank", "OTHER"});
  ASSERT_OK(task->Begin());
  Add(*task, 0, kAccounts, {{1, 10}});
  Add(*task, 1, kAccounts, {{2, 20}});
  Add(*task, 2, kAccounts, {{3, 30}});
  // BANK is open twice, as 0 and 1, so this close leaves it open and the transaction alive. The
  // later numbers move down by one: the former 1 is now 0.
  ASSERT_OK(task->Close(0));
  EXPECT_EQ(All(*task), (Accounts{{1, 10}, {2, 20}}));

  // This closes the last opening of BANK and aborts everything, including the row in OTHER, which
  // is now number 0.
  ASSERT_OK(task->Close(0));
  EXPECT_EQ(task->Commit(), Status::kAborted);
  EXPECT_EQ(All(*task), Accounts());
  EXPECT_EQ(All(*Start({"BANK"})), Accounts());
}

TEST_F(TaskTest, ExclusiveModeExcludesOtherTasks) {
  const auto first = Start({"BANK"});
  const auto second = Start({});
  EXPECT_EQ(second->Open("BANK", OpenMode::kExclusive), Status::kUnavailable);
  // A task's own shared opening does not stand in the way of its exclusive one.
  ASSERT_OK(first->Open("BANK", OpenMode::kExclusive));
  EXPECT_EQ(second->Open("BANK", OpenMode::kShared), Status::kUnavailable);
  first->CloseAll();
  EXPECT_OK(second->Open("BANK", OpenMode::kShared));
}

// Were any of these quadratic, the test would run for hours.
TEST_F(TaskTest, LongRunsOfDuplicatesAndDeletesAreLinear) {
  constexpr int32_t kCount = 100'000;
  const int32_t balance = 7;
  const auto task = Start({"BANK"});
  Accounts accounts;
  // 7919 has no common factor with 100,000, so every id from 0 to 99,999 comes up exactly once,
  // out of order: 0, 7919, 15838 and so on. All rows share one balance, which makes a single run
  // of duplicates.
  for (int32_t i = 0; i < kCount; ++i) accounts.push_back({i * 7919 % kCount, balance});

  // Each pass fills the empty table and deletes it again from a different end, so it leaves the
  // table empty for the next one.
  for (const auto& [toEnd, argument] :
       {std::pair(&Task::FirstRecord, kAccounts), {&Task::FirstKey, kId}, {&Task::LastKey, kBalance}}) {
    ASSERT_OK(task->Begin());
    Add(*task, 0, kAccounts, accounts);
    // The pass over kId reads and deletes rows that are still pending in its own transaction; the
    // other two work on committed rows.
    if (argument != kId) {
      ASSERT_OK(task->Commit());
      ASSERT_OK(task->Begin());
    }
    int32_t count = 0;
    for (Status step = task->FindKey(0, kBalance, &balance); step == Status::kOk; step = task->NextKey(0, kBalance)) {
      // Duplicates must come in the order in which they were inserted.
      ASSERT_EQ(Current(*task), accounts[count++]);
    }
    EXPECT_EQ(count, kCount);

    ASSERT_OK(task->Lock(0, kAccounts, LockMode::kWrite));
    for (; (*task.*toEnd)(0, argument) == Status::kOk; --count) {
      if (argument == kId) {
        // With 100,000 rows left the first id is 0, with 99,999 left it is 1, and so on.
        ASSERT_EQ(Current(*task).id, kCount - count);
      }
      ASSERT_OK(task->Delete(0, kAccounts));
    }
    EXPECT_EQ(count, 0);
    ASSERT_OK(task->Commit());
  }
}

// An insert writes each key's entry where its own search left off. Searches elsewhere in between, erased entries that
// still bound a block, and thousands of pending entries must leave every key in order, and agreeing with the records.
TEST_F(TaskTest, PendingWritesAmidSearchesKeepTheKeysInOrder) {
  constexpr int32_t kIds = 3000;
  const auto task = Start({"BANK"});
  std::map<int32_t, int32_t> model;
  std::mt19937 random(7);
  const auto pick = [&](int32_t limit) { return static_cast<int32_t>(random() % static_cast<uint32_t>(limit)); };
  ASSERT_OK(task->Begin());
  ASSERT_OK(task->Lock(0, kAccounts, LockMode::kWrite));
  // 12,000 rounds over 3,000 ids make many inserts hit an id that exists or was deleted before.
  // The fixed seed repeats the same rounds each time.
  for (int round = 0; round < 4 * kIds; ++round) {
    const Account account{pick(kIds), pick(50)};
    if (pick(3) == 0) {
      const int32_t balance = pick(50);
      const bool held = std::ranges::any_of(model, [&](const auto& entry) { return entry.second == balance; });
      ASSERT_EQ(task->FindKey(0, kBalance, &balance), held ? Status::kOk : Status::kNotFound);
    }
    if (pick(4) == 0) {
      ASSERT_EQ(Find(*task, account.id), model.contains(account.id) ? Status::kOk : Status::kNotFound);
      if (model.contains(account.id)) {
        ASSERT_OK(task->Delete(0, kAccounts));
        model.erase(account.id);
        continue;
      }
    }
    const bool taken = model.contains(account.id);
    ASSERT_EQ(task->Insert(0, kAccounts, &account), taken ? Status::kDuplicate : Status::kOk) << round;
    if (!taken) model[account.id] = account.balance;
  }

  auto expected = model.begin();
  Status step = task->FirstKey(0, kId);
  // Walks the key and the map side by side. The checks after the loop make sure that both ended
  // together.
  for (; step == Status::kOk && expected != model.end(); step = task->NextKey(0, kId), ++expected) {
    ASSERT_EQ(Current(*task), (Account{expected->first, expected->second}));
  }
  EXPECT_EQ(step, expected == model.end() ? Status::kNotFound : Status::kOk);
  EXPECT_EQ(expected, model.end());
  size_t byBalance = 0;
  int32_t lastBalance = INT32_MIN;
  for (step = task->FirstKey(0, kBalance); step == Status::kOk; step = task->NextKey(0, kBalance), ++byBalance) {
    const Account current = Current(*task);
    ASSERT_GE(current.balance, lastBalance);
    ASSERT_EQ(model.at(current.id), current.balance);
    lastBalance = current.balance;
  }
  // With rising balances and every row matching the model, the equal count shows that no row was
  // left out.
  EXPECT_EQ(byBalance, model.size());
  ASSERT_OK(task->Commit());
  task->CloseAll();
  ExpectConsistent("BANK");
}

}  // namespace
}  // namespace keldb::engine
