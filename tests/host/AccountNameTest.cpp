// User names and passwords as a newcomer types them at the real command: neither depends on case, accented letters
// included, and a name or password that the user table cannot keep is refused as such.
#include <string>

#include "host/Shop.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

class AccountNameTest : public ShopTest {
 protected:
  // The command's answer to a user who logs in as `user` with `password` and asks who he is.
  Outcome Whoami(const std::string& user, const std::string& password) {
    setenv("KELDB_PASSWORD", password.c_str(), 1);
    Outcome outcome = Keldb({"--user", user, "sql", "shop", "-c", "PRINT CURRENT_USER;"});
    setenv("KELDB_PASSWORD", kPassword, 1);
    return outcome;
  }
};

TEST_F(AccountNameTest, AccentedLettersHaveNoCaseInNamesAndPasswords) {
  Csv("CREATE USER józsi IDENTIFIED BY jelszó; GRANT SELECT ON SHOP TO JÓZSI;");
  for (const char* user : {"józsi", "JÓZSI", "JóZSI"}) {
    for (const char* password : {"jelszó", "JELSZÓ"}) {
      const Outcome outcome = Whoami(user, password);
      EXPECT_EQ(outcome.status, 0) << user << ' ' << password << '\n' << outcome.errors;
      EXPECT_EQ(outcome.output, "JÓZSI\n") << user << ' ' << password;
    }
  }
  EXPECT_EQ(Whoami("józsi", "jelszo").status, 1);
  const Outcome again = Keldb({"sql", "shop", "-c", "CREATE USER JÓZSI;"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.errors, HasSubstr("error 10005"));
}

// Rows stored while only ASCII letters were folded hold the accented ones as they were typed.
TEST_F(AccountNameTest, AnAccountStoredBeforeAccentsWereFoldedKeepsWorking) {
  StartServer();
  ServerFunctions().LoadClient();
  {
    KeConn connection;
    ASSERT_TRUE(connection.Open("shop", "SUPERVISOR", kPassword));
    DbDescMap map;
    map.SetHandle(connection.GetUserHandle());
    ASSERT_TRUE(map.ReadTablespaces());
    DavTable users(&map.Find("sysdb"), "dbuser");
    users.ClearBuffer();
    users.FieldByName("userid").SetLong(900);
    users.FieldByName("name").SetText(ScrambleUserText("R\xF3ZSA"));  // RóZSA, in code page 1250
    users.FieldByName("psw").SetText(ScrambleUserText("JELSZ\xF3"));
    users.FieldByName("enabled").SetChar(1);
    users.NewRec();
    connection.Disconnect();
  }
  ServerFunctions().Clear();

  Csv("GRANT SELECT ON SHOP TO RÓZSA;");
  for (const char* user : {"rózsa", "RÓZSA"}) {
    for (const char* password : {"jelszó", "JELSZÓ", "JELSZó"}) {
      const Outcome outcome = Whoami(user, password);
      EXPECT_EQ(outcome.status, 0) << user << ' ' << password << '\n' << outcome.errors;
    }
  }
  EXPECT_THAT(Keldb({"sql", "shop", "-c", "CREATE USER rózsa;"}).errors, HasSubstr("error 10005"));
  Csv("ALTER USER RÓZSA IDENTIFIED BY új; REVOKE SELECT ON SHOP FROM rózsa;");
  EXPECT_EQ(Whoami("rózsa", "ÚJ").status, 0);
  Csv("DROP USER rózsa;");
  EXPECT_EQ(Whoami("rózsa", "ÚJ").status, 1);
}

// GRANT and REVOKE name every account that CREATE USER can make, and nothing longer is made.
TEST_F(AccountNameTest, OneLimitForNamesAndTheirPasswordsSaysWhatIsTooLong) {
  Csv("CREATE USER abcdefghijklmn IDENTIFIED BY abcdefghijklmn; GRANT SELECT ON SHOP TO abcdefghijklmn;");
  EXPECT_EQ(Whoami("abcdefghijklmn", "abcdefghijklmn").output, "ABCDEFGHIJKLMN\n");
  struct Case {
    std::string sql;
    std::string said;
  };
  const std::string accounts = Csv("SELECT userid FROM sysdb.dbuser");
  const Case cases[] = {
      {"CREATE USER abcdefghijklmno;", "error 10049: A name is too long. "},
      {"CREATE USER abcdefghijklmno;", "Username to long: abcdefghijklmno"},
      {"GRANT SELECT ON SHOP TO abcdefghijklmno;", "Username to long: abcdefghijklmno"},
      {"CREATE USER anna IDENTIFIED BY abcdefghijklmno;", "a password has at most 14 characters"},
      {"ALTER USER abcdefghijklmn IDENTIFIED BY abcdefghijklmno;", "a password has at most 14 characters"},
  };
  for (const auto& [sql, said] : cases) {
    const Outcome outcome = Keldb({"sql", "shop", "-c", sql});
    EXPECT_EQ(outcome.status, 1) << sql;
    EXPECT_THAT(outcome.errors, HasSubstr(said)) << sql;
    EXPECT_THAT(outcome.errors, testing::Not(HasSubstr("DBUSER"))) << sql;
  }
  EXPECT_EQ(Csv("SELECT userid FROM sysdb.dbuser"), accounts);
  EXPECT_EQ(Whoami("abcdefghijklmn", "abcdefghijklmn").output, "ABCDEFGHIJKLMN\n");
}

}  // namespace
}  // namespace keldb::test
