#include "utils/text/Strings.h"

#include <gmock/gmock.h>

#include "support/Raised.h"
#include "utils/text/Format.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

using namespace std::string_literals;
using test::Raised;
using testing::ElementsAre;

TEST(FormatTest, SubstitutesArguments) {
  const StrVector args("a", "b", 3, 4, 5, 6, 7, 8, 9, "tenth");
  for (const auto& [text, expected] : {std::pair("%1 (%2)", "a (b)"),
                                       {"100%%1", "100%1"},
                                       {"a%", "a%"},
                                       {"%0 %x", "%0 %x"},
                                       {"%10", "tenth"},
                                       {"%11", "11"},
                                       {"%4294967297", "4294967297"}}) {
    EXPECT_EQ(FormatArgs(text, args), expected);
  }
  StrVector leftover("old");
  FormatArgs("%2%2", StrVector("a", "b", "c"), &leftover);
  EXPECT_THAT(leftover, ElementsAre("old", "a", "c"));
  FormatArgs("none", StrVector("a"), &leftover);
  EXPECT_THAT(leftover, ElementsAre("a"));
}

TEST(FormatTest, PrintsAnyLengthAndReportsFormatterErrors) {
  for (const int width : {255, 256, 5000})
    EXPECT_EQ(FormatStrPrefixed(">", "%*d", width, 7), '>' + std::string(width - 1, ' ') + '7');
  EXPECT_EQ(Raised([] { FormatStr("%ls", L"\xD800"); }), kInvalidParameter);
}

TEST(StringsTest, MapsCaseAndCompares) {
  EXPECT_EQ(ToUpper("ab\xE1\0c"s), "AB\xE1\0c"s);
  EXPECT_EQ(CompareStr("", "a"), -1);
  EXPECT_EQ(CompareStr("\xE1", "z"), 1);
  EXPECT_EQ(CompareStr("abc", "ABC", true), 0);
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_GT(CompareNoCase("B", "a"), 0);
  EXPECT_EQ(HashNoCase()("SysDb"), HashNoCase()("SYSDB"));
}

TEST(StringsTest, SearchesWithinARange) {
  EXPECT_EQ(CountStr("aaaaa", "aa"), 2U);
  EXPECT_EQ(CountStr("a", ""), 0U);
  EXPECT_EQ(FindWord("xword word", "word"), 6U);
  EXPECT_EQ(FindWord("xword word", "word", 1, 5), kNpos);
  EXPECT_EQ(FindWord("xword word", "WORD", 1, 5, true), 1U);
  EXPECT_EQ(RFindWord("word xword", "word"), 0U);
  EXPECT_EQ(RFindWord("word xword", "word", kNpos, 9), kNpos);
  EXPECT_EQ(RFindWord("wordx", "word"), kNpos);
  EXPECT_EQ(FindStr("abcabc", "BC", 2, 4, true), 4U);
  EXPECT_EQ(FindStr("abcabc", "bc", 2, 3), kNpos);
  EXPECT_EQ(RFindStr("abcabc", "bc", 5), 1U);
  EXPECT_EQ(Raised([] { FindStr("abc", "a", 4); }), kValueTooLarge);
  EXPECT_EQ(Raised([] { RFindStr("abc", "a", 4); }), kValueTooLarge);
}

TEST(StringsTest, TrimsAndReplaces) {
  EXPECT_EQ(TrimChar("xxaxx", 'x'), "a");
  EXPECT_EQ(TrimAnyRight(" \t ", " \t"), "");
  EXPECT_EQ(TrimStr("ababcab", "ab"), "c");
  EXPECT_EQ(TrimStr("ab", ""), "ab");
  EXPECT_EQ(ReplaceStr("XaXbX", "X", "XX"), "XXaXXbXX");
  EXPECT_EQ(ReplaceStr("aXbXc", "X", "YY", 0, 2), "aYYbXc");
  EXPECT_EQ(ReplaceStr("abc", "", "x"), "abc");
  EXPECT_EQ(RemoveChars("a-b-c-", "-", 2, 3), "a-bc-");
}

TEST(StringsTest, SplitsAndWraps) {
  const auto split = [](std::string_view text, auto separator, size_t width) {
    std::vector<std::string> list;
    Split(text, list, separator, true, width);
    return list;
  };
  EXPECT_THAT(split("a;;b;", ';', 0), ElementsAre("A", "", "B", ""));
  EXPECT_THAT(split("", ';', 0), ElementsAre());
  EXPECT_THAT(split("aaaa bbbb cccc", '\0', 5), ElementsAre("AAAA", "BBBB", "CCCC"));
  EXPECT_THAT(split("aaaa bbbb cccc", '\0', 6), ElementsAre("AAAA B", "BBB CC", "CC"));
  EXPECT_THAT(split("aaaa bbbb<>cccccc \t", "<>", 6), ElementsAre("AAAA", "BBBB", "CCCCCC", ""));
}

TEST(TextFieldTest, StaysInsideTheField) {
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(ReadTextField(field), "abcd");
  EXPECT_FALSE(WriteTextField(field, "wxyz"));
  EXPECT_EQ(ReadTextField(field), "wxy");
  EXPECT_TRUE(WriteTextField(field, "q"));
  EXPECT_EQ(std::string(field, 4), "q\0\0\0"s);
}

TEST(KelScramblerTest, RotatesByTheKeysDigitsInTurn) {
  KelScrambler scrambler(3, "12");
  EXPECT_EQ(scrambler.Scrambled("\x01\x04\x04\x01"), "\x80\x01\x04\x80");
  EXPECT_EQ(scrambler.Unscrambled("\x80\x01\x04\x80"), "\x01\x04\x04\x01");
  EXPECT_EQ(KelScrambler(3, "9\xF1 ").Scrambled("\x02\x02\x02"), "\x01\x02\x02");
  EXPECT_EQ(scrambler.SetKey(-1, "12"), kOutOfMemory);
  EXPECT_EQ(scrambler.Scrambled("plain"), "plain");
  EXPECT_NE(KelScrambler().Scrambled("plain"), "plain");
}

}  // namespace
}  // namespace keldb
