// A table's layout changed by an administrator under a `keldb sql` shell at a terminal and a program of the table
// library, both connected through `keldb serve`: the call built on the old layout is refused and says so, nothing stale
// is shown or written, and the next statement or table works on the new layout. With a transaction open, the
// administration is refused instead, and the transaction commits.
#include <stdexcept>
#include <string>
#include <vector>

#include "host/Shop.h"
#include "host/TerminalSession.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/error/ResultCode.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

std::string Bank(const std::string& fields) {
  return R"(<tablespace name="BANK"><table name="ACCOUNT"><field name="ID" type="long" key="unique"/>)" + fields +
         "</table></tablespace>";
}

const std::string kBalance = R"(<field name="BALANCE" type="long"/>)";
const std::string kLimit = R"(<field name="LIMIT_" type="long"/>)";
const std::string kFirstLayout = Bank(kBalance + kLimit);
const std::string kSwapped = Bank(kLimit + kBalance);

// A program of the table library, logged in through the client library with every tablespace open.
struct Program {
  Program() {
    if (!connection.Open("shop", "SUPERVISOR", kPassword)) throw std::runtime_error("cannot log in");
    map.SetHandle(connection.GetUserHandle());
    if (!map.ReadTablespaces()) throw std::runtime_error("cannot read the tablespaces");
  }
  ~Program() { connection.Disconnect(); }

  DavTable Account() { return {&map.Find("bank"), "account"}; }

  KeConn connection;
  DbDescMap map;
};

bool FindFirst(DavTable& account) {
  account.FieldByName("id").SetLong(1);
  return account.FindRecByKey("id");
}

struct Change {
  const char* name;
  std::string layout;  // The new dictionary; empty for the restore of an archive made in kSwapped.
  // What a fresh command shows once the shell has added 1 to BALANCE and the program has set it to 250.
  std::string stored;
};

class LayoutReloadTest : public ShopTest, public testing::WithParamInterface<Change> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Schema(kFirstLayout);
    Must({"sql", "shop", "-c", "INSERT INTO bank.account (id, balance, limit_) VALUES (1, 100, 500); COMMIT"});
  }

  void TearDown() override {
    ServerFunctions().Clear();
    ShopTest::TearDown();
  }

  void Schema(const std::string& xml) {
    WriteWholeFile(scratch_ / "bank.xml", xml);
    Must({"schema", "shop", scratch_ / "bank.xml"});
  }

  // The archive's name, of the rows as they are now, in kSwapped; the database goes back to kFirstLayout.
  std::string ArchiveInOtherOrder() {
    Schema(kSwapped);
    const std::string archive = Must({"archive", "shop"});
    Schema(kFirstLayout);
    return archive.substr(0, archive.find_last_not_of('\n') + 1);
  }

  void Start() {
    StartServer();
    ServerFunctions().LoadClient();
  }

  static void Run(TerminalSession& shell, const std::string& statement, const std::string& answer) {
    shell.Type(statement + "\n");
    shell.WaitFor(answer);
  }
};

TEST_P(LayoutReloadTest, TheRefusedCallSaysSoAndTheNextWorksOnTheNewLayout) {
  const Change& change = GetParam();
  const std::string archive = change.layout.empty() ? ArchiveInOtherOrder() : "";
  Start();
  Program program;
  DavTable before = program.Account();
  ASSERT_TRUE(FindFirst(before));
  const DavFld heldBalance = before.FieldByName("balance");
  EXPECT_EQ(heldBalance.AsLong(), 100);
  // Another table on the same description, and one on a copy of it, as another thread of the program keeps one.
  DavTable beside = program.Account();
  DbDesc copy = program.map.Find("bank");
  DavTable onCopy(&copy, "account");
  ASSERT_TRUE(FindFirst(onCopy));
  TerminalSession shell({"sql", "shop", "--csv"});
  shell.WaitFor("shop> ");
  Run(shell, "SELECT id, balance, limit_ FROM account;", "1,100,500");

  if (change.layout.empty()) {
    Must({"restore", "shop", archive});
  } else {
    WriteWholeFile(scratch_ / "changed.xml", change.layout);
    Must({"schema", "shop", scratch_ / "changed.xml", "--drop"});
  }

  Run(shell, "UPDATE account SET balance = balance + 1 WHERE id = 1;",
      "error 10074: the layout of BANK changed under this shell, so the statement was not run; the next one works on "
      "the new layout");
  Run(shell, "UPDATE account SET balance = balance + 1 WHERE id = 1; COMMIT;", "1 record updated.");
  Run(shell, "SELECT balance FROM account;", "BALANCE\r\n101\r\n");

  // The program's call was built on the old layout: refused, not repeated, and the library loads the new one by
  // itself. What it had read is not shown again, and the same table goes on in the new layout.
  EXPECT_EQ(CodeOf([&] { FindFirst(before); }), kLayoutChanged);
  EXPECT_EQ(CodeOf([&] { heldBalance.AsLong(); }), kLayoutChanged);
  ASSERT_TRUE(FindFirst(before));
  EXPECT_EQ(before.FieldByName("balance").AsLong(), 101);
  before.FieldByName("balance").SetLong(200);
  EXPECT_TRUE(before.ModRec(IfMissing::kThrow));
  // The tables made before the change are each refused once, even though the server no longer refuses the
  // tablespace, and then work in the new layout too.
  for (DavTable* other : {&beside, &onCopy}) {
    EXPECT_EQ(CodeOf([&] { FindFirst(*other); }), kLayoutChanged) << (other == &beside ? "beside" : "on a copy");
    ASSERT_TRUE(FindFirst(*other));
    EXPECT_EQ(other->FieldByName("balance").AsLong(), 200);
  }
  onCopy.FieldByName("balance").SetLong(250);
  EXPECT_TRUE(onCopy.ModRec(IfMissing::kThrow));
  EXPECT_TRUE(program.map.ReloadChanged().empty());  // Nothing is left to load.

  shell.Type("\x04");
  EXPECT_EQ(shell.Wait(), 1);  // One statement failed.
  EXPECT_EQ(Csv("SELECT * FROM bank.account"), change.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LayoutReloadTest,
    testing::Values(Change{"Swap", kSwapped, "ID,LIMIT_,BALANCE\n1,500,250\n"},
                    Change{"RecordSize", Bank(kBalance + R"(<field name="LIMIT_" type="double"/>)"),
                           "ID,BALANCE,LIMIT_\n1,250,500\n"},
                    Change{"AddedField", Bank(R"(<field name="NOTE" type="char" length="16"/>)" + kBalance + kLimit),
                           "ID,NOTE,BALANCE,LIMIT_\n1,,250,500\n"},
                    Change{"DroppedField", Bank(kBalance), "ID,BALANCE\n1,250\n"},
                    Change{"RestoreInOtherOrder", "", "ID,LIMIT_,BALANCE\n1,500,250\n"}),
    [](const testing::TestParamInfo<Change>& each) { return each.param.name; });

// Whoever is inside a transaction keeps the layout that its writes were made in: restructure and restore are both
// refused while the shell's transaction is open, and then while the program's is, and each commits what it wrote.
TEST_F(LayoutReloadTest, AnOpenTransactionRefusesTheAdministrationAndCommits) {
  const std::string archive = ArchiveInOtherOrder();
  WriteWholeFile(scratch_ / "changed.xml", kSwapped);
  Start();
  const auto expectRefused = [&](const std::string& holder) {
    for (const Arguments& administration :
         {Arguments{"schema", "shop", scratch_ / "changed.xml"}, Arguments{"restore", "shop", archive}}) {
      const Outcome refused = Keldb(administration);
      EXPECT_NE(refused.status, 0) << holder << " " << administration[0];
      EXPECT_THAT(refused.errors, HasSubstr("10023")) << holder << " " << administration[0];
    }
  };

  Program program;
  TerminalSession shell({"sql", "shop", "--csv"});
  shell.WaitFor("shop> ");
  Run(shell, "UPDATE account SET balance = balance + 1 WHERE id = 1;", "1 record updated.");
  expectRefused("shell");
  Run(shell, "COMMIT;", "Transaction commited.");
  shell.Type("\x04");
  EXPECT_EQ(shell.Wait(), 0);

  ASSERT_TRUE(program.map.BeginTransactionChecked("program", IfActive::kThrow));
  DavTable account = program.Account();
  account.FieldByName("id").SetLong(2);
  account.FieldByName("balance").SetLong(7);
  account.FieldByName("limit_").SetLong(70);
  account.NewRec();
  expectRefused("program");
  program.map.EndTransactionChecked(TransactionEnd::kCommit);
  ASSERT_TRUE(FindFirst(account));
  EXPECT_EQ(account.FieldByName("balance").AsLong(), 101);
  EXPECT_EQ(Csv("SELECT * FROM bank.account"), "ID,BALANCE,LIMIT_\n1,101,500\n2,7,70\n");
}

}  // namespace
}  // namespace keldb::test
