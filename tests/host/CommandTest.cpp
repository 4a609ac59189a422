#include <cstdlib>

#include "host/Shop.h"
#include "platform/File.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

// Every command behaves alike with and without a running server.
class CommandTest : public ShopTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    if (GetParam()) StartServer();
  }
};

INSTANTIATE_TEST_SUITE_P(, CommandTest, testing::Bool(),
                         [](const auto& served) { return served.param ? "Served" : "Alone"; });

TEST_P(CommandTest, RowsAndPrintsAreOutputAndTheRestIsNot) {
  Must({"sql", "shop", KELDB_EXAMPLES "/shop/data.sql"});
  const Outcome outcome = Keldb({"sql", "shop"}, "PRINT 'ő';\nSELECT * FROM customer WHERE id <= 2 ORDER BY id DESC");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "ő\n"
            "ID  NAME         CITY\n"
            "--  -----------  ----\n"
            " 2  Jiří Novák   Brno\n"
            " 1  Kovács Anna  Győr\n");
  EXPECT_THAT(outcome.errors, HasSubstr("selected"));
  EXPECT_EQ(Csv("UPDATE product SET title = 'a \"b\"' WHERE id = 1; COMMIT; SELECT title, price, id FROM product WHERE "
                "id <= 2 ORDER BY id"),
            "TITLE,PRICE,ID\n\"a \"\"b\"\"\",24.9,1\n\"Mug, blue\",6.5,2\n");
}

TEST_P(CommandTest, AnyFailedStatementFailsTheCommand) {
  WriteWholeFile(scratch_ / "script.sql", "PRINT 'é'; DELETE FROM nowhere;");
  const std::pair<std::string, std::string> cases[] = {
      {"PRINT 1;\n SELECT * FROM nowhere; PRINT 2;", "error 2002: .*row 2., column"},
      {"BEGIN FOR @i IN 1..1 LOOP DELETE FROM nowhere; END LOOP; END;", "error 2002"},
      {"@ '" + scratch_ / "script.sql" + "';", "error 2002"},
      {"PRINT 'open", "error 2019: .*row: 1 col"},
      {"INSERT INTO product VALUES (1, 'again', 0);", "error 10005: .*row 1"},
      {"PRINT 1;\nPRINT 'ñ';", "line 2: .*code page 1250"}};
  for (const auto& [sql, error] : cases) {
    const Outcome outcome = Keldb({"sql", "shop", "-c", sql});
    EXPECT_EQ(outcome.status, 1) << sql;
    EXPECT_THAT(outcome.errors, testing::ContainsRegex(error));
  }
  EXPECT_EQ(Keldb({"sql", "shop"}, "@ '" + scratch_ / "script.sql" + "';").output, "é\n");
}

TEST_P(CommandTest, AnOpenTransactionIsRolledBackWithAWarning) {
  const Outcome outcome = Keldb({"sql", "shop", "-c", "DELETE FROM product"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.errors, HasSubstr("rolled back"));
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n4\n");
}

TEST_P(CommandTest, LoginsAreOrdinaryOnes) {
  Csv("CREATE USER anna IDENTIFIED BY secret");
  EXPECT_THAT(Keldb({"--user", "anna", "sql", "shop", "-c", "SELECT * FROM product"}).errors, HasSubstr("error 10066"));
  setenv("KELDB_PASSWORD", "wrong", 1);
  EXPECT_THAT(Keldb({"check", "shop"}).errors, HasSubstr("password is wrong"));
  unsetenv("KELDB_PASSWORD");
  EXPECT_THAT(Keldb({"check", "shop"}, "secret\n").errors, HasSubstr("KELDB_PASSWORD"));
}

TEST_P(CommandTest, SqlCreatesConnectsToAndDropsDatabases) {
  EXPECT_EQ(Csv("CREATE DATABASE second; CONNECT AS second USER supervisor IDENTIFIED BY secret;"
                "CREATE SEQUENCE s START WITH 7; PRINT s.NEXTVAL; DISCONNECT; SELECT id FROM product WHERE id = 1"),
            "7\nID\n1\n");
  EXPECT_EQ(Must({"list"}), "SHOP\nSECOND\n");
  Csv("CONNECT AS second USER supervisor IDENTIFIED BY secret; DROP DATABASE second");
  EXPECT_EQ(Must({"list"}), "SHOP\n");
}

TEST_P(CommandTest, AdministersADatabaseFromSchemaChangeToDrop) {
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  WriteWholeFile(scratch_ / "new.xml", ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "PRICE", "STOCK"));
  Must({"schema", "shop", scratch_ / "new.xml"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,STOCK\n3,Kettle,0\n");
  EXPECT_EQ(Keldb({"restore", "shop", "20000101000000"}).status, 1);
  Must({"restore", "shop", archive});
  Must({"reindex", "shop"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,PRICE\n3,Kettle,39\n");
  EXPECT_THAT(Must({"check", "shop"}), HasSubstr("SHOP: consistent"));
  Must({"drop", "shop"});
  EXPECT_EQ(Must({"list"}), "");
  EXPECT_THAT(Keldb({"check", "shop"}).errors, HasSubstr("no such database"));
}

TEST_P(CommandTest, APluginReachesTheServerThatLoadedIt) {
  WriteWholeFile(home_ + "plugins/journal.so", ReadWholeFile(KELDB_JOURNAL_PLUGIN));
  Csv("INSERT INTO extdll (dllid, name, vermajor) VALUES (1, 'journal', 1);"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (1, 1, 'CountChanges'); COMMIT");
  EXPECT_THAT(Keldb({"sql", "shop", "-c", "EXEC journal.CountChanges"}).errors, HasSubstr("executed"));
}

TEST_F(ShopTest, CheckFailsOnDamage) {
  WriteWholeFile(home_ + "db/shop/SHOP/PRODUCT.dat", "no longer a data file");
  const Outcome outcome = Keldb({"check", "shop"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.output, AllOf(HasSubstr("SYSDB: consistent"), Not(HasSubstr("SHOP: consistent"))));
}

TEST_F(ShopTest, AHomeThatIsHeldPointsToServe) {
  platform::File lock;
  ASSERT_TRUE(lock.Open(home_ + "keldb.lock", platform::Access::kReadWrite) && lock.TryLockExclusive());
  const Outcome outcome = Keldb({"list"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("keldb serve"));
  EXPECT_EQ(Must({"list", "--home", scratch_ / "another"}), "");
}

TEST_F(ShopTest, ADatabaseThatIsHeldPointsToServe) {
  StartServer();
  Login();
  WriteWholeFile(scratch_ / "another/diruzi.xml", ReadWholeFile(home_ + "diruzi.xml"));
  const Outcome outcome = Keldb({"check", "shop", "--home", scratch_ / "another"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("keldb serve"));
}

TEST_F(ShopTest, BadUsageExitsWithTwo) {
  for (const Arguments& arguments :
       {Arguments{}, {"frobnicate"}, {"sql"}, {"sql", "shop", "file", "-c", "PRINT 1"}, {"list", "--password=x"}}) {
    EXPECT_EQ(Keldb(arguments).status, 2) << testing::PrintToString(arguments);
  }
  EXPECT_THAT(Must({"import", "--help"}), HasSubstr("TABLE"));
  EXPECT_THAT(Must({"--version"}), testing::StartsWith("keldb 1."));
}

}  // namespace
}  // namespace keldb::test
