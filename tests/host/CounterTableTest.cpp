// The counter of docs/schemas.md, as a user builds it from there.

#include <cstdlib>
#include <cstring>

#include "dictionary/SchemaCompiler.h"
#include "host/Shop.h"
#include "utils/container/Bytes.h"
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

constexpr int32_t kDesk = 21;
constexpr int32_t kSeq = 10000, kTicket = 10001;

struct [[gnu::packed]] Ticket {
  int32_t id;
  char title[41];
};

// The first XML block after the heading.
std::string ExampleOf(const std::string& page, const std::string& heading) {
  const size_t section = page.find(heading);
  const size_t start = page.find("```xml\n", section) + std::strlen("```xml\n");
  return page.substr(start, page.find("```", start) - start);
}

// What `--csv` wrote comes back with its ids, and a program's numbered records take none of them.
TEST_F(ShopTest, TheCounterOfTheSchemaPageNumbersOnlyAProgramsRecordsAndStandsPastImportedIds) {
  WriteWholeFile(scratch_ / "desk.xml", ExampleOf(ReadWholeFile(KELDB_DOCS "/schemas.md"), "## Numbering records"));
  EXPECT_THAT(Must({"schema", "shop", scratch_ / "desk.xml"}), testing::IsEmpty());
  const auto import = [&](const std::string& csv) {
    const Outcome imported = Keldb({"import", "shop", "ticket", "-"}, csv);
    EXPECT_EQ(imported.status, 0) << imported.errors;
    return imported.errors;
  };
  EXPECT_THAT(import("10,ten\n20,twenty\n"), HasSubstr("2 records imported."));
  const std::string exported = Csv("SELECT id, title FROM ticket ORDER BY id");
  EXPECT_EQ(exported, "ID,TITLE\n10,ten\n20,twenty\n");
  EXPECT_EQ(Csv("TRUNCATE TABLE ticket"), "");
  import(exported);
  EXPECT_EQ(Csv("SELECT id, title FROM ticket ORDER BY id"), exported);
  EXPECT_EQ(Csv("INSERT INTO ticket (id, title) VALUES (7, 'Printer'); COMMIT; SELECT id FROM ticket WHERE title = "
                "'Printer'"),
            "ID\n7\n");
  EXPECT_EQ(Csv("SELECT nextid FROM seq"), "NEXTID\n21\n");

  StartServer();
  const SrvSlot slot = Login();
  ASSERT_EQ(SrvOpenDbEx(slot, kDesk, "DESK"), kOk);
  Ticket ticket{.id = 10, .title = "Toner"};
  void* record = &ticket;
  EXPECT_EQ(SrvNewRec(slot, kDesk, kTicket, sizeof ticket, &record), kOk);
  EXPECT_EQ(ticket.id, 21);
  // A move hands out a block of its own.
  void* block = nullptr;
  ASSERT_EQ(SrvFirstRec(slot, kDesk, kSeq, sizeof(int32_t), &block), kOk);
  EXPECT_EQ(LoadUnaligned<int32_t>(block), 22);
  EXPECT_EQ(SrvNewRec(slot, kDesk, kSeq, sizeof(int32_t), &block), kSystemRecord) << "A single table takes no record.";
  std::free(block);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);

  // A schema applied again finds the record there, and keeps the count.
  EXPECT_THAT(Keldb({"schema", "shop", scratch_ / "desk.xml"}).errors, HasSubstr("up to date; nothing changed"));
  EXPECT_EQ(Csv("SELECT nextid FROM seq"), "NEXTID\n22\n");
}

// A single table's own `--csv` output comes back as its one record, in a fresh database and in the one it came from;
// a second record for it is refused where it stands, and nothing is changed.
TEST_F(ShopTest, ASingleTablesCsvComesBackAsItsOneRecord) {
  WriteWholeFile(scratch_ / "desk.xml", ExampleOf(ReadWholeFile(KELDB_DOCS "/schemas.md"), "## Numbering records"));
  Must({"schema", "shop", scratch_ / "desk.xml"});
  Must({"create", "fresh"});
  Must({"schema", "fresh", scratch_ / "desk.xml"});
  const std::string exported = "NEXTID\n500\n";
  for (const char* database : {"fresh", "shop"}) {
    const Outcome imported = Keldb({"import", database, "seq", "-"}, exported);
    EXPECT_EQ(imported.status, 0) << imported.errors;
    EXPECT_THAT(imported.errors, HasSubstr("1 record imported."));
    EXPECT_EQ(Must({"sql", database, "--csv", "-c", "SELECT nextid FROM seq"}), exported) << database;
  }
  const Outcome twice = Keldb({"import", "shop", "seq", "-"}, "NEXTID\n600\n700\n");
  EXPECT_EQ(twice.status, 1);
  EXPECT_THAT(twice.errors, HasSubstr("the input, line 3: SEQ is a single table, which holds one record; nothing was"));
  EXPECT_EQ(Csv("SELECT nextid FROM seq"), exported);

  StartServer();
  const SrvSlot slot = Login();
  ASSERT_EQ(SrvOpenDbEx(slot, kDesk, "DESK"), kOk);
  Ticket ticket{.id = 0, .title = "Toner"};
  void* record = &ticket;
  EXPECT_EQ(SrvNewRec(slot, kDesk, kTicket, sizeof ticket, &record), kOk);
  EXPECT_EQ(ticket.id, 500) << "the counter stands where the file left it";
}

// A program that restructures with the options file in the database directory finds the single record made.
TEST_F(ShopTest, AProgramsOwnRestructureMakesTheSingleRecord) {
  const CompiledSchema schema =
      CompileSchema(ExampleOf(ReadWholeFile(KELDB_DOCS "/schemas.md"), "## Numbering records"), "desk.xml");
  StartServer();
  const SrvSlot slot = Login();
  char* folder = nullptr;
  ASSERT_EQ(SrvGetServerParam(slot, "regdbpath", &folder), kOk);
  WriteWholeFile(std::string(folder) + "/DESK.dbo", schema.options);
  SrvFreePtr(folder);
  ASSERT_EQ(SrvRestructure(slot, "DESK", schema.dictionary.data(), static_cast<uint32_t>(schema.dictionary.size())),
            kOk);

  ASSERT_EQ(SrvOpenDbEx(slot, kDesk, "DESK"), kOk);
  void* block = nullptr;
  ASSERT_EQ(SrvFirstRec(slot, kDesk, kSeq, sizeof(int32_t), &block), kOk);
  EXPECT_EQ(LoadUnaligned<int32_t>(block), 1);
  std::free(block);
  Ticket ticket{.id = 0, .title = "Toner"};
  void* record = &ticket;
  EXPECT_EQ(SrvNewRec(slot, kDesk, kTicket, sizeof ticket, &record), kOk);
  EXPECT_EQ(ticket.id, 1);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
}

// An INSERT without a list of columns gives its values to the fields before the first group or compound key; the
// others keep their zeros, or take values through a list of columns.
TEST_F(ShopTest, AnInsertWithoutColumnsTakesTheFieldsBeforeTheFirstGroup) {
  WriteWholeFile(scratch_ / "pairs.xml", R"(<tablespace name="PAIRS"><table name="PAIR">
      <field name="A" type="long"/>
      <group name="G"><field name="X" type="long"/><field name="Y" type="short"/></group>
      <field name="C" type="long"/></table></tablespace>)");
  Must({"schema", "shop", scratch_ / "pairs.xml"});
  EXPECT_THAT(Must({"sql", "shop", "-c", "DESCRIBE pair"}), HasSubstr("A  NUMBER(10),\n  X  NUMBER(10),\n  Y"));
  EXPECT_THAT(Keldb({"sql", "shop", "-c", "INSERT INTO pair VALUES (1, 2, 3, 4)"}).errors, HasSubstr("error 2028"));
  EXPECT_EQ(Csv("INSERT INTO pair VALUES (1); INSERT INTO pair (a, x, y, c) VALUES (5, 6, 7, 8); COMMIT; "
                "SELECT * FROM pair ORDER BY a"),
            "A,X,Y,C\n1,0,0,0\n5,6,7,8\n");
}

}  // namespace
}  // namespace keldb::test
