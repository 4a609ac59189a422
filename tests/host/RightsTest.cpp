// Rights that an ordinary user tries to get around, through `keldb serve` and the client library: each attack is
// refused and changes nothing, and its twin with the right granted works.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include "host/Shop.h"
#include "tablelib/DbUser.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {
namespace {

using testing::ContainsRegex;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;

// The attribute list of an element of the parameter file.
std::string Element(const std::string& xml, const std::string& name) {
  // The first "<name" in the text counts, so a longer element name that begins the same way would
  // match too. For `<shop regdbpages="40">` the result is `<shop regdbpages="40"`, without the
  // closing bracket.
  const size_t start = xml.find("<" + name);
  return start == std::string::npos ? "" : xml.substr(start, xml.find('>', start) - start);
}

// A login through the table library, with every tablespace of the shop open.
struct Session {
  // A failed step throws, so a Session that exists is logged in and has its tablespaces read. The
  // map needs the user handle before it can read them.
  Session(const std::string& user, const std::string& password) {
    if (!connection.Open("shop", user, password)) throw std::runtime_error("cannot log in as " + user);
    map.SetHandle(connection.GetUserHandle());
    if (!map.ReadTablespaces()) throw std::runtime_error("cannot read the tablespaces");
  }
  // The rollback comes first, while the login still stands, so a test that stops half way leaves
  // no open transaction or locks to the next login.
  ~Session() {
    map.EndTransaction(TransactionEnd::kRollback);
    connection.Disconnect();
  }

  // The table points into this session's map, so it must not outlive the Session.
  DavTable SysTable(std::string_view name) { return {&map.Find("sysdb"), name}; }

  KeConn connection;
  DbDescMap map;
};

// Sets up users who each hold a different right, so that a test can make the same call once
// without the right and once with it. The helpers either act through a Session passed in as `by`,
// or log in for themselves as SUPERVISOR.
class RightsTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    // EVE, CAROL and FRANK get no grant. EMPTY and SPARE are roles that hold nothing, while
    // READERS holds just what GRANTOR may hand on; the rules for links depend on that difference.
    Must({"sql", "shop", "-c",
          "CREATE USER EVE IDENTIFIED BY PASS; CREATE USER DAVE IDENTIFIED BY PASS; GRANT ALTER_DATABASE TO DAVE;"
          "CREATE USER CONNIE IDENTIFIED BY PASS; GRANT CONTROL_DATABSE TO CONNIE;"
          "CREATE USER ALICE IDENTIFIED BY PASS; GRANT ALTER_USER TO ALICE;"
          "CREATE USER GRANTOR IDENTIFIED BY PASS; GRANT SELECT ON SHOP TO GRANTOR WITH GRANT OPTION;"
          "CREATE USER CAROL IDENTIFIED BY PASS; CREATE ROLE EMPTY; CREATE ROLE READERS;"
          "CREATE USER FRANK IDENTIFIED BY PASS; CREATE ROLE SPARE;"
          "GRANT SELECT ON SHOP TO READERS;"});
    StartServer();
    ServerFunctions().LoadClient();
  }

  ~RightsTest() override { ServerFunctions().Clear(); }

  // Each call is a new login, which lasts as long as the returned pointer.
  static std::unique_ptr<Session> As(const std::string& user) {
    return std::make_unique<Session>(user, user == "SUPERVISOR" ? kPassword : "PASS");
  }

  // Every row of a SYSDB table, as the real command shows it to the administrator.
  std::string Rows(const std::string& table) { return Csv("SELECT * FROM sysdb." + table); }

  std::string ServerLog() { return ReadWholeFile(home_ + "kedblog/kedbsrv.dav"); }
  // This is the log in the shop's own directory, not the one in the server's home. DbPath logs in
  // to find it, so reading this log is itself a login.
  static std::string UserLog() { return ReadWholeFile(DbPath() + "kedblog/kedbsrv.dav"); }
  std::string ParameterFile() { return ReadWholeFile(home_ + "diruzi.xml"); }

  // With roles included in the lookup, the same helper serves for EVE and for EMPTY.
  int32_t IdOf(const std::string& name) {
    const std::unique_ptr<Session> admin = As("SUPERVISOR");
    return DbUser(admin->map, {.roles = true}).FindByName(name).userId;
  }

  // Inserts a USERLINK row that makes `user` a member of `role`.
  static ResultCode Link(Session& by, int32_t user, int32_t role) {
    DavTable links = by.SysTable("userlink");
    links.ClearBuffer();
    // The tests also pass a user's id here, such as CAROL's, to try making one user a member of
    // another.
    links.FieldByName("userid").SetLong(user);
    links.FieldByName("roleid").SetLong(role);
    return CodeOf([&] { links.NewRec(); });
  }

  // One field of every row, each followed by ';'.
  static std::string Column(Session& by, std::string_view table, std::string_view field) {
    std::string values;
    DavTable rows = by.SysTable(table);
    // An empty table gives "", but a row whose field is empty gives ";", so a hidden value can be
    // told from a missing row.
    if (!rows.FindList("")) return values;
    while (rows.ListNext()) values += rows.FieldByName(field).AsString() + ";";
    return values;
  }

  // The row names SUPERVISOR whoever `by` is. The fixed id can serve twice in one test because the
  // first attempt is refused and stores nothing.
  static ResultCode ForgeEvent(Session& by) {
    DavTable events = by.SysTable("events");
    events.ClearBuffer();
    events.FieldByName("eventid").SetLong(999999);
    events.FieldByName("eventcode").SetLong(60);
    events.FieldByName("userid").SetText("SUPERVISOR");
    return CodeOf([&] { events.NewRec(); });
  }

  // The shop's directory, ending in '/'.
  static std::string DbPath() {
    // The temporary Session lives until the end of this statement, long enough for the parameter
    // to be copied into path.
    std::string path = As("SUPERVISOR")->map.GetServerParam("regdbpath");
    if (!path.ends_with('/')) path += '/';
    return path;
  }
};

TEST_F(RightsTest, OnlyAnAccountManagerLinksAheadIntoAnEmptyRoleOrAUser) {
  const int32_t eve = IdOf("EVE");
  const int32_t carol = IdOf("CAROL");
  const int32_t empty = IdOf("EMPTY");
  const int32_t readers = IdOf("READERS");
  // The whole table is kept as text, so comparing it later also shows a link that was refused and
  // yet stored.
  const std::string links = Rows("userlink");

  const std::unique_ptr<Session> attacker = As("EVE");
  const std::unique_ptr<Session> grantor = As("GRANTOR");
  for (Session* by : {attacker.get(), grantor.get()}) {
    EXPECT_EQ(Link(*by, eve, carol), kAccessDenied);
    EXPECT_EQ(Link(*by, eve, empty), kAccessDenied);
  }
  // GRANTOR is left out here: he holds SELECT on SHOP with the grant option, which is all that
  // READERS holds, so his link is allowed further down.
  EXPECT_EQ(Link(*attacker, eve, readers), kAccessDenied) << "EVE cannot hand out what she does not hold.";
  EXPECT_EQ(Rows("userlink"), links);

  // Had one of the links into CAROL or EMPTY been stored, these grants would now reach EVE through
  // it.
  Must({"sql", "shop", "-c", "GRANT ALL ON SHOP TO CAROL; GRANT ALL ON SHOP TO EMPTY;"});
  DavTable customers(&attacker->map.Find("shop"), "customer");
  // This has to run before EVE is linked into READERS, whose SELECT on SHOP would let her read the
  // table.
  EXPECT_EQ(CodeOf([&] { customers.FindList(""); }), kAccessDenied) << "The grant did not widen to EVE.";

  // A role that holds something may be handed out by one who could hand out all of it; an empty role or a user only
  // by an account manager.
  EXPECT_EQ(Link(*grantor, eve, readers), kOk);
  const std::unique_ptr<Session> manager = As("ALICE");
  // SPARE stands in for EMPTY, which has held a grant since the command above and so no longer
  // tests the empty case.
  EXPECT_EQ(Link(*manager, eve, IdOf("SPARE")), kOk);
  EXPECT_EQ(Link(*manager, IdOf("DAVE"), IdOf("FRANK")), kOk);
  Must({"sql", "shop", "-c", "CREATE ROLE LATER; GRANT LATER TO EVE;"});
}

TEST_F(RightsTest, TheAuditCannotBeForgedWipedOrHeldUp) {
  const std::unique_ptr<Session> admin = As("SUPERVISOR");
  const std::unique_ptr<Session> attacker = As("EVE");
  // Taken after both logins, so that their own audit rows do not upset the comparison below.
  const std::string events = Column(*admin, "events", "userid");
  EXPECT_EQ(ForgeEvent(*attacker), kAccessDenied);
  DavTable rows = attacker->SysTable("events");
  ASSERT_TRUE(rows.FindList(""));  // Reading is every user's right.
  // Stops on an existing row, so that the deletion is refused for want of a right and not because
  // there is nothing to delete.
  ASSERT_TRUE(rows.ListNext());
  EXPECT_EQ(CodeOf([&] { rows.DelRec(IfMissing::kThrow); }), kAccessDenied);
  EXPECT_EQ(Column(*admin, "events", "userid"), events);

  // EVE takes every lock she can get, and holds them in a transaction.
  const auto lock = [&](const std::string& table, const char* mode) {
    return CodeOf([&] { attacker->map.LockRecords({{table, mode}}); });
  };
  // The transaction must be open first, so that the read locks granted below are still held when
  // the command logs in.
  ASSERT_TRUE(attacker->map.BeginTransactionChecked("hold", IfActive::kThrow));
  // Read locks are granted to her and write locks are not; the audit must go on beside the former.
  for (const std::string table : {"events", "sequencies", "dbuser", "tablespace"}) {
    EXPECT_EQ(lock("sysdb." + table, "w"), kAccessDenied) << table;
    EXPECT_EQ(lock("sysdb." + table, "r"), kOk) << table;
  }
  EXPECT_EQ(lock("shop.customer", "w"), kAccessDenied) << "A table's locks need a right to it.";
  ASSERT_TRUE(rows.FindList(""));
  ASSERT_TRUE(attacker->SysTable("dbuser").FindList(""));

  // Were she holding up the audit, each login of the command would wait for her until the lock's wait ran out, and
  // lose its row.
  const std::string before = Rows("events");
  const std::string after = Rows("events");
  // The first command reads the table before it logs off, so its logoff row is missing from
  // `before`. The second adds its logon row before it reads, which makes two more lines.
  EXPECT_EQ(std::ranges::count(after, '\n'), std::ranges::count(before, '\n') + 2) << "A logoff and a logon row.";
  EXPECT_THAT(UserLog(), Not(HasSubstr("Cannot write audit")));

  // With the right, the same calls work.
  attacker->map.EndTransaction(TransactionEnd::kRollback);
  // DAVE holds ALTER_DATABASE, the right that EVE lacks.
  const std::unique_ptr<Session> owner = As("DAVE");
  EXPECT_EQ(ForgeEvent(*owner), kOk);
  ASSERT_TRUE(owner->map.BeginTransactionChecked("own", IfActive::kThrow));
  EXPECT_EQ(CodeOf([&] { owner->map.LockRecords({{"sysdb.events", "w"}}); }), kOk);
}

TEST_F(RightsTest, ServerSettingsNeedTheServersAccountAndADatabasesItsOwnRight) {
  const struct {
    const char* key;
    const char* value;
  } serverWide[] = {{"synctimeout", "1"},    {"allowsameuid", "1"}, {"debuglog", "1"},          {"dbhome", "/tmp"},
                    {"archivehome", "/tmp"}, {"net_lock", "on"},    {"clientchecktimeout", "5"}};
  // Kept from before the child runs, to show afterwards that none of the refused settings reached
  // the file.
  const std::string server = Element(ParameterFile(), "diruzi");

  // CONNIE holds CONTROL_DATABSE on the shop, from another account.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0750), 0);
  // The child keeps its group when it changes user, so group access to both directories lets it
  // reach the server.
  ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
  constexpr uid_t kNobody = 65534;
  constexpr int kCannotChangeAccount = 77;
  Child stranger([&] {
    if (geteuid() != 0 || setuid(kNobody) != 0) _exit(kCannotChangeAccount);
    const std::unique_ptr<Session> connie = As("CONNIE");
    for (const auto& [key, value] : serverWide) {
      EXPECT_EQ(SrvSetServerParam(connie->connection.GetUserHandle(), key, value), kAccessDenied) << key;
    }
    // This key belongs to the shop alone, so CONTROL_DATABSE is enough even from another account.
    EXPECT_EQ(SrvSetServerParam(connie->connection.GetUserHandle(), "regdbpages", "40"), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  const int status = stranger.Wait();
  if (status == kCannotChangeAccount) GTEST_SKIP() << "Only root can change its account.";
  EXPECT_EQ(status, 0);
  // An exact match is needed here: a call that answered kAccessDenied but still wrote its value
  // would change this element.
  EXPECT_EQ(Element(ParameterFile(), "diruzi"), server);
  EXPECT_THAT(Element(ParameterFile(), "shop"), HasSubstr("regdbpages=\"40\""));

  // From the server's own account the right still counts.
  const std::unique_ptr<Session> eve = As("EVE");
  // EVE runs under the server's own account here, and is still refused for want of the right in
  // the database.
  EXPECT_EQ(SrvSetServerParam(eve->connection.GetUserHandle(), "regdbpages", "50"), kAccessDenied);
  EXPECT_EQ(SrvSetServerParam(eve->connection.GetUserHandle(), "clientchecktimeout", "7"), kAccessDenied);
  const std::unique_ptr<Session> connie = As("CONNIE");
  // The key refused to CONNIE from the other account is accepted now: a server-wide setting takes
  // both the account and the right. The value 7 differs from the 5 tried before, so the file shows
  // which call wrote it.
  EXPECT_EQ(SrvSetServerParam(connie->connection.GetUserHandle(), "clientchecktimeout", "7"), kOk);
  EXPECT_THAT(Element(ParameterFile(), "diruzi"), HasSubstr("clientchecktimeout=\"7\""));
}

TEST_F(RightsTest, ALogTextCannotStartALineOfItsOwn) {
  const std::unique_ptr<Session> eve = As("EVE");
  const SrvSlot slot = eve->connection.GetUserHandle();
  // The text carries a complete log line between line breaks, then an escape sequence for a
  // terminal. Its last line break is not at the very end, so it has to be escaped like the others.
  ASSERT_EQ(SrvWriteDbLog(slot, 0, 2, "app\nSRC", "x\r\n[E] 2026.01.01 00:00:00 SRC:keldb - Server stopped.\n\x1b[2K"),
            kOk);
  EXPECT_THAT(ServerLog(), HasSubstr(" SRC:app\\nSRC - x\\r\\n[E] 2026.01.01 00:00:00 SRC:keldb - Server stopped.\\n"
                                     "\\x1B[2K\n"));
  // The copied line may stand inside another line, so the pattern looks for it only where a line
  // begins.
  EXPECT_THAT(ServerLog(), Not(ContainsRegex("(^|\n)\\[E\\] 2026\\.01\\.01")));

  ASSERT_EQ(SrvWriteDbLog(slot, 0, 0, "app", "plain\tand whole\r\n"), kOk);
  // A line end that closes the text is kept as given, here \r\n, while the tab inside is written
  // as \t.
  EXPECT_THAT(ServerLog(), EndsWith(" SRC:app - plain\\tand whole\r\n"));
  ASSERT_EQ(SrvWriteDbLog(slot, 0, 0, "app", "unended"), kOk);
  // A text without a line end gets one, so the next entry starts on its own line.
  EXPECT_THAT(ServerLog(), EndsWith(" SRC:app - unended\n"));
}

TEST_F(RightsTest, ALinksPasswordIsStoredScrambledAndShownOnlyToAnAccountManager) {
  const auto insert = [](Session& by, int32_t id, const char* password) {
    DavTable links = by.SysTable("databaselink");
    links.ClearBuffer();
    links.FieldByName("dbl_id").SetLong(id);
    links.FieldByName("dbl_name").SetText("LINK" + std::to_string(id));
    links.FieldByName("dbl_user").SetText("REMOTE");
    links.FieldByName("dbl_psw").SetText(password);
    return CodeOf([&] { links.NewRec(); });
  };
  const auto passwords = [](Session& by) { return Column(by, "databaselink", "dbl_psw"); };

  std::unique_ptr<Session> eve = As("EVE");
  EXPECT_EQ(insert(*eve, 1, "Tiger"), kAccessDenied);
  std::unique_ptr<Session> dave = As("DAVE");
  ASSERT_EQ(insert(*dave, 1, "Tiger"), kOk);
  // One row with an empty password gives ";", so DAVE sees the link but not its secret.
  EXPECT_EQ(passwords(*dave), ";") << "DAVE may manage links, but not read other accounts' passwords.";

  // His change of another field leaves the password that he could not see.
  {
    // The record DAVE reads back has an empty password, and ModRec must not store that emptiness
    // over the real one. The manager's view below proves it by still showing the password beside
    // the new user name.
    DavTable link = dave->SysTable("databaselink");
    link.FieldByName("dbl_id").SetLong(1);
    ASSERT_TRUE(link.FindRecByKey("dbl_id"));
    link.FieldByName("dbl_user").SetText("OTHER");
    ASSERT_TRUE(link.ModRec(IfMissing::kThrow));
  }

  std::unique_ptr<Session> manager = As("SUPERVISOR");
  // The password was entered as Tiger and comes back in capitals.
  EXPECT_EQ(passwords(*manager), "TIGER;");
  EXPECT_EQ(Column(*manager, "databaselink", "dbl_user"), "OTHER;");

  // Asked for now because DbPath logs in, which needs a running server.
  const std::string dbPath = DbPath();
  // The sessions end before the server stops, since their destructors still roll back and
  // disconnect through it.
  dave.reset();
  manager.reset();
  eve.reset();
  ASSERT_EQ(server_->Stop(SIGTERM), 0);
  for (const auto& file : std::filesystem::recursive_directory_iterator(dbPath)) {
    if (!file.is_regular_file()) continue;
    const std::string content = ReadWholeFile(file.path());
    // Both spellings are searched for, as entered and in capitals, in every regular file below the
    // shop's directory, logs included.
    EXPECT_THAT(content, Not(HasSubstr("TIGER"))) << file.path();
    EXPECT_THAT(content, Not(HasSubstr("Tiger"))) << file.path();
  }
}

}  // namespace
}  // namespace keldb::test
