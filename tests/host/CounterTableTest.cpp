// The counter of docs/schemas.md, as a user builds it from there.

#include <cstdlib>
#include <cstring>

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

TEST_F(ShopTest, TheCounterOfTheSchemaPageNumbersRecordsFromEveryWayIn) {
  WriteWholeFile(scratch_ / "desk.xml", ExampleOf(ReadWholeFile(KELDB_DOCS "/schemas.md"), "## Numbering records"));
  EXPECT_THAT(Must({"schema", "shop", scratch_ / "desk.xml"}), testing::IsEmpty());
  EXPECT_EQ(Csv("INSERT INTO ticket (title) VALUES ('Printer'); INSERT INTO ticket VALUES (0, 'Paper'); COMMIT"), "");

  StartServer();
  const SrvSlot slot = Login();
  ASSERT_EQ(SrvOpenDbEx(slot, kDesk, "DESK"), kOk);
  Ticket ticket{.id = 0, .title = "Toner"};
  void* record = &ticket;
  EXPECT_EQ(SrvNewRec(slot, kDesk, kTicket, sizeof ticket, &record), kOk);
  EXPECT_EQ(ticket.id, 3);
  // A move hands out a block of its own.
  void* block = nullptr;
  ASSERT_EQ(SrvFirstRec(slot, kDesk, kSeq, sizeof(int32_t), &block), kOk);
  EXPECT_EQ(LoadUnaligned<int32_t>(block), 4);
  EXPECT_EQ(SrvNewRec(slot, kDesk, kSeq, sizeof(int32_t), &block), kSystemRecord) << "A single table takes no record.";
  std::free(block);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);

  EXPECT_EQ(Csv("SELECT id, title FROM ticket ORDER BY id"), "ID,TITLE\n1,Printer\n2,Paper\n3,Toner\n");
  // A schema applied again finds the record there, and keeps the count.
  EXPECT_THAT(Keldb({"schema", "shop", scratch_ / "desk.xml"}).errors, HasSubstr("up to date; nothing changed"));
  EXPECT_EQ(Csv("INSERT INTO ticket (title) VALUES ('Desk'); COMMIT; SELECT id FROM ticket WHERE title = 'Desk'"),
            "ID\n4\n");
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
