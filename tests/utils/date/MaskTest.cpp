/*
 * Checks the masks that turn dates into text and text into dates, the translation and cutting of
 * Windows-style patterns, and the lookup of locales by name. Formatting and parsing share the %
 * conversions, in which # selects a variant, such as a number without its leading zero. Parsing
 * works on an existing value, so the parts that the mask leaves out come from there.
 */
#include <gtest/gtest.h>

#include "support/Raised.h"
#include "utils/date/KelDateLocale.h"
#include "utils/date/KelDateMask.h"
#include "utils/date/KelDateTime.h"
#include "utils/text/Recode.h"

namespace keldb::kelDate {
namespace {

using test::Raised;

TEST(MaskTest, FormatsEveryConversion) {
  const KelDateTime value(20240306000509.0, false);
  // An unknown conversion such as %Q gives nothing, and neither does a mask that breaks off after
  // % or %#. The day of the year in %j is 31 + 29 + 6 = 66, padded to three digits.
  const std::pair<const char*, const char*> cases[] = {
      {"%Y%m%d%H%M%S", "20240306000509"},
      {"%#d.%#m. %e %y %C %j", "6.3. 6 24 20 066"},
      {"%a %A %b %h %B", "Wed Wednesday Mar Mar March"},
      {"%w %#w %u %U %W", "03 3 3 10 10"},
      {"%D %T|%r", "03/06/24 00:05:09|12:05:09 AM"},
      {"%c|%#x|%#X", "03/06/24 00:05:09|Wednesday, March 06, 2024|00:05"},
      {"%%%n%t%Q%Z.", "%\n\t."},
      {"a%", "a"},
      {"a%#", "a"},
  };
  for (const auto& [mask, text] : cases) EXPECT_EQ(value.Format(mask), text) << mask;
  // A KelDate carries no time, so %H and %p leave nothing behind.
  EXPECT_EQ(KelDate(20240307).Format("%d %H%p"), "07 ");
  EXPECT_EQ(KelDateTime().Format("%Y"), "");
}

TEST(MaskTest, TreatsInvalidValuesAsAsked) {
  // The number 13 can still be printed, but there is no thirteenth month name, so %B adds nothing.
  EXPECT_EQ(KelDateFormatParts(2023, 13, 1, "%m%B", IfInvalid::kFormat), "13");
  EXPECT_EQ(KelDateFormatParts(2023, 13, 1, "%m", IfInvalid::kEmpty), "");
  EXPECT_EQ(Raised([] { KelDateFormatDateTimeParts(2023, 1, 1, 0, 61, 0, "%M", IfInvalid::kThrow); }), kInvalidMinute);
}

TEST(MaskTest, ParsesOntoTheExistingValueOrLeavesItAlone) {
  constexpr double kStart = 20240315100000;
  // Two-digit years turn over between 35 and 36: 35 is 2035 and 36 is 1936. Separators need not
  // match the mask, and text after the last conversion is ignored. %d wants two digits where %#d
  // takes one, which is why 7.3.2024 passes with one mask and fails with the other.
  const struct {
    const char* text;
    const char* mask;
    double result;  // 0 when the text is refused.
  } cases[] = {
      {"31-12-36", "%d.%m.%y", 19361231100000},
      {"01.01.35", "%d.%m.%y", 20350101100000},
      {"7.3.2024 9", "%#d.%#m.%Y %#H", 20240307090000},
      {"x1999 and more", "%a%Y", 19990315100000},
      {"7.3.2024", "%d.%m.%Y", 0},
      {"2024", "%Y%m", 0},
      {"2023-02-30", "%Y-%m-%d", 0},
      {"19991", "%Y%", 0},
      {"19991", "%Y%#", 0},
      {nullptr, "%Y", 0},
  };
  for (const auto& test : cases) {
    KelDateTime value(kStart, false);
    EXPECT_EQ(value.Parse(test.text, test.mask), test.result != 0) << test.mask;
    // A refused text must leave every part as it was, including those read before the failure.
    EXPECT_EQ(value.ToNumber(), test.result != 0 ? test.result : kStart) << test.mask;
  }

  KelDate date("03/15/24", nullptr);
  const char* end = nullptr;
  // The month and day stay from 03/15/24, and end is left at the first character not consumed.
  ASSERT_TRUE(date.Parse("1999 rest", "%Y", true, &end));
  EXPECT_EQ(date.GetNumber(), 19990315);
  EXPECT_STREQ(end, " rest");
  EXPECT_EQ(Raised([&] { date.Parse("13", "%m", true); }), kInvalidMonth);
  EXPECT_EQ(Raised([&] { date.Parse("13", nullptr, true); }), kInvalidDateMask);
}

TEST(MaskTest, TranslatesAndCutsPatterns) {
  // Cutting drops the fields outside parts along with a separator, so MM/dd/yy without its day
  // becomes MM/yy. keepTrailing decides whether the separator after the last kept field stays, as
  // in dd.MM. or dd.MM.
  const auto cut = [](uint16_t parts, std::string_view pattern, bool keepTrailing) {
    return KelDateRestrictPattern(parts, pattern, Notation::kPattern, keepTrailing);
  };
  const std::pair<std::string, std::string> cases[] = {
      {KelDateWinPatternToMask("d 'de' MMMM yyy"), "%#d '%#de' %B %yy"},
      {KelDateMaskToWinPattern("%#H:%M:%S"), "H:mm:ss"},
      {cut(kPartMonth | kPartYear, "MM/dd/yy", true), "MM/yy"},
      {cut(kPartDay | kPartMonth, "dd.MM.yyyy", true), "dd.MM."},
      {cut(kPartDay | kPartMonth, "dd.MM.yyyy", false), "dd.MM"},
      {cut(kPartDay | kPartMonth, "dddd, MMMM dd, yyyy", true), "dddd, MMMM dd,"},
      {KelDateLocaleDateTimeMaskParts(kPartYear | kPartHour | kPartMinute, true, false), "%y %H:%M"},
      {KelDateLocaleDateTimeMaskParts(kPartHour, true, false), "%H"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(MaskTest, FindsLocalesByName) {
  const KelDateLocaleInfo& hungarian = KelDateGetLocaleInfoByName("Hungarian_Hungary.1250");
  // The week's names begin with Monday and are held in the ANSI code page, so the UTF-8 literal
  // has to be recoded first.
  EXPECT_EQ(hungarian.dayNames[0], Utf8ToAnsi("hétfő"));
  EXPECT_EQ(hungarian.shortTime.mask, "%#H:%M");
  EXPECT_EQ(hungarian.firstDayOfWeek, 1);
  // Comparing addresses shows that an unknown name gives the default object itself, not a copy.
  EXPECT_EQ(&KelDateGetLocaleInfoByName("Klingon"), &KelDateGetDefaultLocaleInfo());
  EXPECT_EQ(Raised([] { KelDateGetLocaleInfoByName("Klingon", true); }), kInvalidParameter);
}

}  // namespace
}  // namespace keldb::kelDate
