#include <algorithm>
#include <functional>
#include <random>

#include "server/task/ShopTask.h"
#include "utils/text/Strings.h"
#include "utils/text/TextTools.h"

namespace keldb::test {
namespace {

using DavTaskRead = ShopTask;
using BoundCall = ResultCode (DavTask::*)(int32_t, int32_t, int32_t, DavTask::ConstImage, MallocBuffer&);

TEST_F(DavTaskRead, MovesGoOnFromTheOwnPositionWhateverCameBetween) {
  Add({Item(3), Item(1), Item(4), Item(2)});
  EXPECT_EQ(Move(&DavTask::FirstRec), 3);
  EXPECT_EQ(Move(&DavTask::NextRec), 1);
  UseKey(kId);
  EXPECT_EQ(Move(&DavTask::NextRec), 2);

  MallocBuffer list;
  ASSERT_EQ(task->FindGreater(kShop, kItem, kId, ImageOf(Item(1)), list), kOk);
  ASSERT_EQ(task->NewRec(kShop, kNote, ImageOf(Note())), kOk);
  EXPECT_EQ(Move(&DavTask::ReadCurrentRec), 2);
  EXPECT_EQ(task->StepToRelative(kShop, kItem, 3), kNotFound);
  EXPECT_EQ(task->StepToRelative(kShop, kItem, 2), kOk);
  EXPECT_EQ(Move(&DavTask::NextRec), kNotFound);
  EXPECT_EQ(Move(&DavTask::PrevRec), 3);

  ASSERT_EQ(task->DelRec(kShop, kItem, ImageOf(Item(3))), kOk);
  EXPECT_EQ(Move(&DavTask::ReadCurrentRec), kNotFound);
  EXPECT_EQ(Move(&DavTask::NextRec), 4);

  // A bookmark can hold the address of a record of another type.
  uint32_t note = 0;
  ASSERT_EQ(task->GetCurrentAddr(kShop, kNote, note), kOk);
  ASSERT_EQ(task->SetCurrentAddr(kShop, kItem, note), kOk);
  EXPECT_EQ(Move(&DavTask::ReadCurrentRec), kNotFound);
  EXPECT_EQ(task->StepToRelative(kShop, kItem, 0), kNotFound);
}

TEST_F(DavTaskRead, FindsTheNearestRecord) {
  Add({Item(1, "a", 10), Item(2, "b", 20), Item(3, "c", 20), Item(4, "d", 30), Item(5, "e", 30)});
  UseKey(kShelf);
  const auto find = [&](auto call, int32_t shelf) -> int64_t {
    Item item(0, "", shelf);
    const ResultCode result = (*task.*call)(kShop, kItem, ImageOf(item));
    return result == kOk ? item.id : int64_t{result};
  };
  const struct {
    int32_t shelf;
    int64_t equal, next, previous;
  } cases[] = {
      {5, kNotFound, 1, kNotFound}, {20, 2, 2, 3}, {25, kNotFound, 4, 3}, {30, 4, 4, 5}, {35, kNotFound, kNotFound, 5}};
  for (const auto& [shelf, equal, next, previous] : cases) {
    EXPECT_EQ(find(&DavTask::FindRec, shelf), equal) << shelf;
    EXPECT_EQ(find(&DavTask::FindRecNext, shelf), next) << shelf;
    EXPECT_EQ(find(&DavTask::FindRecPrev, shelf), previous) << shelf;
  }

  UseKey(kShelfName);
  const struct {
    int32_t shelf = 20;
    char name[8] = "C";
  } key;
  MallocBuffer record;
  ASSERT_EQ(task->FindByKey(kShop, kItem, &key, sizeof(Item), record), kOk);
  EXPECT_EQ(IdsOf(record.bytes()), Ids{3});
  EXPECT_EQ(Move(&DavTask::NextRec), 4);
}

TEST_F(DavTaskRead, ListsComeInTheirOrder) {
  Add({Item(1, "ABC", 2), Item(2, "axc", 1), Item(3, "ABD", 2), Item(4, "", 3), Item(5, "12345678", 1)});
  const auto from = [&](BoundCall call, int32_t field, Item bound) {
    MallocBuffer records;
    const ResultCode result = (*task.*call)(kShop, kItem, field, ImageOf(bound), records);
    EXPECT_EQ(result, records.empty() ? kNotFound : kOk);
    return IdsOf(records.bytes());
  };
  EXPECT_EQ(from(&DavTask::FindGreater, kShelf, Item(0, "", 2)), (Ids{1, 3, 4}));
  EXPECT_EQ(from(&DavTask::FindLess, kShelf, Item(0, "", 2)), (Ids{3, 1, 5, 2}));
  EXPECT_EQ(from(&DavTask::FindLess, kStock, Item(0, "", 2)), (Ids{1, 2, 3, 5}));
  EXPECT_EQ(from(&DavTask::FindLess, kShelf, Item(0, "", 0)), Ids{});
  EXPECT_EQ(from(&DavTask::FindGreater, kName, Item(0, "A_C")), (Ids{1, 2}));
  EXPECT_EQ(from(&DavTask::FindGreater, kLabel, Item(0, "%8")), Ids{5});
  EXPECT_EQ(from(&DavTask::FindGreater, kLabel, Item(0, "B")), Ids{4});  // The empty text compares last.

  // A '%' behind the end of a text is no wildcard.
  EXPECT_EQ(from(&DavTask::FindGreater, kName, Item(0, {"ABD\0%", 5})), (Ids{3, 2}));

  Item values[] = {Item(0, "", 2), Item(0, "", 9), Item(0, "", 1), Item(0, "", 2)};
  MallocBuffer records;
  ASSERT_EQ(task->FindList(kShop, kItem, kShelf, ImageOf(values), records), kOk);
  EXPECT_EQ(IdsOf(records.bytes()), (Ids{1, 3, 2, 5, 1, 3}));
  EXPECT_THAT(log.lines, ::testing::IsEmpty());
  log.warn = true;
  ASSERT_EQ(task->FindList(kShop, kItem, kStock, ImageOf(values), records), kOk);
  EXPECT_EQ(IdsOf(records.bytes()), (Ids{1, 2, 3, 5}));
  EXPECT_THAT(log.lines,
              ::testing::ElementsAre("Performance warning: field is not index in select on SHOP.ITEM.STOCK\n"));
}

// Key walks start, skip and stop by rules of their own. None of them may lose a row that a plain test would take.
TEST_F(DavTaskRead, KeyWalksAgreeWithAModel) {
  std::mt19937 random(7);
  const auto text = [&](std::string_view letters) {
    std::string result(1 + random() % 3, ' ');
    for (char& c : result) c = letters[random() % letters.size()];
    return result;
  };
  const auto number = [&] { return static_cast<int32_t>(random() % 7) - 3; };
  const auto upper = [](const Item& item) { return ToUpper(ReadTextField(item.name)); };

  std::vector<Item> items;
  ASSERT_EQ(task->BeginTransaction("fill", {}), kOk);
  for (int32_t id = 1; id <= 150; ++id) {
    ASSERT_EQ(task->NewRec(kShop, kItem, ImageOf(items.emplace_back(id, text("aAbBc"), number()))), kOk);
  }
  ASSERT_EQ(task->EndTransaction(DavTask::TxEnd::kCommit), kOk);

  for (int round = 0; round < 600; ++round) {
    const int32_t field = 1 + static_cast<int32_t>(random() % 6);
    const bool byText = field != kShelf && field != kStock;
    const bool byNumber = field != kName && field != kLabel;
    Item low(0, text("abc"), number()), high(0, text("abc"), number()), like(0, text("abc%_"), number());
    SCOPED_TRACE(::testing::Message() << "field " << field << ", round " << round);

    const auto within = [&](const Item& item, const Item& bound, auto holds) {
      const bool pattern = upper(bound).find_first_of("%_") != kNpos;
      const bool textHolds = pattern ? MatchSqlPattern(upper(bound), upper(item)) : holds(upper(item), upper(bound));
      return (!byText || textHolds) && (!byNumber || holds(item.shelf, bound.shelf));
    };
    const auto expect = [&](ResultCode result, MallocBuffer& records, auto matches) {
      Ids wanted;
      for (const Item& item : items) {
        if (matches(item)) wanted.push_back(item.id);
      }
      EXPECT_EQ(result, wanted.empty() ? kNotFound : kOk);
      Ids found = IdsOf(std::exchange(records, {}).bytes());
      std::ranges::sort(found);
      EXPECT_EQ(found, wanted);
    };
    MallocBuffer records;
    expect(task->FindList(kShop, kItem, field, ImageOf(low), records), records,
           [&](const Item& item) { return within(item, low, std::equal_to()); });
    expect(task->FindGreater(kShop, kItem, field, ImageOf(like), records), records,
           [&](const Item& item) { return within(item, like, std::greater_equal()); });
    expect(task->FindLess(kShop, kItem, field, ImageOf(like), records), records,
           [&](const Item& item) { return within(item, like, std::less_equal()); });
    expect(task->FindBetween(kShop, kItem, field, ImageOf(low), ImageOf(high), records), records,
           [&](const Item& item) {
             return within(item, low, std::greater_equal()) && within(item, high, std::less_equal());
           });
  }
}

TEST_F(DavTaskRead, CountsEveryDuplicateOfABound) {
  uint32_t count = 9;
  EXPECT_EQ(task->GetCount(kShop, kItem, count), kNotFound);
  EXPECT_EQ(count, 0U);
  Add({Item(1, "", 10), Item(2, "", 10), Item(3, "", 20), Item(4, "", 30), Item(5, "", 30)});
  EXPECT_EQ(task->GetCount(kShop, kItem, count), kOk);
  EXPECT_EQ(count, 5U);

  UseKey(kShelf);
  using enum DavTask::CountMode;
  const struct {
    DavTask::CountMode mode;
    int32_t from, to;
    uint32_t expected;
  } cases[] = {{kBetween, 10, 30, 5},  {kBetween, 10, 10, 2},  {kBetween, 11, 29, 1}, {kBetween, 21, 29, 0},
               {kBetween, 31, 40, 0},  {kBetween, 1, 9, 0},    {kBetween, 30, 10, 0}, {kUpward, 15, 99, 3},
               {kDownward, 30, 10, 5}, {kDownward, 20, 10, 3}, {kDownward, 30, 15, 0}};
  for (const auto& [mode, from, to, expected] : cases) {
    EXPECT_EQ(
        task->GetConditionedCount(kShop, kItem, ImageOf(Item(0, "", from)), ImageOf(Item(0, "", to)), mode, count),
        expected == 0 ? kNotFound : kOk);
    EXPECT_EQ(count, expected) << from << " to " << to;
  }
}

TEST_F(DavTaskRead, AReleasedTaskHandsOutNothing) {
  Add({Item(1), Item(2)});
  UseKey(kShelf);
  task->MarkReleasing();
  Item item;
  MallocBuffer records;
  uint32_t count = 0;
  EXPECT_EQ(task->GetAllRec(kShop, kItem, records), kNoSuchUser);
  EXPECT_EQ(task->FindLess(kShop, kItem, kShelf, ImageOf(item), records), kNoSuchUser);
  EXPECT_EQ(task->FindList(kShop, kItem, kShelf, ImageOf(item), records), kNotFound);
  EXPECT_EQ(task->GetConditionedCount(kShop, kItem, ImageOf(item), ImageOf(item), DavTask::CountMode::kBetween, count),
            kNoSuchUser);
  EXPECT_EQ(records.data(), nullptr);
}

TEST_F(DavTaskRead, AFaultInMidWalkIsAnsweredAndHandsOutNothing) {
  const Item lost(3, "lost");
  Add({Item(1), Item(2), lost, Item(4)});
  ASSERT_EQ(task->DelRec(kShop, kItem, ImageOf(Item(4))), kOk);
  task.reset();
  // In the file a record is its address, its stamp and its image. Under another address, one that was given out, its
  // keys no longer find it.
  const std::string path = directory.path() + "SHOP/ITEM.dat";
  std::string file = ReadWholeFile(path);
  // The delete's commit left a copy of the page among the free ones.
  const std::string_view image = AsText(&lost, sizeof lost);
  ASSERT_NE(file.find(image), file.npos);
  for (size_t at = file.find(image); at != file.npos; at = file.find(image, at + 1)) {
    ++file[at - sizeof(engine::Stamp) - 1];
  }
  WriteWholeFile(path, file);
  task = NewUser();

  UseKey(kId);
  ASSERT_EQ(Move(&DavTask::FirstRec), 1);
  MallocBuffer records;
  EXPECT_EQ(task->FindGreater(kShop, kItem, kId, ImageOf(Item(1)), records), kFileReadError);
  EXPECT_EQ(records.data(), nullptr);
}

TEST_F(DavTaskRead, RelationGroupsCollectRelatedRecordsAndKeepAPosition) {
  Add({Item(1, "a", 5), Item(2, "b", 6), Item(3, "c", 5)});
  for (Note note : {Note{.item = 1, .grade = 1}, Note{.item = 3, .grade = 2}, Note{.item = 1, .grade = 3}}) {
    ASSERT_EQ(task->NewRec(kShop, kNote, ImageOf(note)), kOk);
  }
  EXPECT_EQ(task->AddChild(kShop, kNote, kNoteItem, kShop, kItem, kId), kListError);
  ASSERT_EQ(task->NewRelationGroup(kShop, kItem), kOk);
  ASSERT_EQ(task->AddChild(kShop, kNote, kNoteItem, kShop, kItem, kId), kOk);
  ASSERT_EQ(task->AddParent(kShop, kItem, kShelf, kShop, kItem, kShelf), kOk);
  ASSERT_EQ(task->AddRelationGroup(kShop, kItem), 1U);

  ASSERT_EQ(Move(&DavTask::FirstRec), 1);
  MallocBuffer lists;
  ASSERT_EQ(task->ReadRecEx(kShop, kItem, lists), kOk);
  ASSERT_EQ(lists.size(), 16 + 2 * sizeof(Item) + 2 * sizeof(Note));
  EXPECT_EQ(IdsOf<int32_t>(lists.bytes().first(8)), (Ids{kItem << 16 | kShop, 2 * sizeof(Item)}));
  EXPECT_EQ(IdsOf(lists.bytes().subspan(8, 2 * sizeof(Item))), (Ids{1, 3}));
  EXPECT_EQ(IdsOf<Note>(lists.bytes().last(2 * sizeof(Note))), (Ids{100, 102}));

  ASSERT_EQ(Move(&DavTask::NextRec), 2);
  EXPECT_EQ(task->GetList(kShop, kNote, lists), kNotFound);

  EXPECT_EQ(task->SetRelationGroup(kShop, kItem, 2), kListError);
  ASSERT_EQ(Move(&DavTask::FirstRec), 1);
  ASSERT_EQ(task->SetRelationGroup(kShop, kItem, 1), kOk);
  ASSERT_EQ(Move(&DavTask::NextRec), 3);
  ASSERT_EQ(task->GetList(kShop, kNote, lists), kOk);
  EXPECT_EQ(IdsOf<Note>(lists.bytes()), Ids{101});
}

}  // namespace
}  // namespace keldb::test
