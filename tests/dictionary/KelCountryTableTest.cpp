/*
 * Checks how texts are ordered under a character table, first through KelCountryTable's own
 * comparison and then through the byte keys that Collation builds from the same table. The first
 * two tests fix single results by hand, with a table given as text or read from rirer.ctb. The
 * last one takes Compare as the measure and holds the keys of many pairs of short texts against
 * it.
 */
#include "dictionary/KelCountryTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "dictionary/Collation.h"
#include "support/TempDir.h"

namespace keldb {
namespace {

// An accented a beside the plain one, and a letter that sorts as "ss".
constexpr const char* kAccents = "\r\n\xE1,a,1,A\r\n\r\na,a,0,A\n\xDF,s,0,ss\nq,q,5";

TEST(KelCountryTableTest, Compares) {
  const struct {
    const char* table;
    const char* a;
    const char* b;
    uint32_t count;
    int order;
  } cases[] = {
      {kAccents, "\xE1", "a", 1, 1},
      {kAccents,
       "\xE1"
       "b",
       "ac", 2, 1},
      {kAccents, "\xE1", "B", 1, -1},
      {kAccents,
       "\xDF"
       "a",
       "ssa", 3, 0},
      {kAccents, "s", "\xDF", 3, -'s'},
      {kAccents, "ab", "abc", 5, -1},
      {kAccents, "ab", "abc", 2, 0},
      {"ignorecase", "abc", "ABC", 9, 0},
      {"ignorecase", "abc", "ABD", 9, -1},
  };
  for (const auto& [table, a, b, count, order] : cases) {
    // Each case runs both ways, as swapping the texts must only flip the sign. An accent decides
    // before a later letter does: \xE1b sorts after ac although b comes before c.
    EXPECT_EQ(KelCountryTable::FromText(table).Compare(a, b, count), order) << a << " " << b;
    EXPECT_EQ(KelCountryTable::FromText(table).Compare(b, a, count), -order) << b << " " << a;
  }

  const auto table = KelCountryTable::FromText(kAccents);
  EXPECT_EQ(table.entry('q').subSort, 5);
  EXPECT_EQ(table.CompareChar('\xE1', 'a'), 1);
  // Just the first sort character counts here, so \xDF equals s, while Compare goes on to the
  // second s.
  EXPECT_EQ(table.CompareChar('\xDF', 's'), 0);
  EXPECT_EQ(table.NextSortChar('\xE1'), 'B');
  char text[] = "\xE1rv\xEDzt\xFBr\xF5";
  KelCountryTable::UpperNoAccent(text);
  EXPECT_STREQ(text, "ARVIZTURO");
}

TEST(KelCountryTableTest, WithoutItsFileComparesCodes) {
  const test::TempDir dir;
  const KelCountryTable none(dir / "");
  EXPECT_EQ(none.GetText(), nullptr);
  // Codes compare as unsigned: 0xE1 is 225 and lies above b at 98, where a signed char would be
  // -31.
  EXPECT_GT(none.Compare("\xE1", "b", 1), 0);

  test::WriteWholeFile(dir / "rirer.ctb", kAccents);
  EXPECT_STREQ(KelCountryTable(dir / "").GetText(), kAccents);
}

TEST(CollationTest, OrdersAllShortTextsAsTheTableDoes) {
  constexpr size_t kField = 3;
  std::vector<std::string> texts = {""};
  // Indexed because push_back may move the texts. This makes 1 + 6 + 36 + 216 = 259 of them, and
  // 246 stay after the erasure below.
  for (size_t i = 0; texts[i].size() < kField; ++i) {
    for (const char c : std::string_view("aA\xE1s\xDF\xFF")) texts.push_back(texts[i] + c);
  }
  // Compare drops half of a double letter that stands against the second half of another, which no order can copy.
  std::erase_if(texts, [](const std::string& text) { return text.find("s\xDF") != text.npos; });
  for (const char* lines : {"", "ignorecase\n\xE1,a,1,A", kAccents, "\xDF,s,0,ss\nA,A,0,xy\nx,x,1\ny,y,1"}) {
    const auto table = KelCountryTable::FromText(lines);
    const Collation collation(table);
    const auto sortKey = [&](std::string field) {
      field.resize(kField);
      std::string key(collation.MaxSize(kField), '\0');
      return key.substr(0, collation.Encode(field, key.data()) - key.data());
    };
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        // Three letters sort as at most six characters, so a count of seven cuts nothing off.
        // Texts that still compare equal must be ordered by length, as \xDF before ss under
        // kAccents.
        const int order = table.Compare(a, b, 2 * kField + 1);
        ASSERT_EQ(sortKey(a) <=> sortKey(b), order != 0 ? order <=> 0 : a.size() <=> b.size()) << a << " " << b;
        // No key may be the beginning of a different one, so bytes appended to two different keys
        // cannot change their order.
        ASSERT_EQ(sortKey(a).starts_with(sortKey(b)), sortKey(a) == sortKey(b)) << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace keldb
