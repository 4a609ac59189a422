#include "tablelib/DbDescMap.h"

#include "dictionary/KelCountryTable.h"
#include "tablelib/DavDateTimeFld.h"
#include "tablelib/served/ServedShop.h"

namespace keldb::test {
namespace {

class DbDescMapTest : public ServedShop {
 protected:
  void InsertSystemRow(std::string_view table, const FieldConditions& values) {
    DavTable rows(&map.Find("sysdb"), table);
    rows.ClearBuffer();
    for (const auto& [field, value] : values) rows.FieldByName(field).SetText(value);
    rows.NewRec();
  }
};

TEST_F(DbDescMapTest, OpensWhatTheSystemDatabaseLists) {
  InsertSystemRow("tablespace", {{"name", "GHOST"}, {"dbid", "77"}});
  const TestClient other = server.LoginInternal();
  DbDescMap fresh;
  fresh.SetHandle(other);
  ASSERT_TRUE(fresh.OpenTablespace("Shop", 55));
  EXPECT_EQ(fresh.Get("SHOP").GetDbNumber(), shopNumber);
  EXPECT_EQ(fresh.Get("SHOP").GetUserHandle(), other.slot());
  EXPECT_NE(fresh.Get("SHOP").GetVersion(), DbVersion());
  EXPECT_EQ(Failure([&] { fresh.OpenDb("ghost", 77); }), "10011 ghost");

  EXPECT_TRUE(fresh.ReadTablespaces());
  EXPECT_FALSE(fresh.Contains("ghost"));
  ASSERT_TRUE(fresh.BuildDescription(shop.ToImage(), "unlisted", 78));
  EXPECT_EQ(fresh.Get("unlisted").GetVersion(), DbVersion());
}

TEST_F(DbDescMapTest, ADescriptionOutlivesItsMapAndItsReplacement) {
  InsertItems();
  DbDesc kept;
  {
    DbDescMap temporary = MapOf(client);
    kept = temporary.Get("shop");
    temporary.BuildDescription(map.Get("sysdb").ToImage(), "shop", 50);
  }
  EXPECT_EQ(kept.GetCount("item"), 4);
  EXPECT_FALSE(kept.GetCountryTable().loaded());
}

TEST_F(DbDescMapTest, TheCatalogueGivesFieldsTheirDisplayFormat) {
  const struct {
    std::string field, sqlType, length, precision, expected;
  } cases[] = {
      {"TEXT", "1", "0", "0", "19.0"},  {"LETTER", "8", "0", "0", "5.0"},   {"DOUBLE", "258", "0", "2", "16.2"},
      {"FLOAT", "2", "9", "3", "9.3"},  {"ULONG", "16", "0", "2", "8.0"},   {"INT", "16", "0", "0", "2022"},
      {"SHORT", "2", "0", "1", "2022"}, {"USHORT", "8", "-1", "0", "2040"},
  };
  // Opened before the catalogue changes, so the description has the table's fields in hand when it is read again.
  const DavTable before(&shop, "sample");
  EXPECT_EQ(before.GetFieldFormat("double").flag, 0);
  const std::string db = std::to_string(shopNumber);
  InsertSystemRow("tables", {{"tableid", "900"}, {"id", db}, {"tabid", "900"}, {"tabname", "sample"}});
  for (int position = 0; const auto& each : cases) {
    InsertSystemRow("fields", {{"id", db},
                               {"tableid", "900"},
                               {"fldid", std::to_string(++position)},
                               {"fldname", each.field},
                               {"sqltype", each.sqlType},
                               {"length", each.length},
                               {"precision", each.precision}});
  }
  InsertSystemRow("fields", {{"id", db}, {"tableid", "900"}, {"fldname", "GONE"}, {"sqltype", "1"}});
  ASSERT_TRUE(map.GetDbDescription(shopNumber, "SHOP"));

  const DavTable sample(&shop, "sample");
  EXPECT_EQ(sample.GetFieldFormat("double").flag, 1);
  for (const auto& each : cases) {
    const DavFld& field = sample.FieldByName(each.field);
    std::string shown;
    const std::string failure =
        Failure([&] { shown = std::to_string(field.GetDisplayWidth()) + '.' + std::to_string(field.GetDecimals()); });
    EXPECT_EQ(shown + failure.substr(0, 4), each.expected) << each.field;
  }
}

TEST_F(DbDescMapTest, ACatalogueMayNameItsTablespaces) {
  server.AddTablespace(R"(<tablespace name="CAT">
      <table name="TABLES"><field name="TABNAME" type="char" length="9"/></table>
      <table name="TABLESPACE"><field name="DBID" type="long" key="unique"/><field name="NAME" type="char" length="9"/></table>
      <table name="FIELDS">
        <field name="TSPNAME" type="char" length="9"/><field name="TABNAME" type="char" length="9"/>
        <field name="FLDNAME" type="char" length="9"/><field name="SQLTYPE" type="long"/>
        <field name="LENGTH" type="short"/><field name="PRECISION" type="short"/>
      </table>
      <table name="FILEBLOBS"><field name="FB_ID" type="long"/><field name="FB_ALIAS" type="char" length="9"/></table>
      </tablespace>)");
  map.ReadTablespaces();
  DbDesc& catalog = map.Find("cat");
  DavTable tablespaces(&catalog, "tablespace");
  DavTable fields(&catalog, "fields");
  DavTable fileBlobs(&catalog, "fileblobs");
  Insert(tablespaces, {{"5", "SHOP"}});
  Insert(fields, {{"SHOP", "item", "price", "2", "11"}, {"MALL", "item", "price", "2", "12"}});
  Insert(fileBlobs, {{"1", "Docs"}, {"2", "DOCS"}});

  DbDesc loaded;
  loaded.LoadFromImage(shop.ToImage(), "shop", 5, &catalog);
  EXPECT_EQ(loaded.FieldFormatByName("item", "price").length, 11);
  EXPECT_EQ(loaded.FindFileBlobAlias("docs", IfMissing::kThrow), 2);
}

TEST_F(DbDescMapTest, ReadsTheServersParametersAndTime) {
  map.SetServerParam("net_lock", "on");
  EXPECT_EQ(shop.GetServerParam("net_lock"), "on");
  EXPECT_EQ(Failure([&] { map.GetServerParam("colour"); }), "10059 colour");
  EXPECT_EQ(Failure([&] { shop.SetServerParam("volumeid", "1"); }), "10069 volumeid");

  DavDateTimeFld(item, "price").SetServerTime();
  EXPECT_GT(item.FieldByName("price").AsDouble(), 20200101000000);
}

}  // namespace
}  // namespace keldb::test
