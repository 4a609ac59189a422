#include "ServicesTest.h"
#include "tablelib/DbUser.h"

namespace keldb::test {
namespace {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kSelectId[] = "4";
constexpr char kAllId[] = "7";

class PrivilegeTest : public ServicesTest {
 protected:
  PrivilegeTest() { Sql("insert into item (id, count) values (1, 5); insert into secret (id, count) values (1, 5);"); }

  // What the user may do with the table, as the initials of select, insert, update and delete.
  static std::string Rights(const TestClient& user, std::string_view name) {
    const TestTable table = user.Table("SHOP", name);
    table.DefineKey("ID");
    Image row = table.Make({{"ID", "1"}});
    std::string rights;
    if (table.Find(row) != kAccessDenied) rights += 'S';
    if (table.New({{"ID", "1"}}) != kAccessDenied) rights += 'I';
    if (table.Modify({{"ID", "99"}}) != kAccessDenied) rights += 'U';
    if (table.Delete({{"ID", "99"}}) != kAccessDenied) rights += 'D';
    return rights;
  }

  // Every byte of the tables that an attack aims at.
  std::string Contents() {
    const TestClient internal = server_.LoginInternal();
    std::string contents;
    const auto append = [&](const char* tablespace, const char* name) {
      const TestTable table = internal.Table(tablespace, name);
      uint32_t size = 0;
      void* rows = nullptr;
      if (SrvGetAllRec(internal, table.db, table.recType, &size, &rows) == kOk) contents += TakeBuffer(rows, size);
    };
    for (const char* name : {"DBUSER", "USERLINK", "SYSPRIVILEGS", "SYSPRIVILEGDICT", "JOBS", "FILEBLOBHEAD"}) {
      append("SYSDB", name);
    }
    append("SHOP", "SECRET");
    return contents;
  }
};

TEST_F(PrivilegeTest, AGrantCoversItsPrivilegeOnItsObject) {
  Sql("create sequence s; create role inner1; create role outer1; grant DELETE on item to inner1;"
      "grant inner1 to outer1; grant outer1 to inner1;");
  const struct {
    const char* grant;
    const char* onItem;
    const char* onSecret;
  } cases[] = {
      {"", "", ""},
      {"ALL", "SIUD", "SIUD"},
      {"SELECT on shop", "S", "S"},
      {"INSERT, UPDATE on shop.item", "IU", ""},
      {"ALL on secret", "", "SIUD"},
      {"ALL on sysdb", "", ""},
      {"ALL on s", "", ""},
      {"outer1", "D", ""},
  };
  int users = 0;
  for (const auto& [grant, onItem, onSecret] : cases) {
    const std::string name = "USER" + std::to_string(++users);
    server_.AddUser(name, grant);
    const TestClient user = server_.Login(name);
    EXPECT_EQ(Rights(user, "ITEM"), onItem) << grant;
    EXPECT_EQ(Rights(user, "SECRET"), onSecret) << grant;
  }
}

TEST_F(PrivilegeTest, AChangeActsAsSoonAsItIsCommitted) {
  Sql("create role clerk; grant SELECT on item to clerk;");
  server_.AddUser("ANNA");
  const TestClient anna = server_.Login("ANNA");
  const TestClient supervisor = server_.LoginSupervisor();
  EXPECT_EQ(Rights(anna, "ITEM"), "");
  supervisor.Sql("grant clerk to anna;");
  EXPECT_EQ(Rights(anna, "ITEM"), "S");
  supervisor.Sql("revoke SELECT on item from clerk;");
  EXPECT_EQ(Rights(anna, "ITEM"), "");

  // The open transaction holds the table's write lock, for which no test may wait.
  const TestTable grants = supervisor.Table("SYSDB", "SYSPRIVILEGS");
  const std::string annaId = IdOf("ANNA");
  for (const uint32_t commit : {0, 1}) {
    ASSERT_EQ(SrvBeginTransaction(supervisor, "t", 0, nullptr), kOk);
    ASSERT_EQ(grants.New({{"DBUSERID", annaId}, {"SPID", kAllId}}), kOk);
    EXPECT_EQ(Rights(anna, "ITEM"), "");
    ASSERT_EQ(SrvEndTransaction(supervisor, commit), kOk);
    EXPECT_EQ(Rights(anna, "ITEM"), commit != 0 ? "SIUD" : "");
  }
}

TEST_F(PrivilegeTest, AGrantStaysWithItsTableThroughARestructure) {
  server_.AddUser("ANNA", "ALL on item");
  const TestClient anna = server_.Login("ANNA");
  EXPECT_EQ(Rights(anna, "SECRET"), "");
  ExchangeTables();
  EXPECT_EQ(Rights(anna, "SECRET"), "");
  EXPECT_EQ(Rights(anna, "ITEM"), "SIUD");
}

TEST_F(PrivilegeTest, AGrantOptionReachesAsFarAsItsObject) {
  server_.AddUser("ANNA");
  server_.AddUser("BELA");
  Sql("create role reader; grant SELECT on shop to reader with grant option;"
      "grant reader to anna with grant option; grant reader to bela;");
  const auto grant = [&](const char* giver, const char* privilege, const char* object) {
    const TestClient user = server_.Login(giver);
    return user.Table("SYSDB", "SYSPRIVILEGS").New({{"DBUSERID", "999"}, {"SPID", privilege}, {"SP_OBJECT", object}});
  };
  EXPECT_EQ(grant("BELA", kSelectId, "SHOP"), kAccessDenied);
  EXPECT_EQ(grant("ANNA", kSelectId, "SHOP"), kOk);
  EXPECT_EQ(grant("ANNA", kSelectId, "SHOP.ITEM"), kOk);
  EXPECT_EQ(grant("ANNA", kSelectId, ""), kAccessDenied);
  EXPECT_EQ(grant("ANNA", kAllId, "SHOP"), kAccessDenied);
}

TEST_F(PrivilegeTest, EachSequenceIsGrantedOnItsOwn) {
  Sql("create sequence a; create sequence b; create sequence c;");
  server_.AddUser("ANNA", "USAGE on a");
  Sql("grant USAGE on b to anna;");
  const TestClient anna = server_.Login("ANNA");
  EXPECT_EQ(Draw(anna, "a"), 1);
  EXPECT_EQ(Draw(anna, "b"), 1);
  EXPECT_EQ(Draw(anna, "c"), -int32_t{kAccessDenied});
  Sql("grant USAGE to anna;");
  EXPECT_EQ(Draw(anna, "c"), 1);

  server_.AddUser("BELA", "ALTER_USER");
  const TestClient bela = server_.Login("BELA");
  EXPECT_GT(Draw(bela, "sysdb_dbuser"), 0);
  EXPECT_EQ(Draw(bela, "a"), -int32_t{kAccessDenied});
}

TEST_F(PrivilegeTest, NoRoadLeadsToATableWithoutTheRight) {
  server_.AddUser("EVE", "ALL on item");
  const std::string before = Contents();
  const TestClient eve = server_.Login("EVE");
  const TestTable item = eve.Table("SHOP", "ITEM");
  const TestTable secret = eve.Table("SHOP", "SECRET");
  secret.DefineKey("ID");
  const int32_t db = secret.db;
  const int32_t type = secret.recType;
  const int32_t id = secret.Field("ID");
  Image row = secret.Make({{"ID", "1"}});
  void* image = row.data();
  void* out = nullptr;
  uint32_t size = secret.size;
  uint32_t number = 0;
  int32_t cursor = 0;
  SrvNewRelationGroup(eve, db, item.recType);

  const std::pair<const char*, SrvResult> attacks[] = {
      {"first", secret.Move(SrvFirstRec, row)},
      {"current", secret.Move(SrvReadCurrentRec, row)},
      {"find next", secret.Apply(SrvFindRecNext, row)},
      {"find ex", SrvFindRecEx(eve, db, type, size, image, &number, &out)},
      {"first ex", SrvFirstRecEx(eve, db, type, &size, &out, &number, &out)},
      {"by key", SrvFindByKey(eve, db, type, 0, image, size, &out)},
      {"step", SrvStepToRelative(eve, db, type, 1)},
      {"list", SrvFindList(eve, &size, &image, &out, db, type, id)},
      {"between", SrvFindBetween(eve, db, type, image, image, &out, id, &size)},
      {"count", SrvGetCount(eve, db, type, &number)},
      {"related list", SrvGetList(eve, db, type, &number, &out)},
      {"relation", SrvAddChild(eve, db, type, id, db, item.recType, item.Field("ID"), 0)},
      {"cursor", SrvCursorCreate(eve, db, type, id, &cursor) == kOk
                     ? SrvCursorOperation(eve, cursor, 0, secret.size, &out)
                     : kAccessDenied},
      {"increment", SrvIncFld(eve, db, type, secret.Field("COUNT"), secret.size, &image)},
      {"increment first", SrvIncSysFld(eve, db, type, secret.Field("COUNT"), &number)},
      {"truncate", SrvTruncateFile(eve, db, item.recType)},
      {"archive", SrvArchiveDb(eve)},
      {"reindex", SrvReindex(eve, -1)},
      {"drop", SrvDropDatabase(eve, kDatabase)},
      {"tablespace", SrvCreateTablespace(eve, "MINE")},
      {"setting", SrvSetServerParam(eve, "debuglog", "1")},
      {"check", SrvGetServerParam(eve, "CheckTsp", reinterpret_cast<char**>(&out))},
      {"job", eve.Table("SYSDB", "JOBS").New({{"JOB_ID", "1"}})},
      {"blob head", eve.Table("SYSDB", "FILEBLOBHEAD").New({{"FH_ID", "1"}})},
      {"grants", eve.Table("SYSDB", "SYSPRIVILEGS").Move(SrvFirstRec, row)},
  };
  for (const auto& [name, result] : attacks) EXPECT_EQ(result, kAccessDenied) << name;
  EXPECT_EQ(Contents(), before);
}

TEST_F(PrivilegeTest, RightsFollowTheDictionaryAndNotItsNumber) {
  server_.AddUser("EVE", "ALL on shop");
  const std::string before = Contents();
  const std::string eveId = IdOf("EVE");
  const TestClient eve = server_.Login("EVE");
  ASSERT_EQ(SrvCloseDb(eve, 19), kOk);
  ASSERT_EQ(SrvOpenDbExA(eve, shop_, "sysdb", 0), kOk);
  ASSERT_EQ(SrvOpenDbExA(eve, 19, "shop", 0), kOk);

  EXPECT_EQ(TestTable(eve, shop_, "SYSPRIVILEGS").New({{"DBUSERID", eveId}, {"SPID", kAllId}}), kAccessDenied);
  EXPECT_THAT(TestTable(eve, 19, "SECRET").All("ID"), ElementsAre("1"));
  for (const char* spelling : {"./SYSDB", "SYSDB.dbd", "SysDb\\..\\SYSDB", "SYSDB "}) {
    EXPECT_NE(SrvOpenDbExA(eve, 50, spelling, 0), kOk) << spelling;
  }
  EXPECT_EQ(Contents(), before);
}

TEST_F(PrivilegeTest, AnAccountManagerCannotRaiseHisOwnRights) {
  server_.AddUser("EVE");
  Sql("grant RESOURCE to eve with grant option; grant SELECT on item to eve with grant option;");
  const std::string before = Contents();
  const std::string eveId = IdOf("EVE");
  const std::string dbaId = IdOf("DBA");
  const TestClient eve = server_.Login("EVE");
  const TestTable users = eve.Table("SYSDB", "DBUSER");
  const TestTable links = eve.Table("SYSDB", "USERLINK");
  const TestTable grants = eve.Table("SYSDB", "SYSPRIVILEGS");
  const Values harmless = {{"DBUSERID", eveId}, {"SPID", kSelectId}, {"SP_OBJECT", "SYSDB"}};
  const Values ownGrant = {{"DBUSERID", eveId}, {"SPID", kSelectId}, {"SP_OBJECT", "SHOP.ITEM"}};

  // Without a key, a write hits the current row whatever its image says.
  Image row;
  ASSERT_EQ(grants.Move(SrvFirstRec, row), kOk);
  ASSERT_EQ(grants.Get(row, "DBUSERID"), dbaId);
  const SrvResult overwrite = grants.Modify(harmless);
  const SrvResult remove = grants.Delete(harmless);

  users.DefineKey("NAME");
  grants.DefineKey("UID_SP_OBJ");
  row = grants.Make(ownGrant);
  void* image = row.data();
  const std::pair<const char*, SrvResult> attacks[] = {
      {"overwrite a grant of DBA", overwrite},
      {"delete a grant of DBA", remove},
      {"ALL on everything", grants.New({{"DBUSERID", eveId}, {"SPID", kAllId}})},
      {"SELECT on everything", grants.New({{"DBUSERID", eveId}, {"SPID", kSelectId}})},
      {"count a privilege up", SrvIncFld(eve, grants.db, grants.recType, grants.Field("SPID"), grants.size, &image)},
      {"join DBA", links.New({{"USERID", eveId}, {"ROLEID", dbaId}})},
      {"join the supervisor", links.New({{"USERID", eveId}, {"ROLEID", IdOf("SUPERVISOR")}})},
      {"join a future role", links.New({{"USERID", eveId}, {"ROLEID", "99"}})},
      {"make DBA a user", users.Modify({{"USERID", "99"}, {"NAME", ScrambleUserText("DBA")}, {"ENABLED", "\1"}})},
      {"delete DBA", users.Delete({{"NAME", ScrambleUserText("DBA")}})},
      {"rename a privilege", eve.Table("SYSDB", "SYSPRIVILEGDICT").New({{"SPID", "99"}, {"SPNAME", "ALL"}})},
  };
  for (const auto& [name, result] : attacks) EXPECT_EQ(result, kAccessDenied) << name;
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(grants.New(harmless), kOk);
}

TEST_F(PrivilegeTest, OtherUsersPasswordsReadAsEmpty) {
  server_.AddUser("EVE");
  const TestClient eve = server_.Login("EVE");
  const TestTable users = eve.Table("SYSDB", "DBUSER");
  const int32_t db = users.db;
  const int32_t type = users.recType;
  const int32_t id = users.Field("USERID");
  const Image supervisor = users.Make({{"USERID", IdOf("SUPERVISOR")}});
  users.DefineKey("USERID");

  std::vector<std::string> seen;
  Image row = supervisor;
  void* image = row.data();
  void* out = nullptr;
  uint32_t size = users.size;
  uint32_t relatedSize = 0;
  void* related = nullptr;
  const auto inImage = [&](SrvResult result) { seen.push_back(result == kOk ? users.Get(row, "PSW") : "failed"); };
  const auto inBuffer = [&](SrvResult result) {
    seen.push_back(result == kOk ? users.Get(TakeBuffer(out, users.size), "PSW") : "failed");
  };
  inImage(users.Apply(SrvFindRec, row));
  inImage(users.Apply(SrvFindRecNext, row));
  inImage(users.Apply(SrvFindRecPrev, row));
  inImage(SrvFindRecEx(eve, db, type, size, image, &relatedSize, &related));
  inBuffer(SrvFirstRec(eve, db, type, size, &out));
  inBuffer(SrvReadCurrentRec(eve, db, type, size, &out));
  inBuffer(SrvFirstRecEx(eve, db, type, &size, &out, &relatedSize, &related));
  inBuffer(SrvFindByKey(eve, db, type, 0, image, size, &out));
  inBuffer(SrvFindList(eve, &size, &image, &out, db, type, id));
  inBuffer(SrvFindBetween(eve, db, type, image, image, &out, id, &size));
  int32_t cursor = 0;
  ASSERT_EQ(SrvCursorCreate(eve, db, type, id, &cursor), kOk);
  inBuffer(SrvCursorOperation(eve, cursor, 0, users.size, &out));
  EXPECT_THAT(seen, Each(IsEmpty()));

  // A search would give a password away one comparison at a time.
  EXPECT_EQ(SrvFindGreater(eve, &size, &image, &out, db, type, users.Field("PSW")), kAccessDenied);
  EXPECT_THAT(users.All("PSW"), ElementsAre("", "", "", ScrambleUserText("PASS")));
  EXPECT_THAT(server_.LoginSupervisor().Table("SYSDB", "DBUSER").All("PSW"), Contains(ScrambleUserText("PASS")));
}

}  // namespace
}  // namespace keldb::test
