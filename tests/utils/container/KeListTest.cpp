/*
 * Exercises KeList<char> as a queue and as a list with a cursor, then checks that KeVector and
 * KeMap throw for a missing element. ListOf builds a list with its cursor on a chosen item, and
 * Walk reads a list back as a string. Walk moves the cursor of its own by-value copy, so the
 * caller's cursor stays put.
 */
#include "utils/container/KeList.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/container/KeMap.h"
#include "utils/container/KeVector.h"

namespace keldb {
namespace {

using List = KeList<char>;

// The cursor stands on the item at `cursor`.
List ListOf(std::string_view items, int cursor = 0) {
  List list;
  for (const char item : items) list.PushBack(item);
  while (cursor-- > 0) list.Next();
  return list;
}

std::string Walk(List list) {
  std::string items;
  for (list.First(); list.HasMore(); list++) items += *list.Current();
  return items;
}

TEST(KeListTest, IsAQueue) {
  List list = ListOf("ab");
  // Appending a list to itself must stop after the two items it held at the start.
  EXPECT_EQ(Walk(list.AppendList(list)), "abab");
  std::string popped;
  char item = 0;
  while (list.PopFront(item) == List::Status::kOk) popped += item;
  EXPECT_EQ(popped, "abab");
  EXPECT_EQ(list.Current(), nullptr);
  // An emptied list has no current item, so the next PushBack also puts the cursor on the new
  // item.
  list.PushBack('z');
  EXPECT_EQ(*list.Current(), 'z');
}

TEST(KeListTest, RemovalLeavesTheCursorBeforeTheGapOrOnTheNewHead) {
  for (const auto& [cursor, current, rest] : {std::tuple(0, 'b', "bc"), {1, 'a', "ac"}, {2, 'b', "ab"}}) {
    List list = ListOf("abc", cursor);
    list.RemoveCurrent();
    EXPECT_EQ(*list.Current(), current);
    EXPECT_EQ(Walk(list), rest);
  }
}

TEST(KeListTest, CopiesItemsOutAndBackByPosition) {
  List list = ListOf("abc");
  EXPECT_EQ(list.GoTo(2).SetCurrent('x'), List::Status::kOk);
  // Positions count from 1, so 0 and 4 both miss a list of three. The failed moves leave the
  // cursor on x, where the loop below starts.
  for (const uint32_t outside : {0U, 4U}) EXPECT_EQ(list.GoTo(outside).TakeStatus(), List::Status::kFailed);
  // The failure was handed over by the TakeStatus above, which reset it to kOk.
  EXPECT_EQ(list.TakeStatus(), List::Status::kOk);
  std::string rest;
  for (char item = 0; list.CurrentCopyAndNext(item) == List::Status::kOk;) rest += item;
  EXPECT_EQ(rest, "xc");
  list.Last();
  EXPECT_EQ(*list.Current(), 'c');
}

TEST(KeListTest, ACopyKeepsTheCursorEvenPastTheEnd) {
  List copy;
  copy = ListOf("abc", 1);
  EXPECT_EQ(*copy.Current(), 'b');
  // Three steps lead from a to just past c. That alone is no failure, but one more Next is, and
  // Prev comes back to c.
  copy = ListOf("abc", 3);
  EXPECT_EQ(copy.CurrentValue(), nullptr);
  EXPECT_EQ(copy.status(), List::Status::kOk);
  EXPECT_EQ(copy.Next(), List::Status::kFailed);
  EXPECT_EQ(copy.Prev(), List::Status::kOk);
  EXPECT_EQ(*copy.Current(), 'c');
}

TEST(KeContainersTest, AMissingElementRaises) {
  EXPECT_THROW((KeVector<int>{1, 2}.at(2)), KeVectorExcept);
  KeMap<int, char> map = {{1, 'a'}};
  EXPECT_EQ(map.Get(1), 'a');
  EXPECT_THROW(map.Get(2), KeMapExcept);
}

}  // namespace
}  // namespace keldb
