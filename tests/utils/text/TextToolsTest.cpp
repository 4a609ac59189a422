#include "utils/text/TextTools.h"

#include <gmock/gmock.h>

#include "support/Raised.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

TEST(TextToolsTest, FindsRunsOfAClass) {
  EXPECT_FALSE(IsClass(CharClass::kDigit, ""));
  EXPECT_TRUE(IsClasses({CharClass::kDigit}, ""));
  EXPECT_TRUE(IsClasses({CharClass::kDigit, CharClass::kSpace}, "1\t2"));
  size_t run = 0;
  EXPECT_EQ(FindClass("ab12cd", CharClass::kDigit, 0, kNpos, nullptr, true, &run), 2U);
  EXPECT_EQ(run, 2U);
  EXPECT_EQ(FindClass("abc", CharClass::kDigit), kNpos);
  EXPECT_EQ(FindClass("abc", CharClass::kDigit, 0, 2), 2U);
  std::vector<std::string> words;
  SplitByClass("ab 12,cde", words, CharClass::kAlpha, 0, 8);
  EXPECT_THAT(words, testing::ElementsAre("ab", "cd"));
}

TEST(TextToolsTest, MatchesWildcardsWithoutBacktracking) {
  for (const auto& [pattern, text] :
       {std::pair("a*.txt", "a.txt.txt"), {"*", ""}, {"ab*", "abxyz"}, {"*ll?", "hello"}, {"a*?", "abc"}}) {
    EXPECT_TRUE(MatchFilePattern(pattern, text)) << pattern;
  }
  for (const auto& [pattern, text] : {std::pair("a?c", "abbc"),
                                      {"a?", "a"},
                                      {"*lo?", "hello"},
                                      {"*a?c", "abac"},
                                      {"", "a"},
                                      {"a", "A"},
                                      {"??", "a"}}) {
    EXPECT_FALSE(MatchFilePattern(pattern, text)) << pattern;
  }
}

TEST(TextToolsTest, ExpandsTabsLineByLine) {
  EXPECT_EQ(ExpandTabs("a\tb\r\n\tc\r\n", 4, "\r\n"), "a   b\r\n    c\r\n");
}

TEST(TextToolsTest, WritesAndReadsHexadecimal) {
  EXPECT_EQ(BytesToHex("\x0F\xA0"), "0FA0");
  EXPECT_EQ(BytesToHexWrapped(AsBytes("\1\2\3"), 6, " ", 0), "01 02\r\n03 ");
  EXPECT_EQ(HexToString(" 0fA0,\r\n7e", ","), "\x0F\xA0\x7E");
  KelBuf buffer("kept", 4);
  for (const char* text : {"0F A", "0 F", "0G", "-1"})
    EXPECT_EQ(test::Raised([&] { HexToBuf(text, buffer); }), kInvalidData);
  HexToBuf(" ", buffer);
  EXPECT_EQ(AsText(buffer.bytes()), "kept");
}

}  // namespace
}  // namespace keldb
