// A table's layout changed by an administrator under the users connected through `keldb serve`: nobody who still holds
// the old layout reads the new records by it or stores a record in it, and whoever opens the tablespace again goes on.
#include <cstring>
#include <string>
#include <tuple>

#include "host/Shop.h"
#include "utils/error/ResultCode.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

// PRICE stands before TITLE here, while Product has the title first. MovedProduct must follow the
// order of this table.
constexpr char kMovedShop[] = R"(<tablespace name="SHOP">
  <table name="PRODUCT">
    <field name="ID" type="long" key="unique"/>
    <field name="PRICE" type="double"/>
    <field name="TITLE" type="char" length="32" key="duplicates"/>
  </table>
  <table name="CUSTOMER">
    <field name="ID" type="long" key="unique"/>
    <field name="NAME" type="char" length="32" key="duplicates"/>
    <field name="CITY" type="char" length="24"/>
  </table>
  <table name="SALE">
    <field name="ID" type="long" key="unique"/>
    <field name="CUSTOMER" type="long" key="duplicates"/>
    <field name="PRODUCT" type="long" key="duplicates"/>
    <field name="QUANTITY" type="long"/>
  </table>
</tablespace>)";

// PRODUCT after the move: the record keeps its size, and its fields change places.
struct [[gnu::packed]] MovedProduct {
  // Packed, the price lies at offset 4 and the title at 12, 44 bytes in all. Ordinary alignment of
  // the double would put a gap after the id and no longer match the record.
  int32_t id;
  double price;
  char title[32];
};

constexpr char kStock[] = R"(<tablespace name="STOCK">
  <table name="BIN"><field name="ID" type="long" key="unique"/><field name="COUNT" type="long"/></table>
</tablespace>)";
constexpr int32_t kStockDb = 21;
constexpr int32_t kBin = 10000;

// Queries that name their columns in this order give the same text under either layout, so this
// one constant serves before and after a change.
constexpr char kProducts[] = "ID,TITLE,PRICE\n1,Teapot,24.9\n2,\"Mug, blue\",6.5\n3,Kettle,39\n4,Tea strainer,3.25\n";

class LayoutChangeTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    Schema("stock.xml", kStock);
    // This single row is the count of 1 that the first test reads from STOCK after SHOP has
    // changed.
    Must({"sql", "shop", "-c", "INSERT INTO bin (id, count) VALUES (1, 40); COMMIT"});
    StartServer();
  }

  void Schema(const std::string& name, const std::string& xml) {
    WriteWholeFile(scratch_ / name, xml);
    Must({"schema", "shop", scratch_ / name});
  }

  // An empty string means that the call was refused. The bytes are copied by their size, zeros
  // included, before the server's buffer is freed.
  static std::string Description(SrvSlot slot, int32_t db) {
    void* image = nullptr;
    uint32_t size = 0;
    if (SrvGetDbDescription(slot, db, &image, &size) != kOk) return "";
    std::string description(static_cast<const char*>(image), size);
    SrvFreePtr(image);
    return description;
  }
};

TEST_F(LayoutChangeTest, WhoHoldsTheOldLayoutReadsAndWritesNothingByItUntilHeOpensTheTablespaceAgain) {
  const SrvSlot slot = Login();
  ASSERT_EQ(SrvOpenDbEx(slot, kStockDb, "STOCK"), kOk);
  const std::string before = Description(slot, kShop);
  Product teapot{.id = 1, .title = {}, .price = 0};
  void* image = &teapot;
  // Leaves the teapot as the current record, so the calls below that work on a current record have
  // one when they are refused.
  ASSERT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof teapot, &image), kOk);

  Schema("moved.xml", kMovedShop);
  // No product has the number 9, so if this record were stored in spite of the refusal, it would
  // show as an extra row in the query below.
  Product whisk{.id = 9, .title = {}, .price = 12.5};
  WriteTextField(whisk.title, "Whisk");
  Product found{.id = 3, .title = {}, .price = 0};
  // The four record calls take the same arguments, so one lambda serves them all. Each call gets
  // its own pointer to the caller's record.
  const auto withOldLayout = [&](auto call, Product& record) {
    void* buffer = &record;
    return call(slot, kShop, kProduct, sizeof record, &buffer);
  };
  // One refusal does not bring the slot up to date: each call that follows on SHOP is refused as
  // well, until SrvOpenDbEx is called again.
  EXPECT_EQ(withOldLayout(SrvNewRec, whisk), kLayoutChanged);
  EXPECT_EQ(withOldLayout(SrvModRec, teapot), kLayoutChanged);
  EXPECT_EQ(withOldLayout(SrvFindRec, found), kLayoutChanged);
  EXPECT_EQ(withOldLayout(SrvReadCurrentRec, found), kLayoutChanged);
  uint32_t size = 0;
  void* records = nullptr;
  EXPECT_EQ(SrvGetAllRec(slot, kShop, kProduct, &size, &records), kLayoutChanged);
  EXPECT_TRUE(Description(slot, kShop).empty());
  const SrvLockRequest lock{.db = kShop, .recType = kProduct, .mode = 'w'};
  EXPECT_EQ(SrvBeginTransaction(slot, "old layout", sizeof lock, &lock), kLayoutChanged);
  EXPECT_EQ(SrvLockRecords(slot, sizeof lock, &lock), kLayoutChanged);
  // Neither the whisk nor a changed teapot has reached the table, and the rows themselves came
  // through the move intact.
  EXPECT_EQ(Csv("SELECT id, title, price FROM product"), kProducts);

  // What did not change stays open.
  uint32_t count = 0;
  EXPECT_EQ(SrvGetCount(slot, kStockDb, kBin, &count), kOk);
  EXPECT_EQ(count, 1U);

  // The same slot and the same number are used again; no new login is needed.
  ASSERT_EQ(SrvOpenDbEx(slot, kShop, "SHOP"), kOk);
  EXPECT_NE(Description(slot, kShop), before);
  // The search by ID below needs its key, which is defined anew now that the tablespace has been
  // opened again.
  ASSERT_EQ(SrvDefineKey(slot, kShop, kProduct, kProductId), kOk);
  MovedProduct kettle{.id = 3, .price = 0, .title = {}};
  image = &kettle;
  ASSERT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof kettle, &image), kOk);
  // The braces make a copy of the price, because a reference cannot be bound to a field of a
  // packed struct.
  EXPECT_EQ(std::tuple(std::string(ReadTextField(kettle.title)), double{kettle.price}), std::tuple("Kettle", 39.0));
  MovedProduct spoon{.id = 9, .price = 2.5, .title = {}};
  WriteTextField(spoon.title, "Spoon");
  image = &spoon;
  ASSERT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof spoon, &image), kOk);
  // The query goes by column names, so it shows that title and price each landed in the right
  // field of the new layout.
  EXPECT_EQ(Csv("SELECT title, price FROM product WHERE id = 9"), "TITLE,PRICE\nSpoon,2.5\n");
  SrvLogoffUser(slot);
}

// A restore may bring back an older dictionary than the one that the user opened.
TEST_F(LayoutChangeTest, ARestoreOfAnOlderLayoutClosesTheTablespaceToWhoHoldsTheNewer) {
  // Taken before the move, so the archive holds the layout with the title first. The login below
  // comes after the move and holds the newer one.
  const std::string archive = Must({"archive", "shop"});
  Schema("moved.xml", kMovedShop);
  const SrvSlot slot = Login();
  MovedProduct whisk{.id = 9, .price = 12.5, .title = {}};
  WriteTextField(whisk.title, "Whisk");
  void* image = &whisk;
  ASSERT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof whisk, &image), kOk);

  // The command's output ends in a newline, which is cut off to leave the bare archive name:
  // "a1\n" becomes "a1".
  Must({"restore", "shop", archive.substr(0, archive.find_last_not_of('\n') + 1)});
  // A number not used before, so the refusal below cannot be put down to a duplicate key. The
  // image still points to this record.
  whisk.id = 10;
  EXPECT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof whisk, &image), kLayoutChanged);
  // The restore took away record 9, which was stored after the archive was made, and record 10 was
  // never written.
  EXPECT_EQ(Csv("SELECT id, title, price FROM product"), kProducts);
  ASSERT_EQ(SrvOpenDbEx(slot, kShop, "SHOP"), kOk);
  Product found{.id = 3, .title = {}, .price = 0};
  image = &found;
  ASSERT_EQ(SrvDefineKey(slot, kShop, kProduct, kProductId), kOk);
  ASSERT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof found, &image), kOk);
  EXPECT_EQ(ReadTextField(found.title), "Kettle");
  SrvLogoffUser(slot);
}

// The twin: what keeps the dictionary keeps the tablespace open, with its defined key, under the same number.
TEST_F(LayoutChangeTest, ATruncateKeepsTheLayoutAndSoTheTablespaceStaysOpen) {
  const SrvSlot slot = Login();
  const std::string before = Description(slot, kShop);
  const SrvSlot admin = Login();
  // Done by a second login, so the first one learns of the truncate only through its next call.
  ASSERT_EQ(SrvTruncateFile(admin, kShop, kProduct), kOk);
  SrvLogoffUser(admin);

  Product teapot{.id = 1, .title = {}, .price = 0};
  void* image = &teapot;
  // The answer is that the record is missing, not that the layout changed: the search ran, by the
  // key defined before the truncate.
  EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof teapot, &image), kNotFound);
  EXPECT_EQ(Description(slot, kShop), before);
  WriteTextField(teapot.title, "Teapot");
  // The number 1 is free again in the emptied table, and the old image is still accepted.
  EXPECT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof teapot, &image), kOk);
  EXPECT_EQ(Csv("SELECT id, title FROM product"), "ID,TITLE\n1,Teapot\n");
  SrvLogoffUser(slot);
}

// Pending writes are in the old layout: the restructure waits for nobody and refuses, and the commit stores them.
TEST_F(LayoutChangeTest, APendingTransactionRefusesTheRestructure) {
  const SrvSlot slot = Login();
  ASSERT_EQ(SrvBeginTransaction(slot, "pending", 0, nullptr), kOk);
  Product whisk{.id = 9, .title = {}, .price = 12.5};
  WriteTextField(whisk.title, "Whisk");
  void* image = &whisk;
  ASSERT_EQ(SrvNewRec(slot, kShop, kProduct, sizeof whisk, &image), kOk);

  WriteWholeFile(scratch_ / "moved.xml", kMovedShop);
  // Called directly for its status and error text, since this command is expected to fail.
  const Outcome refused = Keldb({"schema", "shop", scratch_ / "moved.xml"});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, testing::HasSubstr("10023"));
  // The refused command has not harmed the transaction, which still commits the whisk in the
  // layout it was written in.
  ASSERT_EQ(SrvEndTransaction(slot, 1), kOk);
  EXPECT_EQ(Csv("SELECT title, price FROM product WHERE id = 9"), "TITLE,PRICE\nWhisk,12.5\n");
  SrvLogoffUser(slot);
}

}  // namespace
}  // namespace keldb::test
