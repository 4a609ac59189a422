#include "utils/text/keString.h"

#include <gtest/gtest.h>

#include "support/Raised.h"

namespace keldb {
namespace {

using namespace std::string_literals;
using test::Raised;

const Locale* Hungarian() { return platform::FindLocale("HUN"); }

TEST(keStringTest, BuildsTexts) {
  keString text(Hungarian(), 2.5, 2);
  text += ' ';
  text += -7;
  text += "/";
  text += 0.5;
  EXPECT_EQ(text.AppendFormat("|%03d", 4), "2,50 -7/0.5|004");
  EXPECT_EQ(text = true, "\1");
  EXPECT_EQ(&text.GetLocale(), Hungarian());
  EXPECT_EQ(text = keString("ab\0c"s), "ab");
  EXPECT_EQ(&text.GetLocale(), &platform::CurrentLocale());
}

TEST(keStringTest, ItsOwnLocaleDecidesCase) {
  keString text(Hungarian(), "x\xE1\0y"s);
  EXPECT_EQ(text.UpperCopy(true), "X\xC1\0Y"s);
  EXPECT_EQ(text.UpperCopy(0, 2, false), "X\xE1\0y"s);
  EXPECT_EQ(text.Find("\xC1", 0, true), 1U);
  EXPECT_EQ(Raised([&] { text.MakeUpper(9, 0, true); }), kOk);
  EXPECT_EQ(Raised([&] { text.MakeUpper(9, 1, true); }), kValueTooLarge);
  EXPECT_EQ(Raised([&] { text.MakeLower(text.end(), text.begin(), true); }), kValueTooLarge);
}

TEST(keStringTest, ReplacesFromEitherEnd) {
  EXPECT_EQ(keString("aaa").Replace("aa", "X"), "Xa");
  EXPECT_EQ(keString("aaa").ReplaceReverse("aa", "XY"), "aXY");
  EXPECT_EQ(keString("abcb").Replace("B", "X", 1, 2, true), "aXcb");
  EXPECT_EQ(keString::ReplaceReverse("ab ab ab", "ab", "-", 7, 6), "ab - ab");
  EXPECT_EQ(keString("abc").Remove(""), "abc");
  EXPECT_EQ(keString("babacab").TrimStrList({"", "a", "b"}), "c");
  EXPECT_EQ(Raised([] { keString("a").Replace('a', 'b', 0, 1, 1, false); }), kNotImplemented);
}

TEST(keStringTest, ComparesOnlyWithinOneLocale) {
  const keString small(Hungarian(), "a");
  EXPECT_TRUE(small < keString(Hungarian(), "B"));
  EXPECT_TRUE(keString("a") > "B"s);
  EXPECT_TRUE("a"s == small);
  EXPECT_FALSE(small == keString("a"));
  EXPECT_EQ(Raised([&] { return small < keString("a"); }), kIllegalOperation);
}

}  // namespace
}  // namespace keldb
