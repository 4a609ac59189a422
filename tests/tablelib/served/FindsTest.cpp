#include "tablelib/FunctionLoader.h"
#include "tablelib/served/ServedShop.h"

namespace keldb::test {
namespace {

using FindsTest = ServedShop;

TEST_F(FindsTest, MovesFollowTheDefinedKey) {
  Fill(item, {"5"});
  EXPECT_FALSE(item.Move(Step::kFirst));
  EXPECT_EQ(ShownId(), 0);
  EXPECT_EQ(item.GetCount(), 0);
  EXPECT_FALSE(item.ReadCurrentRec(IfMissing::kAnswer));
  EXPECT_EQ(Failure([&] { item.ReadCurrentRec(IfMissing::kThrow); }), "10002 ITEM");

  InsertItems();
  const auto walk = [&](Step start, std::string_view key, Step step) {
    std::vector<int32_t> ids;
    for (bool found = item.MoveByKey(start, key); found; found = item.Move(step)) ids.push_back(ShownId());
    return ids;
  };
  EXPECT_THAT(walk(Step::kFirst, "", Step::kNext), testing::ElementsAre(30, 10, 40, 20));
  EXPECT_THAT(walk(Step::kLast, "id", Step::kPrev), testing::ElementsAre(40, 30, 20, 10));
  // The miss that ended the walk left its last record standing.
  EXPECT_EQ(Column(item, "id"), Texts{"10"});
  item.ClearBuffer();
  EXPECT_TRUE(item.ReadCurrentRec(IfMissing::kThrow));
  EXPECT_EQ(ShownId(), 10);
  EXPECT_EQ(item.GetCount(), 4);
}

TEST_F(FindsTest, KeyFindsReplaceOrAppend) {
  InsertItems();
  EXPECT_EQ(Failure([&] { item.FindRec(); }), "10013 ITEM");
  item.AddAlias("nr", "id");
  DavFld& nr = item.FieldByName("nr");

  nr = 25;
  ASSERT_TRUE(item.FindNextByKey("nr"));
  EXPECT_EQ(item.FieldByName("name").AsString(), "bolt");
  EXPECT_EQ(item.GetKey(), "NR");
  nr = 25;
  EXPECT_TRUE(item.FindPrevAdd());
  nr = 40;
  EXPECT_TRUE(item.FindRecAddByKey("nr"));
  EXPECT_EQ(Column(item, "nr"), (Texts{"30", "20", "40"}));
  EXPECT_EQ(item.FieldByName("name").AsString(), "bolt");

  nr = 99;
  EXPECT_FALSE(item.FindNextAdd());
  EXPECT_TRUE(item.IsListEmpty());
  EXPECT_EQ(nr.AsLong(), 99);
  EXPECT_FALSE(item.FindRec());
  EXPECT_EQ(nr.AsLong(), 0);
  item.RemoveTableOption(TableOption::kClearBufferOnMiss);
  nr = 99;
  EXPECT_FALSE(item.FindRec());
  EXPECT_EQ(nr.AsLong(), 99);
}

TEST_F(FindsTest, ListFindsReplaceOrAppend) {
  InsertItems();
  const struct {
    bool (DavTable::*replace)(std::string_view, Step);
    bool (DavTable::*append)(std::string_view);
    std::string field, value;
    Texts ids;
  } cases[] = {
      {&DavTable::FindList, &DavTable::FindListAdd, "name", "nut", {"10", "40"}},
      {&DavTable::FindList, &DavTable::FindListAdd, "stock", "5", {"30", "40"}},
      {&DavTable::FindGreater, &DavTable::FindGreaterAdd, "id", "30", {"30", "40"}},
      {&DavTable::FindLess, &DavTable::FindLessAdd, "id", "25", {"20", "10"}},
      {&DavTable::FindNotEqual, &DavTable::FindNotEqualAdd, "name", "NUT", {"30", "20"}},
  };
  for (const auto& [replace, append, field, value, ids] : cases) {
    SCOPED_TRACE(field + " " + value);
    item.FieldByName(field).SetText(value);
    ASSERT_TRUE((item.*replace)(field, Step::kLast));
    EXPECT_EQ(Column(item, "id"), ids);
    EXPECT_EQ(std::to_string(ShownId()), ids[1]);

    item.FieldByName(field).SetText(value);
    ASSERT_TRUE((item.*append)(field));
    EXPECT_EQ(Column(item, "id"), (Texts{ids[0], ids[1], ids[0], ids[1]}));
    EXPECT_EQ(item.ListPos(), 1);
    EXPECT_EQ(item.FieldByName(field).AsString(), value);
  }

  item.FieldByName("id") = 99;
  EXPECT_FALSE(item.FindGreaterAdd("id"));
  EXPECT_EQ(std::pair(item.ListCount(), ShownId()), std::pair(4, 99));
  EXPECT_FALSE(item.FindList("id"));
  EXPECT_EQ(std::pair(item.ListCount(), ShownId()), std::pair(0, 0));
}

TEST_F(FindsTest, SearchValuesComeFromTheAlternateList) {
  InsertItems();
  item.ResetList();
  EXPECT_FALSE(item.FindListOr("id"));

  item.ResetList();
  item.ListAppendValues("id", {"40", "15", "10"});
  ASSERT_TRUE(item.FindListOr("id"));
  EXPECT_EQ(Column(item, "id"), (Texts{"40", "10"}));

  item.ResetList();
  item.ListAppendValues("id", {"15"});
  EXPECT_EQ(Failure([&] { item.FindBetweenAdd("id"); }), "2039 ITEM ID");
  item.ListAppendValues("id", {"30"});
  ASSERT_TRUE(item.FindBetweenAdd("id"));
  EXPECT_EQ(Column(item, "id"), (Texts{"40", "10", "20", "30"}));
}

TEST_F(FindsTest, ARefusedListFindLeavesNothingBehind) {
  server.AddUser("ANNA");
  const TestClient anna = server.Login("ANNA");
  DbDescMap annas = MapOf(anna);
  DavTable table(&annas.Find("shop"), "item");
  Fill(table, {"1"});
  table.ListAppendBuffer();
  EXPECT_EQ(Failure([&] { table.FindListAdd("id"); }), "10066 ITEM ID");
  EXPECT_TRUE(table.IsListEmpty());
  EXPECT_EQ(table.FieldByName("id").AsLong(), 0);
}

TEST_F(FindsTest, ABookmarkLeadsBackToItsRecord) {
  InsertItems();
  const auto idAt = [&](std::string_view bookmark) {
    return item.BookmarkGoto(bookmark) && item.Move(Step::kCurrent) ? ShownId() : -1;
  };
  item.MoveByKey(Step::kFirst, "id");
  item.BookmarkCreate("mark");
  item.BookmarkCreate("MARK");
  item.Move(Step::kLast);
  item.BookmarkSet("MARK");
  EXPECT_EQ(idAt("mark"), 10);
  EXPECT_EQ(idAt("MARK"), 40);
  EXPECT_EQ(Failure([&] { item.BookmarkCreate("mark"); }), "2036 mark");
  EXPECT_EQ(Failure([&] { item.BookmarkGoto("Mark"); }), "2034 Mark");
}

TEST_F(FindsTest, TheLastHolderDropsABookmarkThroughItsOwnDescription) {
  const auto exists = [&](int32_t id) { return shop.BookmarkOperation(id, DbDesc::BookmarkAction::kSet) == kOk; };
  DavBookmark first(item);
  const DavBookmark neverCreated = first;
  ASSERT_EQ(first.Create(), kOk);
  EXPECT_EQ(DavBookmark(neverCreated).Goto(), kBookmarkUnavailable);

  const int32_t id = first.GetHandle();
  DavBookmark second = first;
  first = DavBookmark();
  EXPECT_TRUE(exists(id));
  DbDesc stranger;
  second.Create(&stranger, "item");
  EXPECT_FALSE(exists(id));
  EXPECT_EQ(Failure([&] { first.Create(); }), "2011");

  // A drop that raises does not leave the destructor.
  ServerFunctions().pfBookmarkDrop.Bind(nullptr);
  EXPECT_EQ(DavBookmark(item).Create(), kOk);
  ServerFunctions().pfBookmarkDrop.Bind(SrvBookmarkDrop);
}

TEST_F(FindsTest, ACursorWalksItsKeyAndLeavesTheTables) {
  InsertItems();
  item.SetKey("id");
  item.CursorCreate("byName", "name");
  Texts names;
  for (Step step = Step::kFirst; item.CursorOperation("byName", step); step = Step::kNext) {
    names.push_back(item.FieldByName("name").AsString());
  }
  EXPECT_EQ(names, (Texts{"axle", "bolt", "nut", "nut"}));
  EXPECT_EQ(item.GetKey(), "ID");
  EXPECT_EQ(Failure([&] { item.CursorCreate("byName", "id"); }), "2038 byName");
  EXPECT_EQ(Failure([&] { item.CursorOperation("byId", Step::kFirst); }), "2037 byId");
}

TEST_F(FindsTest, AServerCursorFillsOnlyTheList) {
  InsertItems();
  int32_t cursor = 0;
  ASSERT_EQ(shop.CursorCreate(cursor, "item", "id"), kOk);
  ASSERT_TRUE(shop.CursorOperation(cursor, "item", Step::kLast));
  ASSERT_TRUE(shop.CursorOperation(cursor, "item", Step::kPrev));
  EXPECT_EQ(Column(item, "id"), Texts{"30"});
  EXPECT_EQ(ShownId(), 20);
  EXPECT_EQ(Failure([&] { shop.CursorOperation(cursor, "item", Step{7}); }), "2005 item");
  EXPECT_EQ(shop.CursorDrop(cursor), kOk);
  EXPECT_EQ(shop.CursorDrop(cursor), kNotFound);
}

}  // namespace
}  // namespace keldb::test
