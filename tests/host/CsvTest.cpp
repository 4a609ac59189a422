// `keldb sql --csv` and `keldb import` speak the common CSV, carry every value of every field type unchanged, and
// refuse, naming the line, whatever they cannot take whole.
#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/Shop.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;

// A table with a field of every type and shape that a schema can give, beside the shop's own.
constexpr char kEverySchema[] = R"(
  <table name="EVERY">
    <field name="ID" type="long" key="unique"/>
    <field name="SHORTS" type="short" dimensions="3"/>
    <field name="GRID" type="short" dimensions="2 3"/>
    <field name="WORD" type="int" unsigned="true"/>
    <field name="LINK" type="address"/>
    <field name="REAL" type="float"/>
    <field name="PRECISE" type="double"/>
    <field name="NOTE" type="char" length="40"/>
    <field name="RAW" type="char" length="6" unsigned="true"/>
    <field name="LETTER" type="char"/>
    <field name="BYTE" type="char" unsigned="true"/>
    <group name="LINES" dimensions="2">
      <field name="AMOUNT" type="long"/>
      <field name="CODE" type="char" length="4"/>
    </group>
    <field name="NAMES" type="char" dimensions="2 8"/>
    <field name="DAY" type="long"/>
    <field name="MOMENT" type="double"/>
    <key name="DAY_NOTE" fields="DAY NOTE" kind="unique"/>
  </table>
</tablespace>)";

constexpr int32_t kEvery = 10003;
constexpr int32_t kEveryId = 3000;

struct [[gnu::packed]] Every {
  int32_t id;
  int16_t shorts[3];
  int16_t grid[2][3];
  uint32_t word;
  uint32_t link;
  float real;
  double precise;
  char note[40];
  uint8_t raw[6];
  char letter;
  uint8_t byte;
  struct [[gnu::packed]] {
    int32_t amount;
    char code[4];
  } lines[2];
  char names[2][8];
  int32_t day;
  double moment;
};

constexpr char kEveryHeadings[] =
    "ID,SHORTS[0],SHORTS[1],SHORTS[2],GRID[0][0],GRID[0][1],GRID[0][2],GRID[1][0],GRID[1][1],GRID[1][2],WORD,LINK,"
    "REAL,PRECISE,NOTE,RAW,LETTER,BYTE,AMOUNT[0],AMOUNT[1],CODE[0],CODE[1],NAMES[0],NAMES[1],DAY,MOMENT";
constexpr size_t kEveryColumns = 26;

class CsvTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    const std::string shop = ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml");
    WriteWholeFile(scratch_ / "every.xml", ReplaceStr(shop, "</tablespace>", kEverySchema));
    Must({"schema", "shop", scratch_ / "every.xml"});
  }

  Outcome Import(const std::string& table, const std::string& text) {
    WriteWholeFile(scratch_ / "import.csv", text);
    return Keldb({"import", "shop", table, scratch_ / "import.csv"});
  }
};

// The records are stored through the C interface, and read back through it, so that neither side of the command can
// hide a fault of the other.
TEST_F(CsvTest, EveryFieldTypeGoesOutAndComesBackAsItWasStored) {
  StartServer();
  Every first{};
  first.id = 1;
  const int16_t shorts[] = {5, 6, 7};
  std::memcpy(first.shorts, shorts, sizeof shorts);
  const int16_t grid[2][3] = {{1, 2, 3}, {-4, -5, INT16_MIN}};
  std::memcpy(first.grid, grid, sizeof grid);
  first.word = UINT32_MAX;
  first.link = 123456;
  first.real = 0.1F;
  first.precise = 0.1 + 0.2;
  std::strcpy(first.note, "Say \"hi\", C:\\tmp\\new,\r\nnext\nlast");
  const uint8_t raw[] = {0x41, 0x00, 0xff, 0x0a, 0x2c, 0x22};
  std::memcpy(first.raw, raw, sizeof raw);
  first.letter = ',';
  first.lines[0].amount = 7;
  std::strcpy(first.lines[0].code, "ab,");
  first.lines[1].amount = -8;
  std::strcpy(first.lines[1].code, "\"\"");
  std::strcpy(first.names[0], "Anna");
  std::strcpy(first.names[1],
              "\xD6"
              "d\xF6n");  // Ödön
  first.day = 20240115;
  first.moment = 20240115103000;

  Every second{};
  second.id = 2;
  second.real = FLT_MAX;
  second.precise = 4.9406564584124654e-324;  // The least above zero.
  std::strcpy(second.note, "\x81\x01\xF5");  // No character in code page 1250, a control character, and ő.
  std::memset(second.raw, 0xff, sizeof second.raw);
  second.byte = 0xff;

  const SrvSlot slot = Login();
  ASSERT_EQ(SrvDefineKey(slot, kShop, kEvery, kEveryId), kOk);
  for (Every* every : {&first, &second}) {
    void* image = every;
    ASSERT_EQ(SrvNewRec(slot, kShop, kEvery, sizeof *every, &image), kOk);
  }
  const std::string written = Csv("SELECT * FROM every ORDER BY id");
  EXPECT_EQ(written,
            std::string(kEveryHeadings) +
                "\n1,5,6,7,1,2,3,-4,-5,-32768,4294967295,123456,0.1,0.30000000000000004,"
                "\"Say \"\"hi\"\", C:\\tmp\\new,\r\nnext\nlast\",4100FF0A2C22,\",\",00,7,-8,\"ab,\",\"\"\"\"\"\","
                "Anna,Ödön,20240115,20240115103000\n"
                "2,0,0,0,0,0,0,0,0,0,0,0,3.4028235e+38,5e-324,\xC2\x81\x01ő,FFFFFFFFFFFF,,FF,0,0,,,,,0,0\n");
  // The shell's own display keeps 15 digits.
  EXPECT_THAT(Must({"sql", "shop", "-c", "SELECT precise FROM every WHERE id = 1"}),
              AllOf(HasSubstr(" 0.3\n"), testing::Not(HasSubstr("0.30"))));

  Csv("DELETE FROM every; COMMIT");
  const Outcome imported = Import("every", written);
  EXPECT_EQ(imported.status, 0) << imported.errors;
  EXPECT_THAT(imported.errors, HasSubstr("2 records imported."));
  for (const Every* stored : {&first, &second}) {
    Every found{};
    found.id = stored->id;
    void* image = &found;
    ASSERT_EQ(SrvFindRec(slot, kShop, kEvery, sizeof found, &image), kOk) << stored->id;
    using Image = std::array<uint8_t, sizeof(Every)>;
    EXPECT_EQ(std::bit_cast<Image>(found), std::bit_cast<Image>(*stored)) << stored->id;
  }
  EXPECT_EQ(Csv("SELECT * FROM every ORDER BY id"), written);
  // A selection of fields is written in the same form.
  EXPECT_EQ(Csv("SELECT raw, amount AS a FROM every WHERE id = 1"), "RAW,a[0],a[1]\n4100FF0A2C22,7,-8\n");
  EXPECT_EQ(SrvFreeDbHandler(slot), kOk);
}

// Every command behaves alike with and without a running server.
class CsvCommandTest : public CsvTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CsvTest::SetUp());
    if (GetParam()) StartServer();
  }
};

INSTANTIATE_TEST_SUITE_P(, CsvCommandTest, testing::Bool(),
                         [](const auto& served) { return served.param ? "Served" : "Alone"; });

// As a spreadsheet, Python's csv module, sqlite3 or psql write it: quotes doubled, backslashes plain, line ends of
// either kind, inside values too, and a heading line. A spreadsheet starts UTF-8 with a byte-order mark.
TEST_P(CsvCommandTest, AFileAsASpreadsheetWritesItComesInAsWritten) {
  const Outcome imported = Import("product",
                                  "\xEF\xBB\xBFID,Title,PRICE\r\n"
                                  "7,\"Say \"\"hi\"\", ok\",1.5\r\n"
                                  "8,C:\\tmp\\new,2e1\r\n"
                                  "9,\"two\r\nlines\",-.25\n"
                                  "10,,0.30000000000000004\r\n"
                                  "11,\"\",+3");
  EXPECT_EQ(imported.status, 0) << imported.errors;
  EXPECT_THAT(imported.errors, HasSubstr("5 records imported."));
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id >= 7"),
            "ID,TITLE,PRICE\n7,\"Say \"\"hi\"\", ok\",1.5\n8,C:\\tmp\\new,20\n9,\"two\r\nlines\",-0.25\n"
            "10,,0.30000000000000004\n11,,3\n");
  EXPECT_EQ(Csv("SELECT id FROM product WHERE title = 'C:\\\\tmp\\\\new'"), "ID\n8\n");
  // A record of one empty value, which a blank line would not be.
  EXPECT_EQ(Csv("SELECT title FROM product WHERE id = 10"), "TITLE\n\"\"\n");
  EXPECT_EQ(Csv("SELECT id FROM product WHERE title = 'Say \"hi\", ok'"), "ID\n7\n");
}

// Each refusal names the line, and the field or the cause, and nothing of the file is stored: not even the records
// before the fault.
TEST_P(CsvCommandTest, WhatAnImportCannotTakeWholeIsRefusedNamingWhere) {
  struct Case {
    const char* table;
    std::string text;
    std::string said;
  };
  const std::string good = "10,Pot,1.5\n11,Lid,2\n";
  // A line of EVERY with the ID and one value given, and every other column cleared.
  const auto everyLine = [](const std::string& id, size_t column = 0, const std::string& value = "") {
    std::vector<std::string> values(kEveryColumns);
    values[0] = id;
    if (column != 0) values[column] = value;
    std::string line;
    for (const std::string& text : values) line += (line.empty() ? "" : ",") + text;
    return line + '\n';
  };
  // The second line holds the value.
  const auto everyWith = [&](size_t column, const std::string& value) {
    return everyLine("4") + everyLine(column == 0 ? value : "3", column, value);
  };
  const Case cases[] = {
      // Not well-formed.
      {"product", good + "12,\"Cup,3\n13,Jug,4\n", "line 3: the double quote that opens a value here is never closed"},
      {"product", good + "12,Say \"hi\",3\n", "line 3: a double quote inside a value that does not begin with one"},
      {"product", "12,\"Say\" hi,3\n", "line 1: the value goes on after its closing double quote"},
      {"product", good + "12,Cup\n", "line 3: 2 values for the 3 columns of PRODUCT"},
      {"product", "10,Pot,1.5\r\n\r\n11,Lid,2\r\n", "line 2: 0 values for the 3 columns of PRODUCT"},
      {"product", "10,Pot,1.5\n\n\n11,Lid,2\n\n", "line 2: 0 values for the 3 columns of PRODUCT"},
      {"product", "10,\"two\nlines\",1,2\n", "line 1: 4 values for the 3 columns of PRODUCT"},
      // Values taken in part, or not at all.
      {"product", good + "12abc,Cup,3\n", "line 3: the field ID does not take \"12abc\", which is not a whole number"},
      {"product", "1e3,Cup,3\n", "line 1: the field ID does not take \"1e3\", which is not a whole number"},
      {"product", "2024-01-15,Cup,3\n",
       "line 1: the field ID does not take \"2024-01-15\", which is not a whole number"},
      {"product", "1.9,Cup,3\n", "line 1: the field ID does not take \"1.9\", which is not a whole number"},
      {"product", " 12,Cup,3\n", "line 1: the field ID does not take \" 12\", which is not a whole number"},
      {"product", "3000000000,Cup,3\n",
       "line 1: the field ID does not take \"3000000000\", which is beyond the field's range, -2147483648 to "
       "2147483647"},
      {"product", "10,\"two\nlines\",12abc\n",
       "line 1: the field PRICE does not take \"12abc\", which is not a number"},
      {"product", "12,Cup,1e999\n",
       "line 1: the field PRICE does not take \"1e999\", which is beyond the range of a double"},
      {"product", "12,Cup,nan\n", "line 1: the field PRICE does not take \"nan\", which is not a number"},
      {"product", "12," + std::string(32, 'x') + ",3\n",
       "line 1: the field TITLE does not take \"xxxxxxxxxxxxxxxxxxxx\"..., which is longer than the 31 characters"},
      // A value that would steer the terminal, or end the message at its zero byte, is shown as the table shows it.
      {"product", "12,\x1B]0;title\x07\x1B[2J" + std::string(32, 'x') + ",3\n",
       "line 1: the field TITLE does not take \"\\x1B]0;title\\x07\\x1B[2Jxxxxxx\"..., which is longer than the 31"},
      {"product", std::string("12,a\0b,3\n", 9),
       "line 1: the field TITLE does not take \"a\\x00b\", which holds a zero byte, which would end the text"},
      {"every", everyWith(1, "70000"), "line 2: the field SHORTS[0] does not take \"70000\", which is beyond"},
      {"every", everyWith(9, "1.5"), "line 2: the field GRID[1][2] does not take \"1.5\""},
      {"every", everyWith(10, "-1"),
       "line 2: the field WORD does not take \"-1\", which is beyond the field's range, 0 to"},
      {"every", everyWith(12, "1e39"),
       "line 2: the field REAL does not take \"1e39\", which is beyond the range of a float"},
      {"every", everyWith(15, "41G0"), "line 2: the field RAW does not take \"41G0\", which is not 6 bytes or fewer"},
      {"every", everyWith(15, "41424344454647"), "line 2: the field RAW does not take \"41424344454647\""},
      {"every", everyWith(16, "ab"), "line 2: the field LETTER does not take \"ab\", which is not one character"},
      {"every", everyWith(17, "A"), "line 2: the field BYTE does not take \"A\", which is not 1 byte or fewer"},
      {"every", everyWith(20, "abcd"), "line 2: the field CODE[0] does not take \"abcd\", which is longer than the 3"},
      // Headings in another form than `--csv` writes.
      {"product", "TITLE,ID,PRICE\n" + good,
       "line 1: the first line names fields, but not the columns of PRODUCT as `keldb sql --csv` writes them: "
       "ID,TITLE,PRICE"},
      {"every", "ID,SHORTS,GRID\n", "line 1: the first line names fields, but not the columns of EVERY"},
      // Keys that are taken.
      {"product", good + "10,Cup,3\n",
       "line 3: another record, stored or on an earlier line, has the same unique key ID: \"10\""},
      {"product", "1,Teapot,2\n", "line 1: another record, stored or on an earlier line, has the same unique key ID"},
      {"every", everyWith(0, "5"),
       "line 2: another record, stored or on an earlier line, has the same unique key "
       "DAY_NOTE: \"0\", \"\""},
  };
  const std::string products = Csv("SELECT * FROM product");
  const std::string everything = Csv("SELECT * FROM every");
  for (const auto& [table, text, said] : cases) {
    const Outcome outcome = Import(table, text);
    EXPECT_EQ(outcome.status, 1) << text;
    EXPECT_THAT(outcome.errors, AllOf(HasSubstr("import.csv, " + said), HasSubstr("; nothing was imported"))) << text;
    EXPECT_EQ(outcome.errors.find_first_of(std::string("\x1B\x07\0", 3)), std::string::npos) << text;
    EXPECT_EQ(Csv("SELECT * FROM product"), products) << text;
    EXPECT_EQ(Csv("SELECT * FROM every"), everything) << text;
  }
  // A file that is not UTF-8 is refused before anything else, at its first byte that is not.
  const Outcome latin = Import("product", good + "12,Caf\xE9,3\n");
  EXPECT_EQ(latin.status, 1);
  EXPECT_THAT(latin.errors, HasSubstr("import.csv, line 3: the byte 0xE9 at column 7 is not UTF-8"));
  EXPECT_EQ(Csv("SELECT * FROM product"), products);
  // docs/sql.md shows this refusal as the command prints it.
  const std::string page = ReadWholeFile(KELDB_DOCS "/sql.md");
  const size_t example = page.find("as in `", page.find("`keldb import` reads its file as UTF-8")) + 7;
  WriteWholeFile(scratch_ / "products.csv", "ID,TITLE,PRICE\n7,Caf\xE9,1\n");
  EXPECT_THAT(Keldb({"import", "shop", "product", scratch_ / "products.csv"}).errors,
              HasSubstr("/" + page.substr(example, page.find('`', example) - example)));
  // The same lines, mended, are taken; so is an empty file.
  EXPECT_THAT(Import("product", good + "12,Cup,3\n").errors, HasSubstr("3 records imported."));
  EXPECT_THAT(Import("every", kEveryHeadings + ("\n" + everyLine("3"))).errors, HasSubstr("1 record imported."));
  EXPECT_THAT(Import("product", "").errors, HasSubstr("0 records imported."));
  // Blank lines at the end, as editors leave them, in every form of line end.
  const Outcome trailed = Import("product", "20,Cup,1\n21,Jug,2\n\n\r\n\r\r\n");
  EXPECT_EQ(trailed.status, 0) << trailed.errors;
  EXPECT_THAT(trailed.errors, HasSubstr("2 records imported."));
  EXPECT_EQ(Csv("SELECT id FROM product WHERE id >= 20"), "ID\n20\n21\n");
}

}  // namespace
}  // namespace keldb::test
