/*
 * Checks a description as the owner of everything a table object works on: the dictionary of
 * names, and for each table a record buffer, a list and options. Values go in as text or raw
 * bytes, by name or by number, and are read back to show what was stored or left alone. Later
 * tests follow that state through copying, through failed loads and through a reload. Errors
 * surface in several ways, as thrown exceptions, as returned codes and as false, and the tests pin
 * down which call uses which.
 */
#include "tablelib/DbDesc.h"

#include <array>

#include "support/TempDir.h"
#include "tablelib/local/LocalShop.h"

namespace keldb::test {
namespace {

using DbDescTest = LocalShop;
using namespace std::string_literals;

TEST_F(DbDescTest, UnknownNamesAndNumbersAreReported) {
  // A description into which nothing was loaded answers -1 rather than throwing.
  EXPECT_EQ(DbDesc().RecordIdByName("item"), -1);
  EXPECT_EQ(DbDesc().GetDbNumber(), -1);
  // Tables are numbered from 10000 and fields by table times 1000 plus place, both from zero: line
  // is table 1, and pos is field 1 in it.
  EXPECT_EQ(shop.FieldRef("Line", "pos"), std::pair(10001, 1001));
  EXPECT_EQ(Failure([&] { shop.FieldRef("bill", "pos"); }), "2002 bill");
  EXPECT_EQ(Failure([&] { shop.FieldRef("line", "colour"); }), "2003 line colour");
  // 10003 - 10000 = 3 lies past the tables 0 to 2, and field 3000 would belong to that same absent
  // table.
  EXPECT_EQ(Failure([&] { shop.RecordFieldNamesById(10003, true); }), "2002 SHOP offset: 3");
  EXPECT_EQ(Failure([&] { shop.PrimaryKeyField(10003); }), "2002 SHOP offset: 3");
  EXPECT_EQ(Failure([&] { shop.CompoundKeyComponentNames(3000); }), "2003 SHOP.fld: 3000");
  // For a table that is not there, these calls differ: two throw different exceptions, and
  // ClearRecordBuffer just returns false.
  EXPECT_EQ(Raised<KelExceptBaseArg>([&] { shop.GetRecordSize("bill"); }), kTableUnavailable);
  EXPECT_THROW(shop.GetTableOptions("bill"), KeMapExcept);
  EXPECT_FALSE(shop.ClearRecordBuffer("bill"));
}

TEST_F(DbDescTest, KnowsPlainAndCompoundPrimaryKeys) {
  // The key of line is the compound BILL_POS. Its component POS counts as a primary key field, the
  // compound name itself does not.
  EXPECT_EQ(shop.GetPrimaryKeyName("line"), "BILL_POS");
  EXPECT_TRUE(shop.IsPrimaryKeyField("line", "POS"));
  EXPECT_FALSE(shop.IsPrimaryKeyField("line", "BILL_POS"));
  EXPECT_TRUE(shop.IsPrimaryKeyField("item", "ID"));
  EXPECT_EQ(shop.GetKeyFieldNames("line", "bill_pos"), (Texts{"BILL", "POS"}));
  // A plain field is its own only component and comes back as the caller spelled it, whereas the
  // components of a compound come in capitals.
  EXPECT_EQ(shop.GetKeyFieldNames("item", "name"), Texts{"name"});
  EXPECT_EQ(shop.GetPrimaryKeyName("sample"), "");
  EXPECT_FALSE(shop.SetPrimaryKey("sample"));
  EXPECT_EQ(Failure([&] { shop.DefineKey("item", "price"); }), "2009 item price");
}

TEST_F(DbDescTest, ValuesPassThroughTextByType) {
  // One character given to LETTER stands for itself, so "7" stays "7", but two hex digits are a
  // code, so "41" is 'A'. Integers drop a fraction and stop at the first character that is no
  // digit. The suffix in "\0"s matters: without it the expected text would be empty instead of one
  // zero byte.
  const struct {
    std::string field, written, read;
  } cases[] = {
      {"TEXT", "nineteen characters", "nineteen characters"},
      {"TEXT", "", ""},
      {"LETTER", "7", "7"},
      {"LETTER", "41", "A"},
      {"LETTER", "0x7f", "\x7F"},
      {"LETTER", "", ""},
      {"BYTE", "", "\0"s},
      {"SHORT", "-32768", "-32768"},
      {"SHORT", "32767.9", "32767"},
      {"USHORT", "65535", "65535"},
      {"USHORT", "-0", "0"},
      {"INT", "  -12abc", "-12"},
      {"INT", "-2147483648", "-2147483648"},
      {"ULONG", "4294967295", "4294967295"},
      {"ADDRESS", "4294967295", "4294967295"},
      {"FLOAT", "2.5", "2.5"},
      {"FLOAT", "3.40282346638529e+38", "340282346638529" + std::string(24, '0')},  // The largest, rounded up.
      {"DOUBLE", "20240131123000", "20240131123000"},
      {"DOUBLE", "junk", "0"},
  };
  for (const auto& [field, written, read] : cases) {
    EXPECT_TRUE(shop.SetFieldFromTextByName(written, "sample", field));
    EXPECT_EQ(shop.FieldAsTextByName("sample", field), read) << field << " from " << written;
  }
  // ParseCharValue undoes ByteToHexText, also for a byte above 0x7F.
  EXPECT_EQ(DbDesc::ParseCharValue(DbDesc::ByteToHexText(0xAB)), '\xAB');
}

TEST_F(DbDescTest, RefusedValuesLeaveTheBuffer) {
  // The buffer gets values that differ from a cleared one, so that a refused write which empties
  // or half changes it shows in the last comparison.
  Fill(sample, {"kept", "", "k"});
  const Bytes before = *shop.CopyRecordBuffer("sample");
  EXPECT_EQ(Failure([&] { shop.SetFieldFromTextByName(std::string(20, 'x'), "sample", "text"); }), "2040 SAMPLE TEXT");
  // These fail for different reasons: a wrong prefix, three digits, G not being a hex digit, and a
  // minus sign, which is no hex digit either.
  for (const char* text : {"0Y41", "411", "4G", "-1"}) {
    EXPECT_EQ(Failure([&] { shop.SetFieldFromTextByName(text, "sample", "letter"); }), "2004 SAMPLE LETTER") << text;
  }
  // The largest float is about 3.4e38, so 1e39 has no finite float in either sign.
  EXPECT_EQ(Failure([&] { shop.SetFieldFromTextByName("-1e39", "sample", "float"); }), "2004 SAMPLE FLOAT");
  // An integer beyond its field's width or sign would be stored as another number.
  const std::pair<std::string, const char*> beyond[] = {
      {"SHORT", "32768"},      {"SHORT", "-32769"},
      {"USHORT", "65536"},     {"USHORT", "-1"},
      {"INT", "2147483648"},   {"INT", "-2147483649"},
      {"ULONG", "4294967296"}, {"ULONG", "-1"},
      {"ADDRESS", "-1"},       {"INT", "99999999999999999999"},
  };
  // In 16 bits 32768 would turn into -32768, and -1 in an unsigned long into 4294967295. The
  // number of twenty nines does not even fit 64 bits, so the parsing itself must notice the
  // overflow.
  for (const auto& [field, text] : beyond) {
    EXPECT_EQ(Failure([&] { shop.SetFieldFromTextByName(text, "sample", field); }), "2004 SAMPLE " + field) << text;
  }
  // A compound key has no storage of its own, and here this is reported by false, not by an
  // exception.
  EXPECT_FALSE(shop.SetFieldFromTextByName("1", "line", "bill_pos"));
  EXPECT_EQ(shop.CopyRecordBuffer("sample"), before);
}

TEST_F(DbDescTest, NothingIsTouchedOutsideItsFieldOrRecord) {
  // Overwriting the whole record removes each terminator. The text must then end at its field's 20
  // bytes instead of running on into the next field. Written through SetFieldFromTextByName, 20
  // characters are one too many.
  std::ranges::fill(sample.RecordBuffer(), 'x');
  EXPECT_EQ(shop.FieldAsTextByName("sample", "text"), std::string(20, 'x'));

  // Field 1010 would be an entry of the next table, whose offset lies beyond this table's records.
  std::array<uint8_t, 8> value{};
  EXPECT_EQ(Failure([&] { shop.SetFieldFromText("1", 1010); }), "2003 SHOP.fld: 1010");
  EXPECT_EQ(Failure([&] { shop.GetFieldBytes(line.RecordBuffer(), value, 1010); }), "2003 SHOP.fld: 1010");
  EXPECT_EQ(Failure([&] { shop.GetFieldBytesByName(line.RecordBuffer(), value, "line", "bill_pos"); }),
            "2003 SHOP.fld: 1003");
  EXPECT_EQ(Failure([&] { shop.GetFieldBytesByName(item.RecordBuffer(), value, "item", "name"); }), "2003 SHOP.fld: 1");
  // Eight bytes are not a whole item record, and a partial one is refused.
  EXPECT_EQ(Failure([&] { shop.SetRecordBuffer(value, "item"); }), "10036 item");
  EXPECT_EQ(Failure([&] { shop.FindBlobByField("item", "stock"); }), "2006 item stock");

  // Raw bytes of a double can move between tables because both fields have that type. 1.5 is exact
  // in binary, so the text shows it unchanged.
  item.FieldByName("price").SetDouble(1.5);
  shop.GetFieldBytesByName(item.RecordBuffer(), value, "item", "price");
  shop.SetFieldBytesByName(sample.RecordBuffer(), value, "sample", "double");
  EXPECT_EQ(shop.GetFieldTexts("sample", {"double"}), Texts{"1.5"});
}

TEST_F(DbDescTest, ACopySharesOnlyTheDictionary) {
  AppendItems({{"1"}, {"2"}});
  shop.SetUserHandle(7);
  item.ResetList();
  DbDesc copy = shop;
  // Comparing addresses proves that the dictionary is one shared object, while the handle, the
  // list and the buffer have been copied with their contents.
  EXPECT_EQ(&copy.dictionary(), &shop.dictionary());
  EXPECT_EQ(copy.GetUserHandle(), 7);
  EXPECT_EQ(copy.ListCount("item"), 2);
  EXPECT_EQ(copy.FieldAsTextByName("item", "id"), "2");

  // The copy now changes its buffer and then loads a different dictionary. Neither may reach shop,
  // so loading must give the copy a new dictionary and not overwrite the shared one.
  copy.SetFieldFromTextByName("9", "item", "id");
  copy.LoadFromImage(CompileSchema(R"(<tablespace name="X"><table name="T"><field name="F" type="long"/></table>
                                      </tablespace>)")
                         .dictionary,
                     "x", 21);
  EXPECT_EQ(ShownId(), 2);
  EXPECT_EQ(shop.GetDbName(), "SHOP");
}

TEST_F(DbDescTest, AReloadEmptiesRecordsAndKeepsOptions) {
  const TempDir folder;
  DbDesc fresh = Load();
  // The two tables end up with different options, so the checks at the end can tell kept options
  // from ones set afresh.
  fresh.AddOptionToAllTables(TableOption::kWriteByPrimaryKey);
  fresh.RemoveTableOption("item", TableOption::kClearBufferOnMiss);
  fresh.ListAppendValues("item", "id", {"1"});
  // This shows the row in the buffer, so that the "0" read after the reload proves that the buffer
  // was emptied.
  fresh.ListNext("item");
  ASSERT_EQ(fresh.WriteDbd(folder.path() + "/"), kOk);

  // A missing file is reported by a returned code, a damaged image by an exception. Both leave the
  // loaded state as it was, the list included.
  EXPECT_EQ(fresh.LoadFromFile(folder / "none.dbd", "none", 3), kFileReadError);
  EXPECT_EQ(Raised([&] { fresh.LoadFromImage("short", "none", 3); }), kDatabaseDamaged);
  EXPECT_EQ(fresh.ListCount("item"), 1);

  ASSERT_EQ(fresh.LoadFromFile(folder / "SHOP.dbd", "shop", 3), kOk);
  EXPECT_EQ(fresh.GetDbNumber(), 3);
  EXPECT_TRUE(fresh.IsListEmpty("item"));
  EXPECT_EQ(fresh.FieldAsTextByName("item", "id"), "0");
  EXPECT_EQ(fresh.GetTableOptions("item"), TableOptions{TableOption::kWriteByPrimaryKey});
  // Only item lost kClearBufferOnMiss. Here it is still present although the test never added it,
  // so tables start with it.
  EXPECT_EQ(fresh.GetTableOptions("line"),
            (TableOptions{TableOption::kWriteByPrimaryKey, TableOption::kClearBufferOnMiss}));
}

// With no server the functions for moving and finding are not filled in, and the error names the
// empty entry. A step that Move does not accept is refused first, with 2005.
TEST_F(DbDescTest, AnEmptyEntryOfTheFunctionTableIsNamed) {
  EXPECT_EQ(Failure([&] { item.Move(Step::kLast); }), "10038 pfLastRec");
  EXPECT_EQ(Failure([&] { item.FindList(""); }), "10038 pfFindList");
  EXPECT_EQ(Failure([&] { item.Move(Step::kBeforeFirst); }), "2005 ITEM");
}

}  // namespace
}  // namespace keldb::test
