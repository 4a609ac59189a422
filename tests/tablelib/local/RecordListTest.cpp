/*
 * Tests lists of fixed-size records, first the bare container against a vector and then the list
 * operations of a table. A table's list has a current position, and moving it also fills or
 * empties the record buffer, so many checks look at position and shown id together. The same list
 * is reached through the table object and through the description. Sorting, searching and
 * aggregating read the records by the type of the field, not as bytes.
 */
#include "tablelib/RecordList.h"

#include <random>

#include "support/EveryLocale.h"
#include "tablelib/local/LocalShop.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using RecordListTest = LocalShop;

TEST_F(RecordListTest, TheGapNeverShows) {
  std::mt19937 random(1);
  RecordList list(sizeof(int32_t));
  std::vector<int32_t> model;
  for (int32_t step = 0; step < 20000; ++step) {
    // For 500 steps appends outweigh erasures by 60 to 40, then the odds turn round, so the list
    // keeps growing and shrinking instead of settling.
    if (model.empty() || random() % 100 < (step / 500 % 2 == 0 ? 60U : 40U)) {
      list.Append(AsBytes(&step, sizeof step));
      model.push_back(step);
    } else {
      // A quarter of the erasures take the last record, the rest fall anywhere.
      const auto index = static_cast<int32_t>(random() % 4 == 0 ? model.size() - 1 : random() % model.size());
      list.Erase(index);
      model.erase(model.begin() + index);
    }
    ASSERT_EQ(list.count(), std::ssize(model));
    // Records are plain bytes without promised alignment, so each number is copied out rather than
    // read through a cast pointer.
    for (int32_t i = 0; i < list.count(); ++i) ASSERT_EQ(LoadUnaligned<int32_t>(list.At(i).data()), model[i]);
    // At is checked after each step, the whole run of bytes only now and then, so many edits
    // happen between two calls of Records.
    if (step % 97 == 0) {
      ASSERT_TRUE(std::ranges::equal(list.Records(), AsBytes(model.data(), model.size() * sizeof(int32_t))));
    }
  }
}

TEST_F(RecordListTest, ListNextCountsOnPastTheEnd) {
  EXPECT_FALSE(item.ListMove(Step::kFirst));
  AppendItems({{"1"}, {"2"}});
  ASSERT_TRUE(item.ListMove(Step::kLast));
  // A failed ListMove keeps the position at 1 but empties the buffer, hence id 0.
  EXPECT_FALSE(item.ListMove(Step::kNext));
  EXPECT_EQ(std::pair(item.ListPos(), ShownId()), std::pair(1, 0));

  // ListNext moves on even without a record: 1 goes to 2, 3 and 4. Stepping back must pass 3 and
  // 2, which fail, before it reaches the last record at 1.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(item.ListNext());
  EXPECT_EQ(item.ListPos(), 4);
  EXPECT_EQ(Failure([&] { item.ListUpdate(IfMissing::kThrow); }), "10002 ITEM");
  EXPECT_FALSE(item.ListMove(Step::kPrev));
  EXPECT_FALSE(item.ListMove(Step::kPrev));
  EXPECT_TRUE(item.ListMove(Step::kPrev));
  EXPECT_EQ(ShownId(), 2);

  // Going to a missing index leaves the position at 1, so the update that follows replaces the
  // second record.
  EXPECT_FALSE(item.ListGo(2));
  item.FieldByName("id") = 5;
  EXPECT_TRUE(item.ListUpdate(IfMissing::kThrow));
  EXPECT_EQ(Column(item, "id"), (Texts{"1", "5"}));
  // -1 is a valid place before the first record, and going there empties the buffer.
  EXPECT_TRUE(item.ListGoAt(-1));
  EXPECT_EQ(ShownId(), 0);
  EXPECT_EQ(Failure([&] { item.ListMove(Step::kCurrent); }), "2005 ITEM");
}

TEST_F(RecordListTest, DeletingMovesIndexAndBuffer) {
  const struct {
    int32_t current, deleted, index, shown;
  } cases[] = {{1, 1, 1, 3}, {3, 3, 3, 3}, {2, 0, 1, 3}, {3, 0, 3, 4}, {0, 2, 0, 1}, {-1, 0, -1, 0}};
  for (const auto& [current, deleted, index, shown] : cases) {
    item.ListClear();
    item.ListAppendValues("id", {"1", "2", "3", "4"});
    item.ListGo(current);
    ASSERT_TRUE(item.ListDeleteAt(deleted));
    EXPECT_EQ(std::pair(item.ListPos(), ShownId()), std::pair(index, shown)) << current << " " << deleted;
  }
  EXPECT_FALSE(item.ListDeleteAt(3));
}

TEST_F(RecordListTest, ColumnsAreAppendedWholeOrNotAtAll) {
  EXPECT_FALSE(item.ListAppendColumns({}));
  // Two rows are made, as many as ID has values. The missing second name is left empty and the
  // surplus 9 is dropped.
  EXPECT_TRUE(item.ListAppendColumns({{"ID", {"1", "2"}}, {"NAME", {"a"}}, {"STOCK", {"7", "8", "9"}}}));
  // The first value would fit, but the second is too long, so neither is appended.
  EXPECT_EQ(Failure([&] { item.ListAppendValues("name", {"b", "far too long a name"}); }), "2040 ITEM NAME");
  EXPECT_EQ(Column(item, "name"), (Texts{"a", ""}));
  EXPECT_EQ(Column(item, "stock"), (Texts{"7", "8"}));

  const Bytes saved = *item.CopyRecordList();
  item.ResetList();
  // Without a current position there is nothing to copy, although the rows are still in the list.
  EXPECT_EQ(item.CopyRecordList(), std::nullopt);
  item.SetRecordList(saved);
  shop.AppendRecordList("item", saved);
  EXPECT_EQ(item.ListCount(), 4);
  // The four records were in the alternative list. Switching it off brings back the two rows
  // appended at the start.
  shop.UseAltList("item", false);
  EXPECT_EQ(item.ListCount(), 2);
}

TEST_F(RecordListTest, SearchesCompareByTheFieldsType) {
  AppendItems({{"1", "nut", "5"}, {"2", "Bolt", "5"}, {"3", "NUT", "6"}, {"4", "nut", "5"}});
  item.ListGo(1);
  // The search starts at index 1 and so passes over the match at 0. It only reports an index:
  // position and buffer stay where they were, unlike with ListFindWhere below.
  EXPECT_EQ(item.ListFindIndex("name", "Nut", 1), 2);
  EXPECT_EQ(item.ListFindIndex("stock", "007"), -1);
  EXPECT_EQ(std::pair(item.ListPos(), ShownId()), std::pair(1, 2));
  // Both conditions must hold. Row 2 has the name but stock 6, so row 3 is found, and "05" equals
  // 5 because stock is a number.
  EXPECT_TRUE(item.ListFindWhere({{"name", "nut"}, {"stock", "05"}}, 1));
  EXPECT_EQ(ShownId(), 4);

  // The start index protects the first row, which would match as well.
  item.ListDeleteAll("name", "nut", 1);
  EXPECT_EQ(Column(item, "id"), (Texts{"1", "2"}));
}

TEST_F(RecordListTest, SortingIsStableAndDescendingIsItsReverse) {
  // "ABD" and "abd" are equal when case is ignored, so their order shows whether the sort is
  // stable.
  AppendItems({{"1", "ABD", "10"}, {"2", "abc", "9"}, {"3", "abd", "-1"}});
  item.ListGo(0);
  item.ListSort("name", SortOrder::kAscending);
  EXPECT_EQ(Column(item, "id"), (Texts{"2", "1", "3"}));
  // The position stays at 0 and the buffer shows the record that is there now.
  EXPECT_EQ(ShownId(), 2);
  // An empty field name sorts by the field used last. Descending also reverses equal names, so 3
  // comes before 1.
  shop.ListSort("item", "", SortOrder::kDescending);
  EXPECT_EQ(Column(item, "id"), (Texts{"3", "1", "2"}));
  // As texts, "10" would come before "9".
  item.ListSort("stock", SortOrder::kAscending);
  EXPECT_EQ(Column(item, "stock"), (Texts{"-1", "9", "10"}));
  EXPECT_EQ(item.GetSortField(), "STOCK");
  item.ListClear();
  EXPECT_EQ(item.GetSortField(), "");
}

// Case is ignored by reading a capital as its small letter, so '_', which the code table puts between the capitals and
// the small letters, sorts before the letters.
TEST_F(RecordListTest, TextsSortAndAggregateWithCapitalsAsSmallLetters) {
  InEveryLocale([&] {
    item.ListClear();
    AppendItems({{"1", "pear"}, {"2", "Apple"}, {"3", "a_b"}, {"4", "apple"}, {"5", "aBc"}});
    item.ListSort("name", SortOrder::kAscending);
    EXPECT_EQ(Column(item, "id"), (Texts{"3", "5", "2", "4", "1"}));
    item.ListSort("name", SortOrder::kDescending);
    EXPECT_EQ(Column(item, "id"), (Texts{"1", "4", "2", "5", "3"}));
    EXPECT_EQ(item.ListAggregate("name", Aggregate::kMin), "a_b");
    EXPECT_EQ(item.ListAggregate("name", Aggregate::kMax), "pear");
    // After the descending sort "a_b" is the last of the five records.
    EXPECT_EQ(item.ListFindIndex("name", "A_B"), 4);
  });
}

TEST_F(RecordListTest, AggregatesKeepTheirDigitsAndSigns) {
  EXPECT_EQ(item.ListAggregate("price", Aggregate::kAverage), "0");
  sample.ListAppendColumns({{"DOUBLE", {"1234566", "1"}}, {"TEXT", {"b", "A"}}, {"ULONG", {"3000000000", "7"}}});
  EXPECT_EQ(shop.ListAggregate("sample", "*", Aggregate::kCount), "2");
  // Seven digits are needed here. Printing with the usual six significant digits would give
  // 1.23457e+06.
  EXPECT_EQ(sample.ListAggregate("double", Aggregate::kSum), "1234567");
  EXPECT_EQ(sample.ListAggregate("double", Aggregate::kAverage), "617283.5");
  // 3000000000 is above the largest signed 32-bit number, so a signed reading would make 7 the
  // maximum.
  EXPECT_EQ(sample.ListAggregate("ulong", Aggregate::kMax), "3000000000");
  EXPECT_EQ(sample.ListAggregate("ulong", Aggregate::kSum), "3000000007");
  EXPECT_EQ(sample.ListAggregate("text", Aggregate::kMin), "A");
  EXPECT_EQ(Failure([&] { sample.ListAggregate("text", Aggregate::kSum); }), "2006 SAMPLE TEXT");
  EXPECT_EQ(Failure([&] { sample.ListAggregate("text", Aggregate{5}); }), "2007 SAMPLE");
}

// Copying the list for each record would move some 10^12 bytes here.
TEST_F(RecordListTest, ALongListGrowsAndShrinksInLinearTime) {
  constexpr int32_t kCount = 300'000;
  for (int32_t id = 0; id < kCount; ++id) {
    // Records to delete and to keep alternate, so each deletion falls between kept ones, and
    // 150000 remain.
    item.FieldByName("stock") = id % 2;
    item.ListAppendBuffer();
  }
  item.ListDeleteAll("stock", "1");
  EXPECT_EQ(item.ListCount(), kCount / 2);
  // Deleting at the front is the costly case for records stored in a row. The loop ends when the
  // list is empty and the call returns false.
  while (item.ListDeleteAt(0)) {
  }
  EXPECT_TRUE(item.IsListEmpty());
}

}  // namespace
}  // namespace keldb::test
