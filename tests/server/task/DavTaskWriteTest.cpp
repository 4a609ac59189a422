/*
 * Runs the write calls of a task (new, modify, delete, increment, lock) against the shop database
 * of the fixture and checks both the answers and what is stored afterwards. A write outside a
 * transaction gets an implicit one that ends with the call, while a write inside one leaves the
 * outcome to EndTransaction. Rivalry between users is played in a single thread: a second task
 * from NewUser shares the directory with the fixture's own, so the order of the calls is the order
 * of events.
 */
#include "server/task/ShopTask.h"
#include "support/FileSizeLimit.h"

namespace keldb::test {
namespace {

using DavTaskWrite = ShopTask;
using TxEnd = DavTask::TxEnd;

TEST_F(DavTaskWrite, NumbersNewRecordsAndUndoesAFailedOne) {
  Note first{.grade = 1}, clash{.grade = 1}, second{.grade = 2};
  EXPECT_EQ(task->NewRec(kShop, kNote, ImageOf(first)), kOk);
  // GRADE is unique, so the second note with grade 1 fails after the first took number 100. Its
  // number has to go back to the counter with it, or the next note would get 102 instead of 101.
  EXPECT_EQ(task->NewRec(kShop, kNote, ImageOf(clash)), kDuplicateKey);
  EXPECT_EQ(task->TransactionState(), DavTask::TxState::kIdle);
  EXPECT_EQ(task->NewRec(kShop, kNote, ImageOf(second)), kOk);
  EXPECT_EQ(first.id, 100);
  EXPECT_EQ(second.id, 101);
}

TEST_F(DavTaskWrite, IncrementsIntegerFieldsOnly) {
  // Adding 1 to a short of -1 carries out of its two bytes. An addition wider than the field would
  // push the carry into GRADE, which lies right behind it, and turn 4 into 5.
  Note note{.hits = -1, .grade = 4};
  ASSERT_EQ(task->NewRec(kShop, kNote, ImageOf(note)), kOk);
  ASSERT_EQ(task->DefineKey(kShop, kNote, kNoteId), kOk);
  Note found{.id = note.id};
  EXPECT_EQ(task->IncFld(kShop, kNote, kNoteHits, ImageOf(found)), kOk);
  EXPECT_EQ(found.hits, 0);
  EXPECT_EQ(found.grade, 4);

  uint32_t old = 0;
  // The fixture starts the counter at 100 and the note above took that value, so 101 comes next.
  // The call hands out the value from before its increment.
  for (const uint32_t expected : {101U, 102U}) {
    EXPECT_EQ(task->IncSysFld(kShop, kCounters, kNext, old), kOk);
    EXPECT_EQ(old, expected);
  }
  EXPECT_EQ(task->IncSysFld(kShop, kNote, kNoteHits, old), kBadFieldType);
  UseKey(kId);
  // No item exists here, so the answer also shows that the field's type is refused before a
  // missing record is reported.
  EXPECT_EQ(task->IncFld(kShop, kItem, kName, ImageOf(Item())), kBadFieldType);
}

TEST_F(DavTaskWrite, WithoutAKeyChangesTheTypesOwnCurrentRecord) {
  Add({Item(1), Item(2), Item(3)});
  const auto fresh = NewUser();
  MallocBuffer records;
  ASSERT_EQ(fresh->GetAllRec(kShop, kItem, records), kOk);
  // Reading the whole list gave this user no current record, so there is nothing to delete
  // although three items exist.
  EXPECT_EQ(fresh->DelRec(kShop, kItem, ImageOf(Item())), kNotFound);

  ASSERT_EQ(Move(&DavTask::FirstRec), 1);
  // This list read stands between the move and the write to show that it leaves the current
  // record, item 1, where it is.
  AllItems();
  EXPECT_EQ(task->ModRec(kShop, kItem, ImageOf(Item(9))), kOk);
  EXPECT_EQ(AllItems(), (Ids{9, 2, 3}));
  // The image carries id 0, which no item has: without a key the current record decides what goes.
  // After the deletion there is no current record, hence the second answer.
  EXPECT_EQ(task->DelRec(kShop, kItem, ImageOf(Item())), kOk);
  EXPECT_EQ(AllItems(), (Ids{2, 3}));
  EXPECT_EQ(task->DelRec(kShop, kItem, ImageOf(Item())), kNotFound);
}

TEST_F(DavTaskWrite, RefusesOnceToOverwriteAnotherUsersChange) {
  Add({Item(1, "old"), Item(2, "mine")});
  UseKey(kId);
  const auto other = NewUser();
  ASSERT_EQ(other->DefineKey(kShop, kItem, kId), kOk);
  ASSERT_EQ(other->ModRec(kShop, kItem, ImageOf(Item(1, "theirs"))), kOk);

  // Neither a scan that passes over the record nor a look at the write's target shows the user the change.
  MallocBuffer records;
  // LABEL has no key, so the search for "mine" has to scan past item 1 to reach item 2.
  ASSERT_EQ(task->FindList(kShop, kItem, kLabel, ImageOf(Item(0, "mine")), records), kOk);
  Item stored;
  ASSERT_EQ(task->ReadWriteTarget(kShop, kItem, ImageOf(Item(1)), ImageOf(stored)), kOk);
  EXPECT_STREQ(stored.name, "theirs");
  // The refusal itself counts as notice of the other user's change, so the same call succeeds when
  // repeated.
  EXPECT_EQ(task->ModRec(kShop, kItem, ImageOf(Item(1, "new"))), kRecordChanged);
  EXPECT_EQ(task->ModRec(kShop, kItem, ImageOf(Item(1, "new"))), kOk);

  EXPECT_EQ(other->DelRec(kShop, kItem, ImageOf(Item(1))), kRecordChanged);
  EXPECT_EQ(other->DelRec(kShop, kItem, ImageOf(Item(1))), kOk);
  UseKey(kNoKey);
  // The current record was deleted by the other user. That is reported as a change first, and as a
  // missing record from then on.
  EXPECT_EQ(task->ModRec(kShop, kItem, ImageOf(Item(1))), kRecordChanged);
  EXPECT_EQ(task->ModRec(kShop, kItem, ImageOf(Item(1))), kNotFound);
}

TEST_F(DavTaskWrite, AFailedWriteLeavesTheUsersTransactionOpen) {
  ASSERT_EQ(task->BeginTransaction("t", {}), kOk);
  EXPECT_EQ(task->BeginTransaction("again", {}), kTransactionActive);
  EXPECT_EQ(task->UnlockRecords(), kTransactionActive);
  EXPECT_EQ(task->NewRec(kShop, kItem, ImageOf(Item(1))), kOk);
  EXPECT_EQ(task->NewRec(kShop, kItem, ImageOf(Item(1))), kDuplicateKey);
  // The duplicate takes back just itself: the first item is still there inside the transaction,
  // and goes with the abort below.
  EXPECT_EQ(AllItems(), Ids{1});
  EXPECT_EQ(task->EndTransaction(TxEnd::kAbort), kOk);
  EXPECT_EQ(AllItems(), Ids{});
}

TEST_F(DavTaskWrite, AFailedImplicitCommitIsAnsweredAndStoresNothing) {
  Add({Item(1)});
  EXPECT_EQ(WithFileSizeLimit(0, [&] { return task->NewRec(kShop, kItem, ImageOf(Item(2))); }), kFileWriteError);
  EXPECT_EQ(task->TransactionState(), DavTask::TxState::kIdle);
  EXPECT_EQ(AllItems(), Ids{1});
  // The limit has been lifted again. Had the failed record stayed behind, id 2 would now be a
  // duplicate.
  EXPECT_EQ(task->NewRec(kShop, kItem, ImageOf(Item(2))), kOk);
  EXPECT_EQ(AllItems(), (Ids{1, 2}));
}

TEST_F(DavTaskWrite, ATransactionLostToACloseDoesNotCommit) {
  ASSERT_EQ(task->BeginTransaction("t", {}), kOk);
  ASSERT_EQ(task->NewRec(kShop, kItem, ImageOf(Item(1))), kOk);
  ASSERT_EQ(task->CloseDb(kShop), kOk);
  // Closing the database took the transaction with it, so the commit must not answer kOk for a
  // record that was not stored.
  EXPECT_EQ(task->EndTransaction(TxEnd::kCommit), kServerError);
}

TEST_F(DavTaskWrite, LocksKeepUsersApart) {
  const SrvLockRequest write[] = {{kShop, kItem, 'w'}};
  EXPECT_EQ(task->LockRecords(write), kTransactionRequired);
  // The first request is valid and the second names a table that the schema lacks, so a lock
  // already granted has to be given back.
  const SrvLockRequest unknown[] = {{kShop, kItem, 'w'}, {kShop, 12345, 'r'}};
  EXPECT_EQ(task->BeginTransaction("t", unknown), kLockError);

  // Neither the failed begin nor a read outside a transaction keeps its lock.
  AllItems();
  const auto other = NewUser();
  ASSERT_EQ(other->BeginTransaction("t", write), kOk);
  ASSERT_EQ(other->NewRec(kShop, kItem, ImageOf(Item(1))), kOk);
  EXPECT_EQ(Move(&DavTask::FirstRec), kTimeout);
  // Locked reads wait for the writer until they time out. Lock-free ones return at once and see
  // the committed state, which has no item until the other user commits.
  task->SetLockFreeReads(true);
  EXPECT_EQ(Move(&DavTask::FirstRec), kNotFound);
  ASSERT_EQ(other->EndTransaction(TxEnd::kCommit), kOk);
  EXPECT_EQ(Move(&DavTask::FirstRec), 1);
}

}  // namespace
}  // namespace keldb::test
