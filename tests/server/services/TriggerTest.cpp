/*
 * Checks when triggers fire, what they are told, what their answer does and whose rights they
 * have. Each test enters its triggers by SQL and restarts the server, which makes them effective,
 * and sets the probe's behaviours before the operation that should fire them. Most of the evidence
 * is in the notes that Noting collects and TakeNotes empties, or in the probe's call counts.
 */
#include "ServicesTest.h"
#include "utils/container/Bytes.h"
#include "utils/text/Format.h"

namespace keldb::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class TriggerTest : public ServicesTest {
 protected:
  TriggerTest() { RegisterProbe(); }

  // The function notes its name, the kind and the result that it is told, and answers `answer`.
  void Noting(const std::string& function, uint32_t answer = 0) {
    // Name and answer are captured by value, because the behaviour runs long after Noting has
    // returned. notes_ has no lock, so the triggers noted must come from one client call at a
    // time.
    probe_.On(function, [=, this](SrvSlot, void* input, void**, uint32_t* size) {
      const auto data = LoadUnaligned<TriggerData>(input);
      EXPECT_EQ(*size, 25U);
      notes_.push_back(FormatStr("%s %d %d", function.c_str(), data.kind, data.result));
      return answer;
    });
  }
  std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }

 private:
  std::vector<std::string> notes_;
};

TEST_F(TriggerTest, FireBeforeInsteadAndAfterUpToTheFirstFailure) {
  AddTrigger(KELDB_BEFORE_INSERT, 1);
  AddTrigger(KELDB_BEFORE_INSERT, 2);
  AddTrigger(KELDB_BEFORE_INSERT, 3);
  AddTrigger(KELDB_AFTER_INSERT, 1);
  AddTrigger(KELDB_ON_UPDATE, 1, false);
  AddTrigger(KELDB_ON_DELETE, 2);
  // Neither the disabled trigger nor the one of the unknown kind 11 may leave a note.
  AddTrigger(11, 3);
  server_.Restart();
  Noting("First");
  Noting("Second", 5);
  Noting("Third");

  // The number under which a client opens the tablespace does not matter.
  const TestClient user = server_.LoginSupervisor();
  ASSERT_EQ(SrvOpenDbExA(user, 42, "shop", 0), kOk);
  const TestTable item(user, 42, "ITEM");
  item.DefineKey("ID");

  EXPECT_EQ(item.New({{"ID", "1"}}), kOk);
  // Second answers 5, so Third is not called any more. The insert is done all the same, the
  // failure goes to the log, and the trigger after the insert is told the result 0.
  EXPECT_THAT(TakeNotes(), ElementsAre("First 0 0", "Second 0 0", "First 2 0"));
  EXPECT_THAT(server_.UserLogText(),
              HasSubstr("Trigger failed with 5. (Method: probe.Second on ITEM.SHOP at BEFORE INSERT)"));
  EXPECT_EQ(item.New({{"ID", "1"}}), kDuplicateKey);
  // A trigger after the insert also runs when the insert failed, and is told its code, here 10005
  // for the duplicate key.
  EXPECT_EQ(TakeNotes().back(), "First 2 10005");

  EXPECT_EQ(item.Modify({{"ID", "1"}, {"COUNT", "3"}}), kOk);
  EXPECT_EQ(TestTable(user, 42, "SECRET").New({{"ID", "1"}}), kOk);
  EXPECT_THAT(TakeNotes(), IsEmpty());

  // This trigger runs instead of the deletion: its answer is the client's result, and the record
  // is still there.
  EXPECT_EQ(item.Delete({{"ID", "1"}}), 5U);
  EXPECT_THAT(item.All("COUNT"), ElementsAre("3"));
}

TEST_F(TriggerTest, StayWithTheirTableThroughARestructure) {
  AddTrigger(KELDB_AFTER_INSERT, 1);
  server_.Restart();
  const TestClient user = server_.LoginSupervisor();
  ExchangeTables();
  // SECRET now has the record type that ITEM had when the trigger was bound, so a trigger kept by
  // number would fire here.
  EXPECT_EQ(user.Table("SHOP", "SECRET").New({{"ID", "1"}}), kOk);
  EXPECT_EQ(probe_.Calls("First"), 0);
  EXPECT_EQ(user.Table("SHOP", "ITEM").New({{"ID", "1"}}), kOk);
  EXPECT_EQ(probe_.Calls("First"), 1);
}

TEST_F(TriggerTest, MayChangeTheRecordAndCallTheServerWithTheUsersRights) {
  AddTrigger(KELDB_BEFORE_INSERT, 1);
  server_.AddUser("ANNA", "ALL on item");
  server_.Restart();
  probe_.On("First", [](SrvSlot slot, void* input, void**, uint32_t*) {
    const auto data = LoadUnaligned<TriggerData>(input);
    const SrvResult nested = TestTable(slot, data.db, "SECRET").New({{"ID", "1"}});
    // COUNT lies behind the four bytes of ID. What is written there before the insert gets stored,
    // so the nested call's result can be read from the table afterwards.
    StoreUnaligned<uint32_t>(static_cast<char*>(data.record) + 4, nested);
    return 0;
  });

  const TestClient anna = server_.Login("ANNA");
  const TestTable item = anna.Table("SHOP", "ITEM");
  EXPECT_EQ(item.New({{"ID", "1"}}), kOk);
  EXPECT_THAT(item.All("COUNT"), ElementsAre(std::to_string(kAccessDenied)));
}

// The server writes a blob's head on the user's behalf, and that exemption must not pass on to the trigger.
TEST_F(TriggerTest, DoNotInheritTheServersOwnAccess) {
  // AddTrigger always refers to tableid 1, so that row is turned from ITEM to the blob heads.
  Sql("update tables set id = 19, tabname = 'FILEBLOBHEAD';"
      "insert into fileblobs (fb_id, fb_alias, fb_filename) values (1, 'a', '%DBPATH%a.blob');");
  AddTrigger(KELDB_AFTER_INSERT, 1);
  server_.AddUser("ANNA", "INSERT ON BLOBDB");
  server_.Restart();
  probe_.On("First", [](SrvSlot slot, void*, void**, uint32_t*) {
    EXPECT_EQ(TestTable(slot, 19, "JOBS").New({{"JOB_ID", "1"}}), kAccessDenied);
    return 0;
  });

  const TestClient anna = server_.Login("ANNA");
  int32_t head = -1;
  ASSERT_EQ(SrvCreateBlobStream(anna, 1, &head), kOk);
  EXPECT_EQ(SrvCloseBlobStream(anna, head, 1), kOk);
  EXPECT_EQ(probe_.Calls("First"), 1);
}

TEST_F(TriggerTest, FireAtLogonAndLogoffOfOrdinaryUsers) {
  AddTrigger(KELDB_ON_USER_LOGON, 1);
  AddTrigger(KELDB_ON_USER_LOGOFF, 2);
  server_.Restart();
  Noting("First");
  Noting("Second", 6);

  server_.LoginInternal();
  // Neither the internal session nor a refused password counts as a logon for triggers.
  TryLogin(ConnectBlock("SUPERVISOR", "wrong"));
  EXPECT_EQ(probe_.Calls("First"), 0);
  EXPECT_EQ(probe_.Calls("InitDll"), 1);
  TakeNotes();

  // The logoff trigger's failure is what the client gets as the answer to his logoff.
  EXPECT_EQ(server_.LoginSupervisor().Logoff(), 6U);
  EXPECT_THAT(TakeNotes(), ElementsAre("First 9 0", "Second 10 0"));
  EXPECT_EQ(probe_.Calls("InitDll"), 2);
}

}  // namespace
}  // namespace keldb::test
