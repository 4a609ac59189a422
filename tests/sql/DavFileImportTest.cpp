// What a script cannot show: the SQL object's own interface, files, connections and plug-ins.

#include "sql/DavFileImport.h"

#include <gmock/gmock.h>

#include <thread>

#include "sql/SqlFixture.h"
#include "sql/SqlRequest.h"
#include "sql/exec/DavSqlExec.h"
#include "support/Raised.h"
#include "tablelib/DavTable.h"
#include "tablelib/KeConn.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

class DavFileImportTest : public SqlFixture {
 protected:
  // The path returned is the one that scripts put behind @ and that Load opens.
  std::string File(const std::string& name, std::string_view content) {
    WriteWholeFile(server.home() / name, content);
    return server.home() / name;
  }

  // A second database, without SHOP, and its connection entry.
  void CreateOther() {
    server.CreateDatabase("OTHER");
    SrvInitBlock entry{};
    WriteTextField(entry.database, "OTHER");
    WriteTextField(entry.openMode, "s");
    ASSERT_TRUE(KeConn().WriteRegistry("OTHER", entry));
  }
};

TEST_F(DavFileImportTest, ParsingRunsNothingAndForgetsOnlyItsOwnErrors) {
  sql.SetSql("PRINT 'kept';");
  sql.ParseSql("INSERT INTO notes VALUES (1, 'a'); COMMIT;");
  EXPECT_EQ(sql.GetStatusText(), "PARSER:SUCCESS:0");
  EXPECT_EQ(sql.GetStatements().size(), 2);
  // A parse that succeeds leaves the text of the last run alone. A parse that fails replaces it,
  // and the next good parse clears that error.
  EXPECT_EQ(sql.GetResultText(), "kept");

  sql.ParseSql("PRINT 1;\n|");
  EXPECT_EQ(sql.GetStatusText(), "PARSER:ERROR:2027");
  EXPECT_THAT(sql.GetResultText(), HasSubstr("Error row: 2 col: 1."));
  EXPECT_TRUE(sql.GetStatements().empty());
  sql.ParseSql("PRINT 1;");
  EXPECT_EQ(sql.GetResultText(), "");
  // The INSERT and COMMIT above were parsed and never run, so the table is still empty.
  EXPECT_EQ(Run("SELECT * FROM notes;"), "0 row selected.");
}

// What a statement wrote before it failed is no result of it: its message says what happened.
TEST_F(DavFileImportTest, AFailureKeepsItsMessageApart) {
  Run("INSERT INTO notes VALUES (1, 'a');");
  // Column 31 is the comma after n. The row count was already written by then, so the result text
  // holds it in front of the message, while the failure message leaves it out.
  sql.SetSql("SELECT * FROM notes ORDER BY n, text;");
  EXPECT_EQ(sql.GetStatusText(), "SELECT:ERROR:2020");
  EXPECT_THAT(sql.GetFailureMessage(),
              AllOf(HasSubstr("row 1., column 31.: Following keywords required"), Not(HasSubstr("selected"))));
  EXPECT_EQ(sql.GetResultText(), "1 row selected.\r\n" + sql.GetFailureMessage());
  sql.SetSql("PRINT 1;");
  EXPECT_EQ(sql.GetFailureMessage(), "");
  sql.ParseSql("PRINT 'a");
  EXPECT_THAT(sql.GetFailureMessage(), HasSubstr("Error row: 1 col: 7."));
  EXPECT_EQ(sql.GetFailureMessage(), sql.GetResultText());
}

TEST_F(DavFileImportTest, TheCallbackSeesEveryStatusAndCannotStopTheList) {
  std::vector<std::string> statuses;
  sql.SetCallback([&] {
    statuses.push_back(sql.GetStatusText());
    // Thrown on each call to show that the SQL object swallows it and goes on with the list.
    throw std::runtime_error("ignored");
  });
  sql.SetSql("COMMIT; BEGIN INSERT INTO notes VALUES (1, 'a'); COMMIT; END; CREATE SEQUENCE s; SET @a = 1;");
  // Six statements give six statuses. The first COMMIT has nothing to commit and reports without a
  // name; the block reports nameless too, after the two statements inside it.
  EXPECT_THAT(statuses, ElementsAre(":SUCCESS:0", "INSERT:SUCCESS:0", "COMMIT:SUCCESS:0", ":SUCCESS:0",
                                    "CREATE SEQUENCE:SUCCESS:0", "SET VARIABLE:SUCCESS:0"));

  statuses.clear();
  for (const SqlRequest operation : {SqlRequest::kParse, SqlRequest::kParseAgain, SqlRequest::kStore}) {
    sql.NotifyOperation(static_cast<uint32_t>(operation));
  }
  // Of the three operations just one reaches the callback.
  EXPECT_EQ(statuses.size(), 1);
}

TEST_F(DavFileImportTest, TheResultTableOutlivesItsExecutorAndLaterStatementsWithoutOne) {
  EXPECT_EQ(sql.GetTable().GetDbDesc(), nullptr);
  // The loop stores 1 to 4, and the SELECT leaves out 2 and sorts downwards. The PRINT behind it
  // makes no table, so the one from the SELECT has to stay.
  Run("FOR @i IN 1..4 LOOP INSERT INTO notes VALUES (@i, 'a'); END LOOP;"
      "SELECT n FROM notes WHERE n <> 2 ORDER BY n DESC; PRINT 1;");
  DavTable table = sql.GetTable();
  EXPECT_THAT(table.GetFieldNames(), ElementsAre("N"));
  const std::optional<Bytes> records = table.CopyRecordList();
  ASSERT_TRUE(records);
  // The copied bytes are decoded by the client's own table description, which checks the record
  // layout as well as the order.
  EXPECT_THAT(client->Table("SHOP", "NOTES").Column(std::string(records->begin(), records->end()), "N"),
              ElementsAre("4", "3", "1"));
}

TEST_F(DavFileImportTest, ChangesJoinTheCallersTransactionAndLeaveItsEndToTheCaller) {
  ASSERT_EQ(databases.BeginTransaction("MINE"), kOk);
  // The COMMIT shows nothing, since the transaction belongs to the caller; for the same reason the
  // SQL object says it is in none.
  EXPECT_EQ(Run("INSERT INTO notes VALUES (1, 'a'); COMMIT;"), "1 record inserted.");
  EXPECT_FALSE(sql.InTransaction());
  sql.SetSqlText("2,b");
  // An import needs a transaction of its own and is refused inside the caller's. The row read next
  // shows that the refusal did not end that transaction.
  EXPECT_EQ(Raised([&] { sql.ImportFile("shop.notes"); }), kTransactionActive);
  EXPECT_EQ(Run("SELECT n FROM notes;"), "1; 1 row selected.");
  ASSERT_EQ(databases.EndTransaction(TransactionEnd::kRollback), kOk);
  // Had the script's COMMIT taken effect, the row would have survived this rollback.
  EXPECT_EQ(Run("SELECT n FROM notes;"), "0 row selected.");
}

TEST_F(DavFileImportTest, UsersWhoChangeOneTableTakeTurns) {
  Run("INSERT INTO customer (id) VALUES (1); COMMIT;");
  const TestClient users[] = {server.LoginInternal(), server.LoginInternal(), server.LoginInternal()};
  std::vector<std::jthread> threads;
  for (const TestClient& user : users) {
    threads.emplace_back([&user] {
      // The DELETE matches no row, yet it makes the list write to the same table twice in a round.
      const std::string changes = "UPDATE customer SET joined = joined + 1; DELETE FROM customer WHERE id = 2;";
      for (int round = 0; round < 30; ++round) ASSERT_NO_THROW(user.Sql(changes));
    });
  }
  // Clearing the vector joins the threads, so the read below comes after the last change. Three
  // users with 30 rounds each give 90 if no update is lost.
  threads.clear();
  EXPECT_EQ(Run("SELECT joined FROM customer;"), "90; 1 row selected.");
}

TEST_F(DavFileImportTest, AnUpdateOfAnArraySetsOnlyItsFirstElement) {
  const TestTable gauges = client->Table("SHOP", "GAUGE");
  // The image is one byte of FLAGS and two shorts of READINGS. The size is passed along because
  // the text contains zero bytes, which would otherwise end it early.
  Image gauge("\1\2\0\3\0", gauges.size);
  ASSERT_EQ(gauges.Apply(SrvNewRec, gauge), kOk);
  EXPECT_EQ(Run("UPDATE gauge SET readings = 7;"), "1 record updated.");
  ASSERT_EQ(gauges.Move(SrvFirstRec, gauge), kOk);
  EXPECT_EQ(gauge, Image("\1\7\0\3\0", gauges.size));
}

TEST_F(DavFileImportTest, ACommitThatFailsIsAnError) {
  // Each of these has to commit the open INSERT, and the session is logged off before it runs. The
  // failure must show as an error and must not leave the SQL object believing that its transaction
  // is still open.
  for (const std::string statement : {"COMMIT;", "CREATE ROLE r;", "GRANT ALL TO dba;", "TRUNCATE TABLE notes;"}) {
    TestClient lost = server.LoginInternal();
    DbDescMap map;
    map.SetHandle(lost);
    ASSERT_TRUE(map.ReadTablespaces());
    sql.Attach(map);
    ASSERT_EQ(Run("INSERT INTO notes VALUES (1, 'a');"), "1 record inserted.");
    lost.Logoff();
    EXPECT_THAT(Run(statement), HasSubstr(":ERROR:"));
    EXPECT_FALSE(sql.InTransaction());
  }
}

TEST_F(DavFileImportTest, ScriptFilesRunInsideTheListThatNamesThem) {
  const std::string inner = File("inner.sql", "PRINT @x; PRINT 1 / 0; PRINT 'last'");
  // The inner file sees the variable of the outer list, goes on after its failed division, and
  // needs no semicolon at its end. The outer list then continues.
  EXPECT_EQ(Run("SET @x = 1; @'" + inner + "'; PRINT 'back';"), "Variable X = 1; 1; PRINT:ERROR:2022; last; back");
  EXPECT_EQ(Run("@'/no/such/file'; @'" + inner + "' x;"), "@SQLFILE:ERROR:10011; @SQLFILE:ERROR:2020");

  const std::string call = "@'" + server.home() / "self.sql" + "';";
  // The file calls itself twice. If each level went on to its second call after a failure, the
  // calls would double per level, 1024 of them at the tenth; the single error shows that the whole
  // nest is given up at once.
  File("self.sql", call + call);
  EXPECT_EQ(Run(call + "PRINT 'alive';"), "@SQLFILE:ERROR:2020; alive");
}

TEST_F(DavFileImportTest, DeepNestingIsAnErrorAndNoCrash) {
  const auto nest = [](std::string_view open, std::string text, std::string_view close) {
    for (int level = 0; level < 1000; ++level) text = std::string(open).append(text).append(close);
    return text;
  };
  EXPECT_EQ(Run(nest("BEGIN ", "PRINT 1;", " END;")), ":ERROR:2020");
  EXPECT_EQ(Run("PRINT " + nest("UPPER(", "a", ")") + ";"), "PRINT:ERROR:2020");
  // A thousand minus signs cancel out, so the result is 1. The parentheses also keep two of them
  // from standing together and starting a comment.
  EXPECT_EQ(Run("PRINT " + nest("-(", "1", ")") + ";"), "1");
}

TEST_F(DavFileImportTest, ALoadedScriptRunsUpToItsFirstLexicalError) {
  EXPECT_EQ(Raised([&] { sql.Load(server.home() / "missing.sql", databases, ""); }), kFileReadError);
  const std::string broken = File("broken.sql", "INSERT INTO notes VALUES (1, 'a'); PRINT 'open");
  // The INSERT stands before the open string and is run although Load throws. The next file
  // commits it, so the ROLLBACK at the end cannot take it back.
  EXPECT_EQ(Raised([&] { sql.Load(broken, databases, ""); }), kBadObjectName);
  EXPECT_THAT(sql.GetResultText(), HasSubstr("open"));
  sql.Load(File("end.sql", "COMMIT\n"), databases, "");
  EXPECT_EQ(Run("ROLLBACK; SELECT n FROM notes;"), "1; 1 row selected.");
}

TEST_F(DavFileImportTest, ImportCountsFieldsWhateverTheLines) {
  // NOTES has two fields, so each pair of values makes a row, whether a comma or a line end
  // divides them; the lone 3 of the second case is dropped. In quotes a comma is text, and what
  // follows the closing quote is added to it. A backslash takes the next character as it is and
  // vanishes at the end of the input. TEXT holds 20 characters, and a longer value is stored
  // empty. N is a short, so 32768 and -32769 become 0 while -32768 fits.
  const std::pair<std::string, std::string> cases[] = {
      {"1,a\r\n2,b\n3,c\r4,d", "1 | a; 2 | b; 3 | c; 4 | d; 4 row selected."},
      {"1\na,2\nb\n3", "1 | a; 2 | b; 2 row selected."},
      {R"(1,"x,y"z,2,\"\,\\,3,a\)", R"(1 | x,yz; 2 | ",\; 3 | a; 3 row selected.)"},
      {"x,far more than twenty characters\n", "0 | ; 1 row selected."},
      {"32768,a\n-32769,b\n-32768,c", "0 | a; 0 | b; -32768 | c; 3 row selected."},
  };
  for (const auto& [text, rows] : cases) {
    sql.Load(File("notes.csv", text), databases, "shop.notes");
    // The ROLLBACK comes first to prove that the import has committed its rows itself.
    EXPECT_EQ(Run("ROLLBACK; SELECT * FROM notes;"), rows);
    Run("DELETE FROM notes; COMMIT;");
  }
}

TEST_F(DavFileImportTest, ImportIsAllOrNothing) {
  // The key of LINE is ORDERID with POS, so the third row repeats the 1,1 of the first. The two
  // rows stored before it must go as well. The text stays set after the first import fails on its
  // table name, and serves the second one.
  sql.SetSqlText("1,1,1\n1,2,1\n1,1,2\n");
  EXPECT_EQ(Raised([&] { sql.ImportFile("line"); }), kTablespaceUnavailable);
  EXPECT_EQ(Raised([&] { sql.ImportFile("shop.line"); }), kDuplicateKey);
  EXPECT_EQ(Run("SELECT * FROM line;"), "0 row selected.");
}

TEST_F(DavFileImportTest, AConnectionLastsAsLongAsTheListThatMadeIt) {
  CreateOther();
  const std::string connect = "CONNECT AS other USER supervisor IDENTIFIED BY secret;";
  // Tells which database is in force: NOTES exists at home and is missing in OTHER.
  const std::string probe = "SELECT n FROM notes;";
  const std::string here = "1; 1 row selected.";
  const std::string there = "SELECT:ERROR:2002";
  // Left uncommitted on purpose: it must survive the connections that follow, until the ROLLBACK
  // of the last line.
  Run("INSERT INTO notes VALUES (1, 'open');");

  EXPECT_EQ(Run(connect + "BEGIN PRINT 'x'; END;" + probe), "Conected as OTHER; x; " + there);
  EXPECT_EQ(Run(probe), here);
  // Connections do not stack, as one DISCONNECT leads home after two CONNECTs. The ROLLBACK prints
  // nothing because it applies to OTHER, where no transaction is open.
  EXPECT_EQ(Run(connect + connect + "ROLLBACK; DISCONNECT;" + probe),
            "Conected as OTHER; Conected as OTHER; Disconnected; " + here);
  // A CONNECT inside a block ends with the block, so the user is BOB inside it and SUPERVISOR
  // again behind it.
  EXPECT_EQ(Run(connect + "CREATE USER bob IDENTIFIED BY b; BEGIN CONNECT AS other USER bob IDENTIFIED BY b;" +
                "PRINT CURRENT_USER; END; PRINT CURRENT_USER;"),
            "Conected as OTHER; User BOB created succesfuly!; Conected as OTHER; BOB; SUPERVISOR");
  // A refused login leaves the list on the connection it had.
  EXPECT_EQ(Run("CONNECT AS other USER bob IDENTIFIED BY wrong;" + probe), "CONNECT AS:ERROR:2041; " + here);
  {
    // One executor serves both lists here, so the connection made by the first still holds in the
    // second and ends with this scope.
    DavSqlExec prompt(sql);
    for (const std::string& line : {connect, probe}) {
      sql.ParseSql(line);
      sql.RunSql(sql.GetStatements(), prompt);
    }
    EXPECT_EQ(sql.GetStatusText(), there);
  }
  EXPECT_EQ(Run("ROLLBACK;" + probe), "Transaction aborted.; 0 row selected.");
}

TEST_F(DavFileImportTest, DropDatabaseRemovesTheDatabaseAndItsEntry) {
  CreateOther();
  // Refused from outside: a database can be dropped just by a list that is connected to it.
  EXPECT_EQ(Run("DROP DATABASE other;"), "DROP DATABASE:ERROR:10066");
  EXPECT_EQ(Run("CONNECT AS other USER supervisor IDENTIFIED BY secret; DROP DATABASE other; DISCONNECT;"),
            "Conected as OTHER; Database other dropped.; Disconnected");
  // False because the DROP has already removed the entry.
  EXPECT_FALSE(KeConn::DeleteRegistryEntry("OTHER"));
  EXPECT_EQ(TryLogin(ConnectBlock("SUPERVISOR", kAdminPassword, "OTHER")), kNoSuchService);
}

TEST_F(DavFileImportTest, CallsPlugInsAndSwitchesTheirJobs) {
  server.InstallPlugin("journal");
  // The plug-in, its functions and the job are announced as rows, by a session of their own that
  // must be done before the calls below.
  server.LoginInternal().Sql(
      "INSERT INTO extdll VALUES (1, 'journal', 1, 0, 0, 0); INSERT INTO extfunc VALUES (1, 1, 'CountChanges');"
      "INSERT INTO extfunc VALUES (2, 1, 'ReportChanges');"
      "INSERT INTO jobs VALUES (1, 'report', 'journal::ReportChanges', 3600, '0x01');");
  EXPECT_EQ(Run("EXEC journal.CountChanges 'a', 1;"), "journal.CountChanges executed.");
  EXPECT_THAT(Run("EXECUTE journal.Nothing;"), HasSubstr("EXECUTE:ERROR:"));
  // START is refused and DISABLE still runs after it. The SELECT then finds the job by its changed
  // flag, which was stored as 0x01.
  EXPECT_EQ(
      Run("ALTER JOB report START; ALTER JOB report DISABLE; SELECT job_id FROM jobs WHERE job_enabled = '0x00';"),
      "ALTER JOB:ERROR:2020; report job disabled.; 1; 1 row selected.");
}

}  // namespace
}  // namespace keldb::test
