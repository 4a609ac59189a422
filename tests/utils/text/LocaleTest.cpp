#include <gmock/gmock.h>

#include <numeric>

#include "platform/SystemError.h"
#include "support/Raised.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/LocaleInfo.h"
#include "utils/text/Numbers.h"
#include "utils/text/Recode.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

TEST(LocaleTest, FindsIdsByName) {
  const std::pair<std::string, Lcid> cases[] = {{"Hungarian_Hungary.1250", 0x40E},
                                                {"hun", 0x40E},
                                                {"HU", 0x40E},
                                                {"_HUNGARY.1250", 0x40E},
                                                {"Hungarian_", 0x40E},
                                                {"en", 0x809},
                                                {"English_United States", 0x409},
                                                {"English", 0},
                                                {"C", 0},
                                                {"Klingon", 0},
                                                {"Hungarian." + std::string(200, '1'), 0}};
  for (const auto& [name, id] : cases) EXPECT_EQ(GetLcidByName(name.c_str()), id) << name;
  EXPECT_EQ(GetLcidByName(nullptr), platform::kUserDefaultLcid);
  EXPECT_EQ(platform::FindLocale("English")->id, 0x409U);
  EXPECT_EQ(platform::FindLocale("x"), nullptr);
}

TEST(LocaleTest, AnswersValuesOrLeavesThemAlone) {
  std::string month;
  char separator = '?';
  EXPECT_EQ(GetLocaleInfoStr(0x40E, LocaleItem::kFirstMonthName, month), 0U);
  EXPECT_EQ(AnsiToUtf8(month), "január");
  EXPECT_EQ(GetLocaleInfoChar(0x40E, LocaleItem::kLanguage, separator), platform::kInsufficientBuffer);
  EXPECT_EQ(separator, '?');
  EXPECT_EQ(test::Raised<KelExceptSys>([] { GetLocaleLangName(7, false, true); }), platform::kInvalidParameter);
  EXPECT_EQ(NumberFormatInfoByName("HUN").monetary.decimalSeparator, ',');
  EXPECT_EQ(NumberFormatInfoByName("Klingon").numeric.grouping, "3");
}

TEST(LocaleTest, TheCurrentLocaleDecidesCaseAndSeparators) {
  platform::SetCurrentLocale(*platform::FindLocale("Hungarian"));
  const ScopeGuard restore([] { platform::SetCurrentLocale(platform::DefaultLocale()); });
  EXPECT_EQ(AnsiToUtf8(ToUpper(Utf8ToAnsi("árvíztűrő"))), "ÁRVÍZTŰRŐ");
  EXPECT_EQ(ToStringLocale(2.5, 2), "2,50");
  EXPECT_EQ(ToString(2.5, 2, '.'), "2.50");
  EXPECT_EQ(StrToDouble("2,5"), 2.5);
  EXPECT_EQ(StrToDouble("2.5"), 2.5);
}

TEST(LocaleTest, CollatesByLetterThenAccentThenCase) {
  const Locale& hungarian = *platform::FindLocale("HUN");
  const std::string sorted[] = {"", "9", "al", "Al", "ál", "alma", "ós", "oz", "öl", "Zebra"};
  for (size_t i = 1; i < std::size(sorted); ++i) {
    EXPECT_LT(CompareStrLocale(Utf8ToAnsi(sorted[i - 1]), Utf8ToAnsi(sorted[i]), hungarian), 0) << sorted[i];
    EXPECT_GT(CompareStrLocale(Utf8ToAnsi(sorted[i]), Utf8ToAnsi(sorted[i - 1]), hungarian), 0) << sorted[i];
  }
}

TEST(RecodeTest, EveryByteSurvivesTheWayThroughUtf8) {
  std::string bytes(256, 0);
  std::iota(bytes.begin(), bytes.end(), 0);
  EXPECT_EQ(platform::Utf8ToCp1250(platform::Cp1250ToUtf8(bytes)), bytes);
  EXPECT_EQ(AnsiToWide("\xF5\x80"), L"ő€");
}

TEST(RecodeTest, AMissingCharacterIsRefusedOrReplaced) {
  EXPECT_EQ(platform::Utf8ToCp1250("añb"), std::nullopt);
  EXPECT_EQ(platform::Utf8ToCp1250("a\xC3"), std::nullopt);
  EXPECT_EQ(Utf8ToAnsi("añb", true), "a?b");
  EXPECT_EQ(Utf8ToAnsi("a\xC3", true), "a\xC3");
  KelBuf buffer;
  Utf8ToAnsi("", buffer);
  EXPECT_EQ(buffer.Size(), 1U);
}

}  // namespace
}  // namespace keldb
