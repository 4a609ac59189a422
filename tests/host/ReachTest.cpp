// What one user's calls reach beyond his own work, through `keldb serve` and the client library: a kill stays in the
// database where its right is held, and the logs take no more of the disk than each user's allowance, which never fails
// a change that a trigger logs.
#include <csignal>
#include <filesystem>
#include <string>
#include <utility>

#include "host/Neighbour.h"
#include "keldb/plugin.h"
#include "tablelib/FunctionLoader.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using std::string_literals::operator""s;

constexpr size_t kAllowance = size_t{1} << 20;  // A minute's worth for each user.

class ReachTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"create", "other"});
    Must({"sql", "shop", "-c",
          "CREATE USER CONNIE IDENTIFIED BY PASS; GRANT CONTROL_DATABSE TO CONNIE;"
          "CREATE USER EVE IDENTIFIED BY PASS; CREATE USER ALICE IDENTIFIED BY PASS; CREATE USER éva IDENTIFIED BY "
          "PASS;"});
    StartServer();
    ServerFunctions().LoadClient();
  }

  ~ReachTest() override { ServerFunctions().Clear(); }

  static SrvSlot LogIn(const std::string& user, const std::string& database = "shop") {
    SrvInitBlock block = Block(user, user == "SUPERVISOR" ? kPassword : "PASS");
    WriteTextField(block.database, database);
    WriteTextField(block.computerName, "PC-" + user);
    return LoginWith(block);
  }

  void InstallJournal();

  // The server's cause of the slot's last refused call.
  static std::string LastCause(SrvSlot slot) {
    char* value = nullptr;
    EXPECT_EQ(SrvGetServerParam(slot, "lastcause", &value), kOk);
    std::string text = value != nullptr ? value : "";
    SrvFreePtr(value);
    return text;
  }

  // Every log of the home directory and its databases, current and moved aside.
  std::string Logs() const {
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (entry.is_regular_file() && entry.path().parent_path().filename() == "kedblog") {
        text += ReadWholeFile(entry.path());
      }
    }
    return text;
  }
};

// The request claims to come from the server's administrator at its console; only its slot counts.
SrvResult Kill(SrvSlot victim, SrvSlot requester) {
  const SrvKillRequest request{
      .userName = "SUPERVISOR", .computerName = "server console", .unread = {}, .requesterSlot = requester};
  return SrvKillUser(victim, &request);
}

TEST_F(ReachTest, AKillNeedsItsRightInTheDatabaseOfTheSlotItKills) {
  const SrvSlot connie = LogIn("CONNIE");
  const SrvSlot elsewhere = LogIn("SUPERVISOR", "other");
  const SrvSlot eve = LogIn("EVE");
  const std::string logs = Logs();

  EXPECT_EQ(Kill(elsewhere, connie), kAccessDenied) << "CONNIE's right is the shop's, not the other database's.";
  EXPECT_EQ(Logs(), logs);
  EXPECT_EQ(SrvisFalse(elsewhere), kOk) << "The other database's administrator goes on working.";
  EXPECT_EQ(Kill(eve, elsewhere), kAccessDenied) << "Nor does the other's administrator reach the shop.";

  EXPECT_EQ(Kill(eve, connie), kOk);
  // The line names the requester as his login did, never as the request claims.
  EXPECT_THAT(Logs(), HasSubstr(" Client PC-EVE\\EVE in shop killed from PC-CONNIE by CONNIE\n"));
  EXPECT_THAT(Logs(), Not(HasSubstr("by SUPERVISOR")));
  EXPECT_THAT(Logs(), Not(HasSubstr("SUPERVISOR in other killed")));
}

TEST_F(ReachTest, ARefusedKillLeavesTheCauseThatItsVictimKeeps) {
  const SrvSlot supervisor = LogIn("SUPERVISOR");
  const SrvSlot eve = LogIn("EVE");  // No grant at all.
  EXPECT_NE(SrvRestoreArchive(supervisor, "nosuch"), kOk);
  EXPECT_EQ(Kill(supervisor, eve), kAccessDenied);
  EXPECT_THAT(LastCause(supervisor), HasSubstr("nosuch")) << "EVE's kill is her call, not SUPERVISOR's.";

  EXPECT_NE(SrvRestoreArchive(supervisor, "elsewhere"), kOk);
  EXPECT_THAT(LastCause(supervisor), HasSubstr("elsewhere")) << "SUPERVISOR's own refusals still say why.";
}

TEST_F(ReachTest, OneUsersLogLinesStopAtTheAllowanceEvenAcrossLogins) {
  const std::string line(4000, 'x');
  const size_t before = Logs().size();
  size_t written = 0;
  size_t refused = 0;
  // ÉVA spreads her lines over every log and over two logins at once, and logs in anew half way, each time with the
  // accented letter in another case, which names the same user.
  SrvSlot first = LogIn("\xC9VA");
  const SrvSlot second = LogIn("\xE9va");
  for (int call = 0; call < 600; ++call) {
    if (call == 300) {
      ASSERT_EQ(SrvLogoffUser(first), kOk);
      first = LogIn("\xE9VA");
    }
    const SrvResult result = SrvWriteDbLog(call % 2 == 0 ? first : second, call % 3, 0, "eve", line.c_str());
    (result == kOk ? written : refused) += 1;
    EXPECT_TRUE(result == kOk || result == kFileWriteError) << result;
  }
  const std::string logs = Logs();
  EXPECT_GT(refused, 0U);
  EXPECT_LE(written * line.size(), kAllowance);
  const auto dropped = logs.find(" dropped for the rest of the minute");
  ASSERT_NE(dropped, std::string::npos);
  EXPECT_EQ(logs.find(" dropped for the rest of the minute", dropped + 1), std::string::npos)
      << "One line says so, once.";
  EXPECT_LE(logs.size() - before, kAllowance + logs.find('\n', dropped) - logs.rfind('\n', dropped))
      << "The logs grew by the allowance and the one line.";

  // Another user's lines still get through.
  const SrvSlot alice = LogIn("ALICE");
  EXPECT_EQ(SrvWriteDbLog(alice, 0, 0, "alice", "still heard"), kOk);
  EXPECT_THAT(Logs(), HasSubstr("SRC:alice - still heard\n"));
  EXPECT_EQ(SrvWriteDbLog(first, 0, 0, "eve", "short"), kFileWriteError);
}

// The journal of docs/plugins.md: NoteChange an AFTER INSERT trigger on PRODUCT, ReportChanges a job that never comes
// due, CountChanges for clients. ALICE may insert products.
void ReachTest::InstallJournal() {
  WriteWholeFile(home_ + "plugins/journal.so", ReadWholeFile(KELDB_JOURNAL_PLUGIN));
  const std::string shop = Csv("SELECT dbid FROM sysdb.tablespace WHERE name = 'SHOP'").substr(sizeof "DBID");
  Csv("INSERT INTO extdll (dllid, name, vermajor) VALUES (1, 'journal', 1);"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (1, 1, 'NoteChange');"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (2, 1, 'ReportChanges');"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (3, 1, 'CountChanges');"
      "INSERT INTO tables (tableid, id, tabid, tabname) VALUES (1, " +
      shop.substr(0, shop.find('\n')) +
      ", 1, 'PRODUCT');"
      "INSERT INTO triggerlist (tableid, mode, dllid, fncid, enabled) VALUES (1, '0x02', 1, 1, '0x01');"
      "INSERT INTO jobs (job_id, job_name, job_action, job_intervall, job_enabled) "
      "VALUES (1, 'report', 'journal::ReportChanges', -1, '0x01');"
      "GRANT INSERT, SELECT ON product TO alice; COMMIT;");
  // Triggers are read as the database opens.
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  StartServer();
}

// A trigger's and a job's function take their input for the server's own block, with a record's address in it; a
// client who could call them would have the server read wherever his bytes point.
TEST_F(ReachTest, AClientCannotCallTheFunctionOfATriggerOrAJob) {
  ASSERT_NO_FATAL_FAILURE(InstallJournal());
  const SrvSlot eve = LogIn("EVE");  // No grant at all.
  ASSERT_EQ(SrvOpenExtPackage(eve, "journal"), kOk);
  const auto call = [&](const char* function, void* input, uint32_t size) {
    void* block = nullptr;
    const SrvResult result = SrvCallExtFnc(eve, "journal", function, input, &block, &size);
    std::string words = block == nullptr ? "" : std::string(static_cast<const char*>(block), size);
    SrvFreePtr(block);
    return std::pair(result, words);
  };

  TriggerData forged{};
  forged.slot = eve;
  forged.db = kShop;
  forged.recType = kProduct;
  forged.length = sizeof(Product);
  forged.kind = KELDB_AFTER_INSERT;
  forged.record = reinterpret_cast<void*>(0x10);
  for (const auto& [function, role] : {std::pair("NoteChange", "a trigger's"), std::pair("ReportChanges", "a job's")}) {
    for (void* input : {static_cast<void*>(&forged), static_cast<void*>(nullptr)}) {
      const auto [result, words] = call(function, input, input == nullptr ? 0 : sizeof forged);
      EXPECT_EQ(std::pair(result, words), std::pair(kNotFound, ""s)) << function;
      EXPECT_THAT(LastCause(eve), HasSubstr(std::string("journal.") + function + " is " + role + " function"))
          << function;
    }
  }
  setenv("KELDB_PASSWORD", "PASS", 1);
  const Outcome exec = Keldb({"--user", "EVE", "sql", "shop", "-c", "EXEC journal.NoteChange;"});
  setenv("KELDB_PASSWORD", kPassword, 1);
  EXPECT_THAT(exec.errors, AllOf(HasSubstr("error 10002:"), HasSubstr("NoteChange"))) << "the refused function";

  EXPECT_EQ(call("CountChanges", nullptr, 0), std::pair(kOk, "0\0"s)) << "a function for clients stays callable";
  const SrvSlot alice = LogIn("ALICE");
  ASSERT_EQ(SrvOpenDbEx(alice, kShop, "SHOP"), kOk);
  Product product = {1000, "kettle", 5};
  void* image = &product;
  ASSERT_EQ(SrvNewRec(alice, kShop, kProduct, sizeof product, &image), kOk);
  EXPECT_THAT(Logs(), HasSubstr("SRC:journal - ALICE changed a record of type 10000\n")) << "the trigger fires";
  EXPECT_EQ(call("CountChanges", nullptr, 0), std::pair(kOk, "1\0"s));
}

// The journal, for a user who has spent his own allowance and then changes more records than the journal's lines of a
// minute may take.
TEST_F(ReachTest, WhatATriggerLogsForAUserNeverFailsAChangeThatIsStored) {
  constexpr int kChanges = 16'000;
  ASSERT_NO_FATAL_FAILURE(InstallJournal());

  const SrvSlot alice = LogIn("ALICE");
  ASSERT_EQ(SrvOpenDbEx(alice, kShop, "SHOP"), kOk);
  const std::string line(4000, 'x');
  while (SrvWriteDbLog(alice, 1, 0, "alice", line.c_str()) == kOk) {
  }
  ASSERT_EQ(SrvBeginTransaction(alice, "many", 0, nullptr), kOk);
  int refused = 0;
  for (int32_t id = 1000; id < 1000 + kChanges; ++id) {
    Product product = {id, "kettle", 5};
    void* image = &product;
    refused += SrvNewRec(alice, kShop, kProduct, sizeof product, &image) != kOk;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(SrvEndTransaction(alice, 1), kOk);
  EXPECT_EQ(Occurrences(Csv("SELECT id FROM product WHERE id >= 1000"), "\n"), kChanges + 1U) << "all are stored";

  const std::string logs = Logs();
  const size_t noted = Occurrences(logs, "SRC:journal - ALICE changed a record of type 10000\n");
  EXPECT_GE(noted, 1U);
  EXPECT_LE(noted, static_cast<size_t>(kChanges));
  if (noted < kChanges) {
    EXPECT_THAT(logs, HasSubstr("Lines that triggers and plug-ins wrote for ALICE dropped for the rest of the minute"));
  }
  EXPECT_EQ(SrvWriteDbLog(alice, 1, 0, "alice", "short"), kFileWriteError) << "her own lines stay bounded";
}

}  // namespace
}  // namespace keldb::test
