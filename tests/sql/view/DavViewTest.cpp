/*
 * Drives a DavView, a tree of tables joined through link fields, against a test server with a
 * small tablespace. The fixture adds BUYER as the root and SALE as its detail and loads their
 * rows, so a test starts with Ann current. Tests work on the loaded rows through the view or
 * through `buyers` and `sales`, then check the joined result with Rows and the server's own
 * records with Stored. Where the two differ, a change has stayed in memory.
 */
#include "sql/view/DavView.h"

#include <gmock/gmock.h>

#include "engine/Types.h"
#include "fixture/TestServer.h"
#include "support/Raised.h"
#include "tablelib/DbDescMap.h"

namespace keldb::test {
namespace {

using Texts = std::vector<std::string>;
using testing::UnorderedElementsAre;

constexpr std::string_view kSchema = R"(
<tablespace name="SHOP">
  <table name="BUYER">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="9"/>
  </table>
  <table name="SALE">
    <field name="NO" type="long" key="unique"/>
    <field name="BUYER" type="long" key="duplicates"/>
    <field name="ITEM" type="char" length="9"/>
  </table>
  <table name="CALL">
    <field name="CALLER" type="long"/>
    <field name="MINUTES" type="short"/>
  </table>
</tablespace>)";

constexpr ViewTable kBuyers = {.database = "shop", .table = "buyer"};
constexpr ViewTable kSales = {
    .database = "SHOP", .table = "SALE", .parent = "BUYER", .masterField = "ID", .detailField = "BUYER"};
constexpr ViewTable kCalls = {
    .database = "SHOP", .table = "CALL", .parent = "BUYER", .masterField = "ID", .detailField = "CALLER"};

// The rest of the view's combinations, each as the named fields one after the other.
Texts Rows(DavView& view, std::initializer_list<std::string_view> fields) {
  Texts rows;
  // Starts after the current combination and uses up the view, so a second call needs a Rewind or
  // a fresh load in between. ID 1, NO 7 and MINUTES 4 come out as "174".
  while (view.Next()) {
    std::string& row = rows.emplace_back();
    for (const std::string_view field : fields) row += view.ResolveField(field).AsString();
  }
  return rows;
}

// The view holds the buyers and their sales. Ann has two, Bob none and Cy one.
class DavViewTest : public testing::Test {
 protected:
  // Order matters: the INSERTs need the tablespace, ReadTablespaces needs the handle, and kSales
  // names a parent that must be in the view already. The checks are EXPECT because ASSERT cannot
  // be used in a constructor.
  DavViewTest() {
    server.CreateDatabase();
    server.AddTablespace(kSchema);
    client.emplace(server.LoginSupervisor());
    client->Sql(R"(
        INSERT INTO buyer VALUES (1, 'Ann'); INSERT INTO buyer VALUES (2, 'bob'); INSERT INTO buyer VALUES (3, 'Cy');
        INSERT INTO sale VALUES (7, 1, 'pen'); INSERT INTO sale VALUES (8, 3, 'Ink'); INSERT INTO sale VALUES (9, 1, 'ink');
        INSERT INTO call VALUES (1, 4); INSERT INTO call VALUES (2, 5); INSERT INTO call VALUES (1, 6);)");
    databases.SetHandle(*client);
    EXPECT_TRUE(databases.ReadTablespaces());
    view.Init(&databases, "sales");
    buyers = &view.AddTable(kBuyers);
    sales = &view.AddTable(kSales);
    EXPECT_TRUE(view.FindList("", Step::kFirst));
  }

  Texts Stored(std::string_view table, std::string_view field) const { return client->Table("SHOP", table).All(field); }

  // Destroyed from the bottom up, so the view goes before the databases it points to, and the
  // server goes last.
  TestServer server;
  std::optional<TestClient> client;
  DbDescMap databases;
  DavView view;
  DavStoreTab* buyers = nullptr;
  DavStoreTab* sales = nullptr;
};

TEST_F(DavViewTest, RefusesWhatDoesNotFitItsTree) {
  DavView empty(&databases, "empty");
  EXPECT_FALSE(empty.Next());
  EXPECT_EQ(Raised([&] { empty.FindTable("BUYER"); }), kObjectNotInitialized);
  EXPECT_EQ(Raised([&] { empty.FindRec(Step::kFirst); }), kMissingElement);
  EXPECT_EQ(Raised([&] { empty.AddTable({.database = "NONE", .table = "BUYER"}); }), kTablespaceUnavailable);

  EXPECT_EQ(Raised([&] { view.AddTable(kSales); }), kTableUnavailable);
  EXPECT_EQ(Raised([&] { view.AddTable({.database = "SHOP", .table = "CALL"}); }), kTableUnavailable);
  EXPECT_EQ(view.TableCount(), 2);
  EXPECT_EQ(Raised([&] { sales->Move(Step::kFirst); }), kOperationNotAllowed);
  EXPECT_EQ(Raised([&] { buyers->ListMove(Step::kCurrent); }), kBadMoveDirection);
  // The alias gives SALE a NAME beside BUYER's. The clash then stops the lookup of ID too, though
  // only BUYER has that field.
  sales->AddAlias("NAME", "ITEM");
  EXPECT_EQ(Raised([&] { view.ResolveField("ID"); }), kDuplicateFieldName);
}

TEST_F(DavViewTest, StepsThroughCombinationsWithTheFirstDetailFastest) {
  view.AddTable(kCalls);
  ASSERT_TRUE(view.FindWhere());
  // Consumes 174, the first of Ann's 2 x 2 pairs of sales and calls. The rest shows CALL, the
  // table added last, changing fastest. Bob has no sale and Cy no call, so neither counts.
  ASSERT_TRUE(view.Next());
  EXPECT_EQ(view.RecordCount(), 4);
  EXPECT_EQ(Rows(view, {"ID", "NO", "MINUTES"}), (Texts{"176", "194", "196"}));
  EXPECT_FALSE(view.Next());

  // With the option, a missing detail reads as 0: Bob gives 2, 0 and 5, Cy gives 3, 8 and 0.
  view.ForEachTable(TableOption::kKeepChildlessRows);
  view.Rewind();
  EXPECT_EQ(Rows(view, {"ID", "NO", "MINUTES"}), (Texts{"174", "176", "194", "196", "205", "380"}));
}

TEST_F(DavViewTest, FindsReplaceOrAppendRowsAndTheirDetails) {
  view.SetRowFilter("SALE", "ITEM", "INK");
  view.SetAttribute("BUYER", "ID", "3");
  ASSERT_TRUE(view.FindRecByKey("ID", Step::kFirst));
  EXPECT_EQ(sales->FieldByName("NO").AsLong(), 8);

  view.SetAttribute("BUYER", "ID", "1");
  // Adds Ann behind Cy without moving off Cy. The find for ID 4 then fails and leaves both rows
  // loaded.
  ASSERT_TRUE(view.FindListAdd("ID"));
  EXPECT_EQ(buyers->FieldByName("NAME").AsString(), "Cy");
  view.SetAttribute("BUYER", "ID", "4");
  EXPECT_FALSE(view.FindRec(Step::kFirst));
  EXPECT_EQ(Rows(view, {"NAME", "NO"}), (Texts{"Cy8", "Ann9"}));

  ASSERT_TRUE(view.CursorCreate("c", "ID"));
  ASSERT_TRUE(view.CursorOperation("c", Step::kLast, Step::kFirst));
  EXPECT_EQ(buyers->FieldByName("NAME").AsString(), "Cy");
}

TEST_F(DavViewTest, SortsSearchesAndFoldsRowsInMemory) {
  // Descending order is Cy, bob, Ann. The option keeps Ann current, so her position becomes 2 and
  // the aggregates run over her sales 7 and 9 alone.
  buyers->AddTableOption(TableOption::kKeepPosition);
  buyers->ListSort("name", SortOrder::kDescending);
  EXPECT_EQ(buyers->ListPos(), 2);
  EXPECT_EQ(sales->ListAggregate("NO", Aggregate::kSum), "16");
  EXPECT_EQ(sales->ListAggregate("NO", Aggregate::kMin), "7");
  EXPECT_EQ(buyers->ListFindIndex("NAME", "BOB"), 1);
  EXPECT_FALSE(buyers->ListFind("NAME", "Cy", 1));
  EXPECT_EQ(buyers->FieldByName("NAME").AsString(), "Ann");

  sales->ListSort("ITEM", SortOrder::kAscending);
  EXPECT_EQ(Rows(view, {"NO"}), (Texts{"8", "9", "7"}));
  // Only the loaded rows go, and Ann's sales go with her: sale 8 is left in memory while the
  // server still has three buyers.
  buyers->ListDeleteAll("NAME", "ann");
  sales->SetLinked(false);
  EXPECT_EQ(sales->ListCount(), 1);
  EXPECT_EQ(Stored("BUYER", "ID").size(), 3U);
}

TEST_F(DavViewTest, ACopyAndASubViewStandOnTheirOwn) {
  auto calls = std::make_unique<DavView>(&databases, "calls");
  calls->AddTable({.database = "SHOP", .table = "CALL"});
  const ViewTable link = {.parent = "BUYER", .masterField = "ID", .detailField = "CALLER"};
  ASSERT_TRUE(view.AddSubView(*calls, link, DavView::IfPresent::kThrow));
  EXPECT_FALSE(view.AddSubView(*calls, link, DavView::IfPresent::kAnswer));
  // The view must hold its own copy of the sub view, since the original dies before the find that
  // loads it.
  calls.reset();
  ASSERT_TRUE(view.FindWhere());

  DavView copy = view;
  view.Clear();
  EXPECT_EQ(Rows(copy, {"NAME", "NO", "MINUTES"}), (Texts{"Ann74", "Ann76", "Ann94", "Ann96"}));
  EXPECT_FALSE(copy.HasTable("CALL"));
  EXPECT_EQ(copy.GetSubView("CALLS").FindTable("CALL").GetName(), "CALLSCALL");
}

TEST_F(DavViewTest, AnEditWritesEveryCachedChangeOrNone) {
  // Queues one mixed set of changes. Deleting sale 7 makes 9 current, which becomes nib; then 7
  // and 10 are added and 10 is deleted again; last, Bob goes. A failed ASSERT leaves only this
  // lambda, not the test.
  const auto edit = [&] {
    std::string owner;
    ASSERT_TRUE(view.BeginEdit(1, owner, DavView::AllTableOptions()));
    ASSERT_TRUE(buyers->ListGoAt(0, Step::kFirst));
    EXPECT_FALSE(buyers->DelRec(IfMissing::kAnswer));  // Ann has sales.
    ASSERT_TRUE(sales->DelRec(IfMissing::kThrow));
    sales->FieldByName("ITEM").SetText("nib");
    ASSERT_TRUE(sales->ModRec(IfMissing::kThrow));
    for (const int32_t number : {7, 10}) {
      sales->FieldByName("NO").SetLong(number);
      sales->FieldByName("ITEM").SetText("cap");
      sales->NewRec();
    }
    ASSERT_TRUE(sales->DelRec(IfMissing::kThrow));
    ASSERT_TRUE(buyers->ListGoAt(1));
    ASSERT_TRUE(buyers->DelRec(IfMissing::kThrow));
    EXPECT_EQ(Raised([&] { view.Move(Step::kFirst, Step::kFirst); }), kOperationNotAllowed);
    EXPECT_EQ(Raised([&] { sales->ListDeleteAt(0); }), kWriteCacheNotEmpty);
    EXPECT_EQ(Stored("SALE", "ITEM"), (Texts{"pen", "Ink", "ink"}));
  };

  edit();
  // The cancel takes the queued changes out of memory too and leaves no edit to commit. The second
  // run therefore starts from the same rows.
  EXPECT_FALSE(view.CancelEdit());
  EXPECT_EQ(Raised([&] { view.CommitEdit(); }), kOperationNotAllowed);
  EXPECT_EQ(buyers->ListCount(), 3);
  EXPECT_EQ(Rows(view, {"NO", "ITEM"}), (Texts{"7pen", "9ink", "8Ink"}));

  edit();
  EXPECT_TRUE(view.CommitEdit());
  EXPECT_EQ(Stored("BUYER", "NAME"), (Texts{"Ann", "Cy"}));
  ASSERT_TRUE(view.FindWhere());
  EXPECT_THAT(Rows(view, {"NAME", "NO", "ITEM"}), UnorderedElementsAre("Ann7cap", "Ann9nib", "Cy8Ink"));
  EXPECT_THAT(buyers->GetDbDesc()->GetLockList(), testing::IsEmpty());
}

TEST_F(DavViewTest, AnEditThatCannotBeginLeavesNothingBehind) {
  // Without rows the edit cannot start. The failed BeginEdit must leave no table option or lock
  // behind, or later work would run under them.
  view.ClearRows();
  std::string owner;
  EXPECT_EQ(Raised([&] { view.BeginEdit(1, owner, DavView::AllTableOptions()); }), kOperationNotAllowed);
  EXPECT_FALSE(view.IsEditing());
  EXPECT_FALSE(sales->GetTableOptions().contains(TableOption::kCopyLinkValues));
  EXPECT_THAT(buyers->GetDbDesc()->GetLockList(), testing::IsEmpty());
}

TEST_F(DavViewTest, LinksGivenAsPairsMustAllHold) {
  client->Sql("INSERT INTO call VALUES (3, 3); INSERT INTO call VALUES (3, 4);");
  ViewTable link = kCalls;
  // ID must equal both CALLER and MINUTES. Of the calls, only (3, 3) fits, so Cy's call of 4
  // minutes and those of Ann and Bob drop out.
  const DavView::LinkPairs pairs = {{"ID", "CALLER"}, {"ID", "MINUTES"}};
  EXPECT_EQ(Raised([&] { view.AddTableByKey(link, pairs); }), kNoKeyDefined);
  link.linkKey = "CALLER";
  EXPECT_EQ(Raised([&] { view.AddTableByKey(link, {}); }), kFieldUnavailable);

  DavView calls(&databases, "calls");
  calls.AddTable({.database = "SHOP", .table = "CALL"});
  DavView copy = view;
  EXPECT_EQ(Raised([&] { copy.AddSubViewByKey(calls, link, pairs, DavView::IfPresent::kThrow); }), kNoKeyDefined);
  ASSERT_TRUE(copy.AddSubViewByKey(calls, link, {pairs.front()}, DavView::IfPresent::kThrow));
  EXPECT_EQ(copy.TableCount(), 3);
  EXPECT_EQ(copy.ListFieldDescs(), (Texts{"ID", "NAME", "NO", "BUYER", "ITEM"}));

  view.AddTableByKey(link, pairs);
  ASSERT_TRUE(view.FindWhere());
  EXPECT_EQ(Rows(view, {"NAME", "MINUTES"}), (Texts{"Cy3"}));
}

TEST_F(DavViewTest, MovesAndBookmarksLoadOneRecordWithItsDetails) {
  ASSERT_TRUE(view.BookmarkCreate("b"));
  buyers->FieldByName("ID").SetLong(0);
  ASSERT_TRUE(buyers->FindNextByKeyNoClear("ID", Step::kFirst));
  ASSERT_TRUE(view.BookmarkSetReload("b", Step::kFirst));
  EXPECT_EQ(Rows(view, {"NAME", "NO"}), (Texts{"Ann7", "Ann9"}));

  ASSERT_TRUE(view.MoveByKey(Step::kLast, "ID", Step::kFirst));
  EXPECT_EQ(Rows(view, {"NAME", "NO"}), (Texts{"Cy8"}));
  ASSERT_TRUE(buyers->BookmarkGoto("b"));
  ASSERT_TRUE(view.Move(Step::kCurrent, Step::kFirst));
  EXPECT_EQ(Rows(view, {"NAME", "NO"}), (Texts{"Ann7", "Ann9"}));
  EXPECT_EQ(Raised([&] { view.FindRecAdd(); }), kFunctionUnavailable);
}

TEST_F(DavViewTest, RereadsTheCurrentRowWithItsDetails) {
  client->Sql("UPDATE buyer SET name = 'Anne' WHERE id = 1; DELETE FROM sale WHERE no = 7;");
  // Ann is current, so her row and sales are read anew and sale 7 vanishes, while Cy's stay as
  // loaded.
  ASSERT_TRUE(buyers->ReadCurrentRec(IfMissing::kAnswer));
  EXPECT_EQ(Rows(view, {"NAME", "NO"}), (Texts{"Anne9", "Cy8"}));
  // Rows has stopped on Cy, so this deletes the current buyer's record and the reread answers
  // false.
  client->Sql("DELETE FROM buyer WHERE id = 3;");
  EXPECT_FALSE(buyers->ReadCurrentRec(IfMissing::kAnswer));
}

TEST_F(DavViewTest, AJoinReadsEachRecordAFewTimesWithOrWithoutAKey) {
  constexpr int32_t kRows = 2000;
  client->Sql("FOR @i IN 10.." + std::to_string(9 + kRows) + R"( LOOP
      INSERT INTO buyer VALUES (@i, 'x'); INSERT INTO sale VALUES (@i, @i, 'y'); INSERT INTO call VALUES (@i, 1);
    END LOOP;)");
  const auto recordsRead = [&] {
    engine::Statistics statistics{};
    EXPECT_EQ(SrvRaimaStatistic(*client, *client, 0, &statistics), kOk);
    return statistics.recordsRead;
  };
  view.AddTable(kCalls);
  const uint64_t before = recordsRead();
  ASSERT_TRUE(view.FindWhere());
  EXPECT_EQ(view.RecordCount(), kRows + 4);
  // The three tables hold 2003 records each, about 6000 in all, so 10000 allows less than two
  // passes. Scanning CALL, which has no key on CALLER, once per buyer would read about 4 million.
  EXPECT_LT(recordsRead() - before, 5U * kRows);
}

}  // namespace
}  // namespace keldb::test
