#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

#include "host/Shop.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "utils/error/ResultCode.h"
#include "utils/text/Format.h"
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
  // A real number in the table has the fewest digits that read back as it.
  EXPECT_EQ(Must({"sql", "shop", "-c",
                  "UPDATE product SET price = 1e300 WHERE id = 1; COMMIT; SELECT id, price FROM product WHERE id <= 2 "
                  "ORDER BY id;"}),
            "ID   PRICE\n--  ------\n 1  1e+300\n 2     6.5\n");
  // In CSV the output is the rows alone.
  const Outcome csv =
      Keldb({"sql", "shop", "--csv", "-c", "PRINT 'ő'; SELECT id FROM product WHERE id <= 2 ORDER BY id;"});
  EXPECT_EQ(csv.output, "ID\n1\n2\n");
  EXPECT_THAT(csv.errors, HasSubstr("ő\n"));
}

TEST_P(CommandTest, AnyFailedStatementFailsTheCommand) {
  WriteWholeFile(scratch_ / "script.sql", "PRINT 'é'; DELETE FROM nowhere;");
  const std::pair<std::string, std::string> cases[] = {
      {"PRINT 1;\n SELECT * FROM nowhere; PRINT 2;", "error 2002: .*row 2., column"},
      {"BEGIN FOR @i IN 1..1 LOOP DELETE FROM nowhere; END LOOP; END;", "error 2002"},
      {"@ '" + scratch_ / "script.sql" + "';", "error 2002"},
      {"PRINT 'open", "error 2019: .*row: 1 col"},
      {"INSERT INTO product VALUES (1, 'again', 0);", "error 10005: .*row 1"},
      {"PRINT 1;\nPRINT 'ñ';", "line 2: the character ñ at column 8 is not in code page 1250"}};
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
  EXPECT_THAT(Keldb({"check", "shop"}).errors, HasSubstr("the password in KELDB_PASSWORD is wrong"));
  unsetenv("KELDB_PASSWORD");
  EXPECT_THAT(Keldb({"check", "shop"}, "secret\n").errors, HasSubstr("KELDB_PASSWORD"));
}

TEST_P(CommandTest, SqlCreatesConnectsToAndDropsDatabases) {
  EXPECT_EQ(Must({"sql", "shop", "-c",
                  "CREATE DATABASE second; CONNECT AS second USER supervisor IDENTIFIED BY secret;"
                  "CREATE SEQUENCE s START WITH 7; PRINT s.NEXTVAL; DISCONNECT; SELECT id FROM product WHERE id = 1"}),
            "7\nID\n--\n 1\n");
  EXPECT_EQ(Must({"list"}), "SHOP\nSECOND\n");
  Csv("CONNECT AS second USER supervisor IDENTIFIED BY secret; DROP DATABASE second");
  EXPECT_EQ(Must({"list"}), "SHOP\n");
}

TEST_P(CommandTest, AdministersADatabaseFromSchemaChangeToDrop) {
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  WriteWholeFile(scratch_ / "new.xml", ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "PRICE", "STOCK"));
  Must({"schema", "shop", scratch_ / "new.xml", "--drop"});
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

// A conversion matches tables and fields by name, so what the new schema no longer names is lost with its values.
TEST_P(CommandTest, ASchemaChangeSaysWhatItDoesAndDropsNoDataUnlessTold) {
  const std::string shop = ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml");
  const auto without = [&](const std::string& table) {
    const size_t start = shop.find("<table name=\"" + table + "\">");
    return shop.substr(0, start) + shop.substr(shop.find("</table>", start) + std::string_view("</table>").size());
  };
  const auto apply = [&](const std::string& schema, const Arguments& flags = {}) {
    WriteWholeFile(scratch_ / "schema.xml", schema);
    Arguments arguments = {"schema", "shop", scratch_ / "schema.xml"};
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    return Keldb(arguments);
  };
  const std::string products = Csv("SELECT * FROM product");

  struct Case {
    std::string schema;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {shop, 0, "Tablespace SHOP is up to date; nothing changed."},
      {ReplaceStr(shop, "<table name=\"SALE\">", "<table name=\"SALE\" kind=\"system\">"), 0,
       "Tablespace SHOP is up to date; only its options file changed"},
      {ReplaceStr(shop, "\"PRICE\"", "\"COST\""), 1, "would drop the data of field PRODUCT.PRICE; nothing was changed"},
      {without("PRODUCT"), 1, "would drop the data of table PRODUCT;"},
      {ReplaceStr(shop, "\"CITY\"", "\"TOWN\""), 0,
       "converted: added field CUSTOMER.TOWN, dropped field CUSTOMER.CITY."},
      {without("SALE"), 0, "converted: dropped table SALE."},
      {ReplaceStr(shop, "length=\"32\" key", "length=\"40\" key"), 0,
       "converted: converted field PRODUCT.TITLE, converted field CUSTOMER.NAME."},
  };
  for (const auto& [schema, status, said] : cases) {
    const Outcome outcome = apply(schema);
    EXPECT_EQ(outcome.status, status) << said;
    EXPECT_THAT(outcome.errors, HasSubstr(said));
    EXPECT_EQ(Csv("SELECT * FROM product"), products) << said;
    EXPECT_EQ(apply(shop).status, 0) << said;
  }

  const Outcome created = apply(R"(<tablespace name="STOCK"><table name="ITEM"><field name="ID" type="long"/>
                                      <field name="COUNT" type="long"/></table></tablespace>)");
  EXPECT_THAT(created.errors, HasSubstr("Tablespace STOCK created, with the tables ITEM."));

  // Zeros and empty texts are no data, and --drop lets the rest go, keeping the old files where it says.
  Csv("UPDATE product SET price = 0; COMMIT");
  EXPECT_EQ(apply(ReplaceStr(shop, "\"PRICE\"", "\"COST\"")).status, 0);
  const Outcome dropped = apply(shop, {"--drop"});
  EXPECT_EQ(dropped.status, 0);
  EXPECT_THAT(dropped.errors, HasSubstr("added field PRODUCT.PRICE, dropped field PRODUCT.COST"));
  const std::string kept = "are kept in ";
  const size_t at = dropped.errors.find(kept);
  ASSERT_NE(at, std::string::npos) << dropped.errors;
  const std::string backup = dropped.errors.substr(at + kept.size(), dropped.errors.find(".\n", at) - at - kept.size());
  EXPECT_TRUE(platform::Exists(backup + "/SHOP.dbd")) << backup;
  EXPECT_EQ(Csv("SELECT title FROM product WHERE id = 3"), "TITLE\nKettle\n");
}

// A standard stream that the caller has closed would be the first file that the command opens next, and the command's
// lines would be written into it: the home's lock, the socket, a database's data file.
TEST_P(CommandTest, NothingMeantForAClosedStandardStreamReachesAFile) {
  constexpr char kMarker[] = "STRAYLINE";
  const auto filesHolding = [&](std::string_view text) {
    std::vector<std::string> holding;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
      if (entry.is_regular_file() && ReadWholeFile(entry.path()).find(text) != std::string::npos) {
        holding.push_back(entry.path());
      }
    }
    return holding;
  };
  const std::string products = Csv("SELECT * FROM product");
  const std::string failing = "PRINT '" + std::string(kMarker) + "'; SELECT * FROM " + kMarker + ';';
  // What cannot be written is a failure too.
  const std::tuple<std::vector<int>, std::string, int> cases[] = {
      {{STDOUT_FILENO}, "PRINT '" + std::string(kMarker) + "';", 1},
      {{STDERR_FILENO}, failing, 1},
      {{STDOUT_FILENO, STDERR_FILENO}, failing, 1},
      {{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}, failing, 1},
  };
  for (const auto& [closed, sql, status] : cases) {
    SCOPED_TRACE(testing::PrintToString(closed));
    Child command([&] {
      if (std::freopen((scratch_ / "out").c_str(), "w", stdout) == nullptr) return;
      for (const int stream : closed) close(stream);
      ExecKeldb({"sql", "shop", "-c", sql});
    });
    EXPECT_EQ(command.Wait(), status);
    EXPECT_THAT(filesHolding(kMarker), testing::IsEmpty());
    EXPECT_EQ(Csv("SELECT * FROM product"), products);
  }
  EXPECT_THAT(Must({"check", "shop"}), HasSubstr("SYSDB: consistent"));
}

// The lines of docs/plugins.md that build the example package, run as a reader would: from the top of the source tree.
int BuildPluginAsTheGuideSays(const std::string& scriptPath) {
  std::vector<std::string> lines;
  SplitChar(ReadWholeFile(KELDB_EXAMPLES "/../docs/plugins.md"), lines, '\n');
  std::string script;
  for (const std::string& line : lines) {
    if (line.starts_with("    ")) {
      script += line.substr(4) + '\n';
    } else if (!script.empty()) {
      break;
    }
  }
  WriteWholeFile(scriptPath, script);
  return WEXITSTATUS(std::system(("cd " KELDB_EXAMPLES "/.. && sh -e '" + scriptPath + "'").c_str()));
}

TEST_P(CommandTest, APluginBuiltAsTheGuideSaysReachesTheServerThatLoadedIt) {
  ASSERT_FALSE(platform::Exists(home_ + "plugins"));
  ASSERT_EQ(BuildPluginAsTheGuideSays(scratch_ / "build-plugin.sh"), 0);
  Csv("INSERT INTO extdll (dllid, name, vermajor) VALUES (1, 'journal', 1);"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (1, 1, 'CountChanges'); COMMIT");
  // SQL says that the function ran, and shows nothing of what it hands back; the guide says so.
  const std::string shown = "journal.CountChanges executed.";
  EXPECT_THAT(Keldb({"sql", "shop", "-c", "EXEC journal.CountChanges"}).errors, HasSubstr(shown));
  EXPECT_THAT(ReadWholeFile(KELDB_EXAMPLES "/../docs/plugins.md"), HasSubstr('`' + shown + '`'));

  // Without KELDB_HOME, into the command's default home, which need not be there yet.
  const std::string home = getenv("HOME");
  setenv("HOME", (scratch_ / "user").c_str(), 1);
  unsetenv("KELDB_HOME");
  EXPECT_EQ(BuildPluginAsTheGuideSays(scratch_ / "build-plugin.sh"), 0);
  EXPECT_TRUE(platform::Exists(scratch_ / "user/.local/share/keldb/plugins/journal.so"));
  setenv("HOME", home.c_str(), 1);
}

// A file in another encoding is refused whole, at its first byte that is not UTF-8, whether it stands alone or begins a
// sequence; a character that code page 1250 lacks is refused as well.
TEST_F(ShopTest, AnImportThatIsNotUtf8NamesItsFirstByteThatIsNotAndStoresNothing) {
  const std::string file = scratch_ / "latin1.csv";
  const struct {
    std::string text;
    std::string why;
  } cases[] = {
      {"5,caf\xC3\xA9,1\n6,na\xEFve,2\n", "line 2: the byte 0xEF at column 5 is not UTF-8"},
      {"5,\xE9t\xE9,1\n", "line 1: the byte 0xE9 at column 3 is not UTF-8"},
      {"5,\xE2\x82\xAC ok,1\n6,\xE6\xBC\xA2,2\n",
       "line 2: the character \xE6\xBC\xA2 at column 3 is not in code page 1250"},
  };
  for (const auto& [text, why] : cases) {
    WriteWholeFile(file, text);
    const Outcome outcome = Keldb({"import", "shop", "product", file});
    EXPECT_EQ(outcome.status, 1) << why;
    EXPECT_THAT(outcome.errors, HasSubstr(why)) << outcome.errors;
  }
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n4\n");
}

// A comment left open would take the rest of the text with it, statements and all, and the command would say nothing.
TEST_F(ShopTest, AnOpenCommentFailsTheWholeTextWhereItOpens) {
  const std::string text = "PRINT 'start'; /* note\nDELETE FROM product; COMMIT; PRINT 'done';";
  for (const Arguments& arguments : {Arguments{"sql", "shop", "-c", text}, Arguments{"sql", "shop"}}) {
    const Outcome outcome = Keldb(arguments, text);
    EXPECT_EQ(outcome.status, 1) << arguments.size();
    EXPECT_EQ(outcome.output, "") << arguments.size();
    EXPECT_THAT(outcome.errors, AllOf(HasSubstr("error 2019: A bad name, or a quote or comment left open. "),
                                      HasSubstr("Missing */ of a comment.\n  Error row: 1 col: 16.")));
  }
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n1\n2\n3\n4\n");
  EXPECT_EQ(Must({"sql", "shop", "-c", "PRINT 'start'; /* note */ PRINT 'done'; -- at the end"}), "start\ndone\n");
}

// Stored, a number beyond its field's width or sign would read back as another one, while the command said that it
// was stored. It is refused as a text too long for its field is: by the statement, and by the import for its line.
TEST_F(ShopTest, ANumberThatItsFieldCannotHoldIsRefusedAsATextTooLongIs) {
  WriteWholeFile(scratch_ / "widths.xml", R"(<tablespace name="WIDTHS"><table name="WIDTH">
      <field name="ID" type="long" key="unique"/>
      <field name="S" type="short"/><field name="US" type="short" unsigned="true"/>
      <field name="I" type="int"/><field name="UI" type="int" unsigned="true"/>
      <field name="L" type="long"/><field name="UL" type="long" unsigned="true"/></table></tablespace>)");
  Must({"schema", "shop", scratch_ / "widths.xml"});
  Csv("INSERT INTO width (id) VALUES (1); COMMIT");
  const std::string untouched = "ID,S,US,I,UI,L,UL\n1,0,0,0,0,0,0\n";

  const std::pair<std::string, std::vector<std::string>> beyond[] = {
      {"S", {"-32769", "32768"}},           {"US", {"-1", "65536"}},
      {"I", {"-2147483649", "2147483648"}}, {"UI", {"-1", "4294967296"}},
      {"L", {"-2147483649", "3000000000"}}, {"UL", {"-1", "4294967296"}},
  };
  // Each statement on a line of its own, and each refusal names its field and the value's row and column.
  std::string script;
  std::vector<std::pair<std::string, std::string>> refusals;
  for (const auto& [field, values] : beyond) {
    for (const std::string& value : values) {
      for (const std::string& statement : {"INSERT INTO width (id, " + field + ") VALUES (2, " + value + ");",
                                           "UPDATE width SET " + field + " = " + value + " WHERE id = 1;"}) {
        script += statement + "\n";
        refusals.emplace_back(FormatStr("row %zu., column %zu.: ", refusals.size() + 1, statement.find(value) + 1),
                              "(WIDTH, " + field + "))");
      }
    }
  }
  const Outcome refused = Keldb({"sql", "shop", "-c", script + "COMMIT"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.errors, Not(testing::ContainsRegex("inserted|updated")));
  std::vector<std::string> errors;
  SplitChar(TrimCharRight(refused.errors, '\n'), errors, '\n');
  ASSERT_EQ(errors.size(), refusals.size() + 1) << refused.errors;
  EXPECT_EQ(errors.back(), "Transaction commited.");
  for (size_t i = 0; i < refusals.size(); ++i) {
    EXPECT_THAT(errors[i], AllOf(testing::StartsWith("error 2004: A bad value for the field. "),
                                 HasSubstr(refusals[i].first), testing::EndsWith(refusals[i].second)));
  }
  EXPECT_EQ(Csv("SELECT * FROM width"), untouched);

  // The import refuses the line of such a number, and takes the edges of every width.
  const std::string file = scratch_ / "widths.csv";
  WriteWholeFile(file, "2,-32768,0,-2147483648,0,-2147483648,0\n3,32767,65535,2147483647,4294967295,2147483647,-1\n");
  const Outcome imported = Keldb({"import", "shop", "width", file});
  EXPECT_EQ(imported.status, 1);
  EXPECT_THAT(
      imported.errors,
      HasSubstr("widths.csv, line 2: the field UL does not take \"-1\", which is beyond the field's range, 0 to "
                "4294967295; nothing was imported"));
  EXPECT_EQ(Csv("SELECT * FROM width"), untouched);
  WriteWholeFile(file,
                 "2,-32768,0,-2147483648,0,-2147483648,0\n3,32767,65535,2147483647,4294967295,2147483647,4294967295\n");
  Must({"import", "shop", "width", file});
  EXPECT_EQ(Csv("SELECT * FROM width WHERE id >= 2"),
            "ID,S,US,I,UI,L,UL\n2,-32768,0,-2147483648,0,-2147483648,0\n"
            "3,32767,65535,2147483647,4294967295,2147483647,4294967295\n");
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
  ASSERT_TRUE(platform::CreateFolders(scratch_ / "another"));
  EXPECT_EQ(Must({"list", "--home", scratch_ / "another"}), "");
}

// A mistyped home must not become an empty one that answers as if all were well.
TEST_F(ShopTest, OnlyCreateAndServeMakeAHome) {
  const std::string typo = scratch_ / "typo";
  for (const Arguments& arguments : {Arguments{"list"}, {"check", "shop"}, {"sql", "shop", "-c", "PRINT 1"}}) {
    Arguments elsewhere = arguments;
    elsewhere.insert(elsewhere.begin(), {"--home", typo + "/dir"});
    const Outcome outcome = Keldb(elsewhere);
    EXPECT_EQ(outcome.status, 1) << arguments[0];
    EXPECT_THAT(outcome.errors, HasSubstr("no home directory " + typo + "/dir/")) << arguments[0];
    EXPECT_FALSE(platform::Exists(typo)) << arguments[0];
  }
  Must({"create", "other", "--home", typo + "/dir"});
  EXPECT_EQ(Must({"list", "--home", typo + "/dir"}), "OTHER\n");

  const std::string file = scratch_ / "file";
  WriteWholeFile(file, "not a home");
  for (const Arguments& arguments : {Arguments{"list"}, {"create", "other"}, {"serve"}}) {
    Arguments there = arguments;
    there.insert(there.end(), {"--home", file});
    const Outcome outcome = Keldb(there);
    EXPECT_EQ(outcome.status, 1) << arguments[0];
    EXPECT_THAT(outcome.errors, HasSubstr(file + " is not a directory, so it cannot be the home directory"))
        << arguments[0];
  }
  EXPECT_EQ(ReadWholeFile(file), "not a home");
}

// Whoever else may write in a home could plant the settings, a plug-in or a link there, which a server of this
// account would then follow.
TEST_F(ShopTest, ACommandRunsNoServerInAHomeThatOthersMayWrite) {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) GTEST_SKIP() << "Giving a folder to another account needs root.";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    const char* said;
  };
  const Case cases[] = {
      {"another's", kNobody, 0700, "belongs to another account"},
      {"everyone's", 0, 0777, "is not private: others may write in it"},
      {"the group's", 0, 0770, "is not private: others may write in it"},
  };
  for (const auto& [name, owner, mode, said] : cases) {
    const std::string home = scratch_ / name;
    ASSERT_TRUE(platform::CreateFolders(home));
    ASSERT_EQ(chown(home.c_str(), owner, 0), 0);
    ASSERT_EQ(chmod(home.c_str(), mode), 0);
    for (const Arguments& arguments : {Arguments{"create", "second"}, {"list"}}) {
      Arguments there = arguments;
      there.insert(there.end(), {"--home", home});
      const Outcome outcome = Keldb(there);
      EXPECT_EQ(outcome.status, 1) << name << ' ' << arguments[0];
      EXPECT_THAT(outcome.errors, AllOf(HasSubstr(home), HasSubstr(said))) << name << ' ' << arguments[0];
      EXPECT_EQ(platform::ListFolder(home).value_or(std::vector<platform::FileStatus>(1)).size(), 0U) << name;
    }
  }
  // Its group may look in, to reach the socket.
  ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
  EXPECT_EQ(Must({"list"}), "SHOP\n");
  // Not even root runs a server in a home of the server's account, whose files would then be root's.
  ASSERT_EQ(chown(home_.c_str(), kNobody, 0), 0);
  const Outcome outcome = Keldb({"check", "shop"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.errors, HasSubstr("belongs to another account"));
  ASSERT_EQ(chown(home_.c_str(), 0, 0), 0);
  EXPECT_THAT(Must({"check", "shop"}), HasSubstr("SHOP: consistent"));
}

// Without KELDB_HOME, `keldb serve` listens in the user's ~/.local/share/keldb, and programs look there too.
TEST_F(ShopTest, ProgramsFindTheServerInTheCommandsDefaultHome) {
  setenv("HOME", (scratch_ / "user").c_str(), 1);
  unsetenv("KELDB_HOME");
  Must({"create", "shop"});
  Must({"schema", "shop", KELDB_EXAMPLES "/shop/shop.xml"});
  Must({"import", "shop", "product", KELDB_EXAMPLES "/shop/products.csv"});
  StartServer(scratch_ / "user/.local/share/keldb/");
  const SrvSlot slot = Login();
  Product product{};
  product.id = 3;
  void* image = &product;
  EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof product, &image), kOk);
  EXPECT_STREQ(product.title, "Kettle");
  EXPECT_EQ(SrvFreeDbHandler(slot), kOk);
}

// A relative folder would be taken from wherever the server runs, and the database would not open once it starts from
// another folder.
TEST_F(ShopTest, ADatabaseIsCreatedOnlyInAbsoluteFolders) {
  const auto runningIn = [](const std::string& folder) {
    std::filesystem::create_directories(folder);
    return [folder] {
      if (chdir(folder.c_str()) != 0) std::abort();
    };
  };
  const auto entries = [](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  };
  StartServer(runningIn(scratch_ / "first"));
  const std::set<std::string> inHome = entries(home_);
  for (const std::string clauses : {" DBPATH 'reldb'", " ARCHIVE 'relarch'", " DBPATH './reldb' ARCHIVE 'relarch'"}) {
    const Outcome outcome = Keldb({"sql", "shop", "-c", "CREATE DATABASE other" + clauses});
    EXPECT_EQ(outcome.status, 1) << clauses;
    EXPECT_THAT(outcome.errors, HasSubstr("error 10058")) << clauses;
  }
  EXPECT_EQ(Must({"list"}), "SHOP\n");
  EXPECT_THAT(entries(scratch_ / "first"), testing::IsEmpty());
  EXPECT_EQ(entries(home_), inHome);

  Csv("CREATE DATABASE other DBPATH '" + scratch_ / "other" + "' ARCHIVE '" + scratch_ / "archives" + "'");
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  StartServer(runningIn(scratch_ / "second"));
  EXPECT_EQ(Must({"sql", "other", "-c", "PRINT 'in';"}), "in\n");
}

TEST_F(ShopTest, SmallPromisesOfTheCommandLine) {
  EXPECT_EQ(Keldb({"sql", "shop", "-", "--csv"}, "SELECT title FROM product WHERE id = 2;").output,
            "TITLE\n\"Mug, blue\"\n");
  const Outcome refused = Keldb({"import", "shop", "product", "-"}, "10,Pot,1.5\n11,Lid\n");
  EXPECT_THAT(refused.errors, HasSubstr("the input, line 2: 2 values for the 3 columns of PRODUCT"));
  EXPECT_THAT(Keldb({"import", "shop", "product", "-"}, "10,Pot,1.5\n").errors, HasSubstr("1 record imported."));
  EXPECT_EQ(Csv("SELECT title FROM product WHERE id = 10"), "TITLE\nPot\n");
  EXPECT_EQ(WEXITSTATUS(std::system(KELDB_SCHEMA_TOOL " --help >/dev/null")), 0);
  // Programs need the library by its versioned name, which this one was linked to.
  EXPECT_NE(dlopen("libkeldbcli.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// Two homes share a database whose folders lie outside both; a home that names another home's folders is refused
// before it gets this far.
TEST_F(ShopTest, ADatabaseThatIsHeldPointsToServe) {
  const std::string shared = scratch_ / "shared/";
  std::filesystem::create_directory(shared);
  for (const char* folder : {"db", "archive"}) std::filesystem::rename(home_ + folder, shared + folder);
  const std::string settings = ReplaceStr(ReadWholeFile(home_ + "diruzi.xml"), ReplaceStr(home_, "&", "&amp;"), shared);
  WriteWholeFile(home_ + "diruzi.xml", settings);
  StartServer();
  Login();
  WriteWholeFile(scratch_ / "another/diruzi.xml", settings);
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
  // The schema compiler alike, and 1 for a schema that it cannot compile.
  for (const char* arguments : {"", " --frobnicate", " a.xml folder extra"}) {
    EXPECT_EQ(WEXITSTATUS(std::system((KELDB_SCHEMA_TOOL + std::string(arguments) + " 2>/dev/null").c_str())), 2)
        << arguments;
  }
  EXPECT_EQ(WEXITSTATUS(std::system(KELDB_SCHEMA_TOOL " /nowhere.xml 2>/dev/null")), 1);
  EXPECT_THAT(Must({"--version"}), testing::StartsWith("keldb 1."));
}

}  // namespace
}  // namespace keldb::test
