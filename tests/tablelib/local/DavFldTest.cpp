/*
 * Exercises single fields in three states: attached to the record buffer of a description,
 * detached with a value of their own, and seen as a date and time. The tables come from the
 * fixture, and each of them reads and writes the buffer inside shop, so a value set through one
 * object is checked through another. Comparisons use free-standing fields and need no table.
 * Refusals run inside Failure, whose text holds an error number, usually followed by the names
 * concerned.
 */
#include "tablelib/DavFld.h"

#include <random>

#include "support/EveryLocale.h"
#include "tablelib/DavDateTimeFld.h"
#include "tablelib/local/LocalShop.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using DavFldTest = LocalShop;
using kelDate::KelDateTime;

// The field belongs to no description, so refusals name it "T F". The length of 9 is what cuts raw
// bytes below, and a length of 1 changes how texts compare.
DavFld Value(FieldType type, std::string_view text, Signedness signedness = Signedness::kSigned, int16_t length = 9) {
  return DavFld("T", "F", type, length, signedness).SetText(text);
}

// Two field objects for one column share one value: 42 written through item is read through other.
// AsChar gives the first character of the text, hence '4'.
TEST_F(DavFldTest, AttachedFieldsShareTheBufferAndDetachedOnesKeepTheirValue) {
  DavFld other(&shop, "item", "id");
  item.FieldByName("id") = 42;
  EXPECT_EQ(other.AsLong(), 42);
  EXPECT_EQ(other.AsChar(), '4');
  EXPECT_EQ(other.GetQualifiedName(), "SHOP.item.id");
  EXPECT_TRUE(other.HasNoCurrentRecord());

  // Detaching takes the value along. From here 43 in the buffer does not reach other, and 44 in
  // other does not reach the buffer, not even by Store, which refuses with 2010.
  other.SetDetached(true);
  item.FieldByName("id") = 43;
  EXPECT_EQ(other.AsLong(), 42);
  other = 44;
  EXPECT_EQ(ShownId(), 43);
  EXPECT_EQ(Failure([&] { other.Store(); }), "2010 item id");
}

// An empty text counts as 0. AsLong takes the digits of an unsigned 32-bit number and wraps them,
// so 4294967295 (2^32 - 1) becomes -1, while AsInt refuses the same text. A written minus sign is
// refused too, and eleven digits fail with a number of their own, 10049.
TEST_F(DavFldTest, CharacterFieldsAsNumbers) {
  DavFld& text = sample.FieldByName("text");
  EXPECT_EQ(text.AsLong(), 0);
  EXPECT_EQ(text.SetText("4294967295").AsLong(), -1);
  EXPECT_EQ(Failure([&] { text.AsInt(); }), "2006 SAMPLE TEXT");
  EXPECT_EQ(Failure([&] { text.SetText("-1").AsLong(); }), "2006 SAMPLE TEXT");
  EXPECT_EQ(Failure([&] { text.SetText("12345678901").AsLong(); }), "10049 SAMPLE TEXT");
  // The same byte 0xC8 is 200 in an unsigned field and 200 - 256 = -56 in a signed one.
  EXPECT_EQ(sample.FieldByName("letter").SetChar('\xC8').AsInt(), -56);
  EXPECT_EQ(sample.FieldByName("byte").SetChar('\xC8').AsDouble(), 200);
}

// The type, signedness and length of the left operand decide how both sides are read, so swapping
// the operands can change the answer.
TEST_F(DavFldTest, TheLeftSideChoosesTheComparison) {
  using enum FieldType;
  EXPECT_TRUE(Value(kShort, "-1") < Value(kShort, "1"));
  // Read as an unsigned 16-bit number, -1 is 65535 and therefore greater than 1.
  EXPECT_TRUE(Value(kShort, "-1", Signedness::kUnsigned) > Value(kShort, "1"));
  EXPECT_TRUE(Value(kLong, "3000000000", Signedness::kUnsigned) > Value(kLong, "2999999999"));
  // With a number on the left, 9 < 10. With a text on the left, as in the next line, '9' sorts
  // after '1' and the result turns round.
  EXPECT_TRUE(Value(kLong, "9") < Value(kChar, "10"));
  EXPECT_TRUE(Value(kChar, "9") > Value(kLong, "10"));
  EXPECT_TRUE(Value(kChar, "abc") == Value(kChar, "ABC"));
  // A left side of length 1 minds the case, unlike the longer texts in the line above.
  EXPECT_TRUE(Value(kChar, "a", Signedness::kSigned, 1) != Value(kChar, "A"));
  EXPECT_TRUE(Value(kDouble, "2.5") == "2.50");
  // 0.1 has no exact binary form, and its float differs from its double. Widening the field and
  // comparing it with the parsed text would find them unequal.
  EXPECT_TRUE(sample.FieldByName("float").SetDouble(0.1) == "0.1");
  EXPECT_EQ(Failure([&] { return Value(kAddress, "1") < Value(kAddress, "2"); }), "2006 T F");
}

// A capital counts as its small letter, so the marks between the two cases in the code table come before the letters.
// The pairs differ within and past the few characters by which most comparisons are decided.
TEST_F(DavFldTest, TextsCompareWithCapitalsAsSmallLetters) {
  using enum FieldType;
  // In ASCII '_' is 95, 'B' is 66 and 'b' is 98. Folding to small letters puts "a_b" before "aBc",
  // folding to capitals would put it after. In the pairs with "" and "ab" the shorter text ends
  // first and so comes first.
  const std::pair<std::string_view, std::string_view> ordered[] = {{"a_b", "aBc"},    {"A_B", "abc"},
                                                                   {"x[", "xA"},      {"x\\", "Xa"},
                                                                   {"x]", "xZ"},      {"X^", "xz"},
                                                                   {"x`", "xA"},      {"", "_"},
                                                                   {"ab", "AB_"},     {"abcdefg_", "ABCDEFGA"},
                                                                   {"Pear", "pEar_"}, {"abcdefgh_", "abcdefghA"}};
  InEveryLocale([&] {
    for (const auto& [less, greater] : ordered) {
      EXPECT_TRUE(Value(kChar, less) < Value(kChar, greater)) << less << " < " << greater;
      EXPECT_TRUE(Value(kChar, greater) > Value(kChar, less)) << greater << " > " << less;
      EXPECT_FALSE(Value(kChar, less) == Value(kChar, greater)) << less << " = " << greater;
    }
    EXPECT_TRUE(Value(kChar, "A_b`[") == "a_B`[");
  });
}

// A sort decides most comparisons by the first few characters alone; that must never contradict the whole collation.
TEST_F(DavFldTest, TextsOrderAsTheCollationOfTheirSmallLetters) {
  // With so few characters, random texts often agree in their first places. The bytes above 0x7F
  // are there because their case depends on the locale.
  const std::string alphabet = "aAbB_[`^zZ \xE1\xC1\xDF";
  // The fixed seed gives the same texts in each run, so a failing pair comes up again.
  std::mt19937 random(7);
  const auto character = [&] { return alphabet[random() % alphabet.size()]; };
  const auto text = [&] {
    std::string made(random() % 12, ' ');
    for (char& c : made) c = character();
    return made;
  };
  InEveryLocale([&] {
    const platform::Locale& locale = platform::CurrentLocale();
    // This is the plain model to compare with: fold the whole text, then collate. The text is
    // taken by value, so a and b keep their case for the fields and the messages.
    const auto small = [&](std::string made) {
      for (char& c : made) c = locale.ToLower(c);
      return made;
    };
    for (int i = 0; i < 5000; ++i) {
      // Mostly a's letters in other cases with at most one character changed, so that they differ anywhere or nowhere.
      const std::string a = text();
      std::string b = random() % 4 == 0 ? text() : a;
      for (char& c : b) c = random() % 2 == 0 ? locale.ToUpper(c) : locale.ToLower(c);
      // The check for an empty b comes first because a remainder by a size of 0 is undefined.
      if (!b.empty() && random() % 2 == 0) b[random() % b.size()] = character();
      // Only the sign of what Collate returns counts, and comparing it with 0 turns it into an
      // ordering.
      const std::weak_ordering expected = locale.Collate(small(a), small(b)) <=> 0;
      const DavFld left = Value(FieldType::kChar, a);
      const DavFld right = Value(FieldType::kChar, b);
      ASSERT_EQ(left < right, expected < 0) << a << " " << b;
      ASSERT_EQ(left == right, expected == 0) << a << " " << b;
      ASSERT_EQ(left > right, expected > 0) << a << " " << b;
    }
  });
}

// The number of bytes handed over is checked against the type: four fill an unsigned long but not
// a double (2003), and a raw field takes none this way (2006). A text without a terminator is cut
// at the field's length, here after nine characters.
TEST_F(DavFldTest, RawBytesAreReadWithinTheField) {
  const uint32_t word = 3000000000;
  EXPECT_EQ(sample.FieldByName("ulong").SetFromBytes(AsBytes(&word, 4)).AsString(), "3000000000");
  EXPECT_EQ(Value(FieldType::kChar, "").SetFromBytes(AsBytes("no terminator here")).AsString(), "no termin");
  EXPECT_EQ(Failure([&] { sample.FieldByName("double").SetFromBytes(AsBytes(&word, 4)); }), "2003 SAMPLE DOUBLE");
  EXPECT_EQ(Failure([&] { sample.FieldByName("raw").SetFromBytes(AsBytes(&word, 4)); }), "2006 SAMPLE RAW");
}

// bill_pos is a compound key made of other fields and has no value itself. A character field of
// length 0 and a group are refused as soon as they are made or filled.
TEST_F(DavFldTest, FieldsWithoutAValueOrADescriptionRefuse) {
  EXPECT_EQ(Failure([&] { DavFld(&line, "bill_pos").AsText(); }), "2006 LINE bill_pos");
  EXPECT_EQ(Failure([&] { Value(FieldType::kChar, "", Signedness::kSigned, 0); }), "2006 T F");
  EXPECT_EQ(Failure([&] { Value(FieldType::kGroup, ""); }), "2006 T F");
  DavFld orphan = Value(FieldType::kLong, "1");
  // An attached field looks for its value in a description. This one has none, so reading and
  // writing both fail with 2011, and no names follow.
  orphan.SetDetached(false);
  EXPECT_EQ(Failure([&] { orphan.AsLong(); }), "2011");
  EXPECT_EQ(Failure([&] { orphan.SetLong(2); }), "2011");
}

TEST_F(DavFldTest, WidthsFollowTheTypeWithoutACatalogue) {
  std::vector<int32_t> widths;
  widths.reserve(static_cast<size_t>(sample.FieldCount()));
  for (int32_t i = 0; i < sample.FieldCount(); ++i) widths.push_back(sample.FieldByIndex(i).GetDisplayWidth());
  // ElementsAre checks order and number, so a field added to or moved within the sample table
  // needs the same change here.
  EXPECT_THAT(widths, testing::ElementsAre(19, 4, 1, 1, 7, 7, 12, 12, 0, 6, 15));
}

TEST_F(DavFldTest, ADateTimeFieldLivesInTheRecord) {
  DavFld& stored = sample.FieldByName("double");
  DavDateTimeFld when(sample, "double");
  EXPECT_TRUE(when.IsNull());
  when = KelDateTime(2024, 1, 31, 12, 30, 0, false);
  // The moment is stored as one number with the digits of year, month, day, hour, minute and
  // second. Its 14 digits are below 2^53, so a double holds it exactly.
  EXPECT_EQ(stored.AsString(), "20240131123000");

  stored.SetText("20240228000000");
  // As an interval this is one year, one month and one day: 2024-02-28 goes to 2025-02-28, then
  // 2025-03-28, then 2025-03-29. Plus leaves the stored value alone, += writes it back.
  const KelDateTime interval(1, 1, 1, false);
  const DavDateTimeFld later = when + interval;
  EXPECT_EQ(later.ToNumber(), 20250329000000);
  EXPECT_EQ(stored.AsString(), "20240228000000");
  EXPECT_TRUE(when < later);
  when += interval;
  EXPECT_EQ(stored.AsString(), "20250329000000");

  DavDateTimeFld alias;
  // Assigning one date-time field to another binds it to the same storage, so clearing alias also
  // clears the record's field.
  alias = when;
  alias.Clear();
  EXPECT_EQ(stored.AsString(), "0");
  // Plain text setting accepts the digits of a day that does not exist, 29 February 2023. It is
  // noticed when a part of the date is read.
  stored.SetText("20230229000000");
  EXPECT_THROW(when.GetYear(), kelDate::KelExceptDateTime);
}

// The value needs 14 digits. The text field has room, and a second object opened by name reads
// minute 30 back from the buffer. An int ends at 2147483647 and a float keeps about seven digits.
// A refused write leaves the field null.
TEST_F(DavFldTest, ADateTimeNeedsAFieldWideEnough) {
  const KelDateTime value(2024, 1, 31, 12, 30, 0, false);
  DavDateTimeFld(sample, "text") = value;
  EXPECT_EQ(DavDateTimeFld(&shop, "sample", "text").GetMinute(), 30);
  for (const std::string field : {"INT", "FLOAT", "RAW"}) {
    EXPECT_EQ(Failure([&] { DavDateTimeFld(sample, field) = value; }), "2006 SAMPLE " + field);
    EXPECT_TRUE(DavDateTimeFld(sample, field).IsNull());
  }
}

}  // namespace
}  // namespace keldb::test
