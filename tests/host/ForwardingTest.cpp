// The export table's sizes and directions, which no compiler can check: exports that take pointers are called through
// the client library, and what they write is read back.
#include <array>

#include "host/Shop.h"
#include "host/protocol/Message.h"
#include "utils/container/Bytes.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int32_t kSale = 10002;
constexpr int32_t kSaleId = 2000;
constexpr int32_t kSaleProduct = 2002;
constexpr int32_t kSaleQuantity = 2003;
constexpr uint32_t kProductSize = sizeof(Product);

struct Sale {
  int32_t id, customer, product, quantity;
};

class ForwardingTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", KELDB_EXAMPLES "/shop/data.sql"});
    StartServer();
    slot = Login();
  }

  // The bytes of the block that a call has handed out, or its code when it has failed.
  static std::string Take(SrvResult result, auto*& handed, const uint32_t& length) {
    if (result != kOk) return std::to_string(result);
    return std::string(AsText(MallocBuffer::Adopt(std::exchange(handed, nullptr), length).bytes()));
  }

  std::string TakeBlock(SrvResult result) { return Take(result, block, size); }

  // The ids of the products in the block.
  std::vector<int32_t> TakeIds(SrvResult result, const uint32_t& length = kProductSize) {
    EXPECT_EQ(result, kOk);
    const std::string images = Take(result, block, length);
    std::vector<int32_t> ids;
    for (size_t at = 0; at + kProductSize <= images.size(); at += kProductSize) {
      ids.push_back(LoadUnaligned<int32_t>(&images[at]));
    }
    return ids;
  }

  SrvSlot slot = kNoSuchUser;
  void* block = nullptr;
  char* text = nullptr;
  uint32_t size = 0;
  uint32_t number = 0;
  Product product = {};
  void* image = &product;
};

TEST_F(ForwardingTest, FindsAndMoves) {
  for (const auto& [find, from, title] :
       {std::tuple(&SrvFindRec, 3, "Kettle"), {SrvFindRecNext, 0, "Teapot"}, {SrvFindRecPrev, 9, "Tea strainer"}}) {
    product = {from, "", 0};
    EXPECT_EQ(find(slot, kShop, kProduct, kProductSize, &image), kOk);
    EXPECT_STREQ(product.title, title);
  }
  for (const auto& [move, id] :
       {std::pair(&SrvFirstRec, 1), {SrvNextRec, 2}, {SrvLastRec, 4}, {SrvPrevRec, 3}, {SrvReadCurrentRec, 3}}) {
    EXPECT_THAT(TakeIds(move(slot, kShop, kProduct, kProductSize, &block)), ElementsAre(id));
  }
  product = {2, "", 0};
  EXPECT_THAT(TakeIds(SrvFindByKey(slot, kShop, kProduct, 0, &product, kProductSize, &block)), ElementsAre(2));

  int32_t bookmark = -1;
  int32_t cursor = -1;
  ASSERT_EQ(SrvBookmarkCreate(slot, kShop, kProduct, &bookmark), kOk);
  ASSERT_EQ(SrvCursorCreate(slot, kShop, kProduct, kProductId, &cursor), kOk);
  EXPECT_THAT(TakeIds(SrvCursorOperation(slot, cursor, 3, kProductSize, &block)), ElementsAre(4));
  EXPECT_EQ(SrvBookmarkOperation(slot, bookmark, 0), kOk);
  EXPECT_EQ(SrvStepToRelative(slot, kShop, kProduct, -1), kOk);
  EXPECT_THAT(TakeIds(SrvReadCurrentRec(slot, kShop, kProduct, kProductSize, &block)), ElementsAre(1));

  // The host sends back as many bytes as the caller has named, so the server must refuse a size that is too large.
  const std::array<Product, 2> room = {product};
  EXPECT_EQ(SrvFindByKey(slot, kShop, kProduct, 0, &room, sizeof room, &block), kBadRecordSize);
  EXPECT_EQ(SrvCursorOperation(slot, cursor, 0, sizeof room, &block), kBadRecordSize);
  EXPECT_EQ(SrvCursorDrop(slot, cursor), kOk);
  EXPECT_EQ(SrvBookmarkDrop(slot, bookmark), kOk);
}

TEST_F(ForwardingTest, ListsAndCounts) {
  std::array<Product, 2> bounds = {{{2, "", 0}, {4, "", 0}}};
  void* search = &bounds;
  const auto list = [&](auto find, uint32_t images) {
    size = images * kProductSize;
    return TakeIds(find(slot, &size, &search, &block, kShop, kProduct, kProductId), size);
  };
  for (const auto find : {SrvFindList, SrvFindListOr, SrvFind}) EXPECT_THAT(list(find, 2), ElementsAre(2, 4));
  EXPECT_THAT(list(SrvFindLess, 1), ElementsAre(2, 1));
  size = kProductSize;
  EXPECT_THAT(TakeIds(SrvFindBetween(slot, kShop, kProduct, &bounds[0], &bounds[1], &block, kProductId, &size), size),
              ElementsAre(2, 3, 4));
  EXPECT_THAT(TakeIds(SrvGetAllRec(slot, kShop, kProduct, &size, &block), size), ElementsAre(1, 2, 3, 4));

  EXPECT_EQ(SrvGetConditionedCount(slot, kShop, kProduct, &number, kProductSize, &bounds[0], &bounds[1], 0), kOk);
  EXPECT_EQ(number, 3U);
  EXPECT_EQ(SrvGetCount(slot, kShop, kProduct, &number), kOk);
  EXPECT_EQ(number, 4U);
  EXPECT_EQ(SrvGetRecSize(slot, kShop, kProduct, &number), kOk);
  EXPECT_EQ(number, kProductSize);
}

TEST_F(ForwardingTest, RelatedRecords) {
  void* related = &product;
  EXPECT_THAT(TakeIds(SrvLastRecEx(slot, kShop, kProduct, &kProductSize, &block, &size, &related)), ElementsAre(4));
  EXPECT_EQ(related, &product) << "No group is selected.";

  ASSERT_EQ(SrvNewRelationGroup(slot, kShop, kProduct), kOk);
  ASSERT_EQ(SrvAddChild(slot, kShop, kSale, kSaleProduct, kShop, kProduct, kProductId, 0), kOk);
  ASSERT_EQ(SrvAddRelationGroup(slot, kShop, kProduct), 1U);
  const auto productSold = [&] {
    const std::string lists = Take(kOk, related, size);
    constexpr size_t kHeadSize = 8;
    return lists.size() == kHeadSize + sizeof(Sale) ? LoadUnaligned<Sale>(&lists[kHeadSize]).product : 0;
  };
  for (const auto& [move, id, sold] :
       {std::tuple(&SrvFirstRecEx, 1, 1), {SrvNextRecEx, 2, 2}, {SrvLastRecEx, 4, 0}, {SrvPrevRecEx, 3, 3}}) {
    EXPECT_THAT(TakeIds(move(slot, kShop, kProduct, &kProductSize, &block, &size, &related)), ElementsAre(id));
    EXPECT_EQ(productSold(), sold);
  }
  product = {1, "", 0};
  ASSERT_EQ(SrvFindRecEx(slot, kShop, kProduct, kProductSize, &product, &size, &related), kOk);
  EXPECT_STREQ(product.title, "Teapot");
  EXPECT_EQ(productSold(), 1);
  EXPECT_EQ(TakeBlock(SrvGetList(slot, kShop, kSale, &size, &block)).size(), sizeof(Sale));
}

TEST_F(ForwardingTest, ChangesAndLocks) {
  const SrvLockRequest locks[] = {{kShop, kProduct, 'w'}, {kShop, -1, 'w'}};
  ASSERT_EQ(SrvBeginTransaction(slot, "T", 0, nullptr), kOk);
  for (const auto lock : {SrvAddToTransaction, SrvLockRecords}) {
    EXPECT_EQ(lock(slot, sizeof locks[0], locks), kOk);
    EXPECT_NE(lock(slot, sizeof locks, locks), kOk) << "The second request names no table.";
  }
  const auto imageOf = [&](const Product& values) {
    product = values;
    return &image;
  };
  EXPECT_EQ(SrvNew(slot, kShop, kProduct, &kProductSize, imageOf({5, "Spoon", 1}), 0, 0), kOk);
  EXPECT_EQ(SrvModify(slot, kShop, kProduct, &kProductSize, imageOf({1, "Pot", 2}), 0, 0), kOk);
  EXPECT_EQ(SrvModRec(slot, kShop, kProduct, kProductSize, imageOf({2, "Mug", 3})), kOk);
  EXPECT_EQ(SrvDelete(slot, kShop, kProduct, &kProductSize, imageOf({3, "", 0}), 0, 0), kOk);
  EXPECT_EQ(SrvDelRec(slot, kShop, kProduct, kProductSize, imageOf({4, "", 0})), kOk);
  Sale sale = {100, 0, 0, 0};
  void* saleImage = &sale;
  ASSERT_EQ(SrvDefineKey(slot, kShop, kSale, kSaleId), kOk);
  EXPECT_EQ(SrvIncFld(slot, kShop, kSale, kSaleQuantity, sizeof sale, &saleImage), kOk);
  EXPECT_EQ(sale.quantity, 2);
  EXPECT_EQ(SrvIncSysFld(slot, kShop, kSale, kSaleQuantity, &number), kOk);
  EXPECT_EQ(number, 2U);
  ASSERT_EQ(SrvEndTransaction(slot, 1), kOk);
  EXPECT_EQ(Csv("SELECT * FROM product"), "ID,TITLE,PRICE\n1,Pot,2\n2,Mug,3\n5,Spoon,1\n");

  int32_t id = 0;
  EXPECT_EQ(SrvGetNextId(slot, "sale_id", &id), kOk);
  EXPECT_GT(id, 100);

  char owner[16] = {};
  SrvLockRow* rows = nullptr;
  ASSERT_EQ(SrvLockRecord(slot, kShop, kProduct, 7), kOk);
  EXPECT_EQ(SrvWhoMadeLock(slot, kShop, kProduct, 7, owner), kOk);
  EXPECT_STREQ(owner, "SUPERVISOR");
  EXPECT_THAT(Take(SrvGetRecLocks(slot, &size, &rows), rows, size), HasSubstr("\7\0\0\0SUPERVISOR"s));
  EXPECT_EQ(SrvUnlockRecord(slot, kShop, kProduct, 7), kOk);
  EXPECT_EQ(Take(SrvGetRecLocks(slot, &size, &rows), rows, size), "");
}

TEST_F(ForwardingTest, BlobsDataFilesAndStreams) {
  constexpr int32_t kBlobs = KELDB_BLOBDB_NUMBER;
  const std::string content = "a\0blob"s;
  int32_t id = -1;
  for (const std::string& blob : {content, ""s}) {
    ASSERT_EQ(SrvNewBlobEx(slot, kBlobs, &id, static_cast<uint32_t>(blob.size()), blob.data()), kOk);
    EXPECT_EQ(TakeBlock(SrvFindBlobEx(slot, kBlobs, id, &size, &block)), blob);
    EXPECT_EQ(SrvDelBlobEx(slot, kBlobs, id), kOk);
  }

  // The key has no terminator, and the caller's bytes come back scrambled.
  const std::array key = {'1', '2', '9'};
  ASSERT_EQ(SrvSetCode(slot, key.size(), key.data()), kOk);
  for (const uint32_t offset : {0, 6}) {
    std::string written = content;
    void* data = written.data();
    ASSERT_EQ(SrvWriteData(slot, 6, &data, &number, 0, 0), kOk);
    EXPECT_EQ(number, offset);
    EXPECT_NE(written, content);
  }
  EXPECT_EQ(TakeBlock(SrvFindData(slot, &size, &block, 6, 6, 0, 0)), content);
  EXPECT_EQ(SrvFindData(slot, &size, &block, 1 << 30, 0, 0, 0), kFileReadError);

  const int32_t file =
      std::stoi(Csv("ALTER DATABASE ADD BLOBFILE 'docs.bin' AS docs; COMMIT; SELECT fb_id FROM fileblobs")
                    .substr(sizeof "FB_ID"));
  id = -1;
  ASSERT_EQ(SrvCreateBlobStream(slot, file, &id), kOk);
  EXPECT_EQ(SrvWriteBlobStream(slot, id, 6, content.data()), kOk);
  EXPECT_EQ(SrvCloseBlobStream(slot, id, 1), kOk);
  ASSERT_EQ(SrvCreateBlobStream(slot, file, &id), kOk);
  EXPECT_EQ(TakeBlock(SrvReadBlobStream(slot, id, &size, &block)), content);
  EXPECT_EQ(SrvReadBlobStream(slot, id, &size, &block), kEndOfList);
  EXPECT_EQ(SrvDestroyBlobStream(slot, id), kOk);
}

TEST_F(ForwardingTest, LongFieldsCrossWholeBothWays) {
  // From this length on a field is sent from where it lies, by the client library and by the host.
  constexpr size_t kLong = host::Pieces::kLongField;
  constexpr int32_t kBlobs = KELDB_BLOBDB_NUMBER;
  const std::array key = {'1', '2', '9'};
  ASSERT_EQ(SrvSetCode(slot, key.size(), key.data()), kOk);
  for (const size_t length : {kLong - 1, kLong, 3 * kLong + 5}) {
    std::string blob(length, '\0');
    for (size_t i = 0; i < length; ++i) blob[i] = static_cast<char>(i * 131 % 251);
    int32_t id = -1;
    ASSERT_EQ(SrvNewBlobEx(slot, kBlobs, &id, static_cast<uint32_t>(length), blob.data()), kOk);
    EXPECT_EQ(TakeBlock(SrvFindBlobEx(slot, kBlobs, id, &size, &block)), blob) << length;
    EXPECT_EQ(SrvDelBlobEx(slot, kBlobs, id), kOk);

    // The server scrambles the caller's bytes in place, so they travel both ways.
    std::string written = blob;
    void* data = written.data();
    ASSERT_EQ(SrvWriteData(slot, static_cast<uint32_t>(length), &data, &number, 0, 0), kOk);
    EXPECT_NE(written, blob) << length;
    EXPECT_EQ(TakeBlock(SrvFindData(slot, &size, &block, static_cast<uint32_t>(length), number, 0, 0)), blob) << length;
  }
}

TEST_F(ForwardingTest, UsersFilesAndVersions) {
  SrvUserInfo user{};
  EXPECT_EQ(SrvGetUserInfo(slot, &user), kOk);
  EXPECT_EQ(std::tuple(ReadTextField(user.alias), user.active), std::tuple("shop", 1));
  EXPECT_EQ(SrvGetCookie(slot, &number), kOk);
  EXPECT_NE(number, 0U);

  std::array<uint8_t, 265> statistic;
  statistic.fill(0xFF);
  EXPECT_EQ(SrvRaimaStatistic(slot, slot, 0, &statistic), kOk);
  EXPECT_THAT(std::span(statistic).last(2), ElementsAre(0, 0xFF));
  std::array<uint32_t, 4> version = {9, 9, 9, 9};
  EXPECT_EQ(SrvGetKelVersion(&number, sizeof version, version.data()), kOk);
  EXPECT_EQ(std::tuple(number, version[0], version[3]), std::tuple(1, 1, 0));

  WriteWholeFile(home_ + "db/shop/company.dat", "Tea\0Ltd"s);
  ASSERT_EQ(SrvSetServerParam(slot, "regcompdatafname", "company.dat"), kOk);
  EXPECT_EQ(TakeBlock(SrvGetCompanyDataFile(Login(), &block, &size)), "Tea\0Ltd"s);
  EXPECT_EQ(SrvWriteDbLog(slot, 1, 0, "kettle", "boils"), kOk);
  EXPECT_THAT(ReadWholeFile(home_ + "db/shop/kedblog/kedbsrv.dav"), testing::ContainsRegex("kettle.*boils"));
}

// A refused request has made the slot's SQL object all the same, so that its texts can be asked for at once.
TEST_F(ForwardingTest, ARefusedSqlRequestLeavesTheSqlObjectMade) {
  constexpr uint32_t kUnknownOperation = 74;
  constexpr uint32_t kStoreOperation = KELDB_SQL_STORE;
  for (const auto& [sqlText, operation, refusal] :
       {std::tuple<const char*, uint32_t, SrvResult>("PRINT 1;", kUnknownOperation, kBadQuery),
        {nullptr, kStoreOperation, kBadPointer}}) {
    const SrvSlot fresh = Login();
    EXPECT_EQ(SrvSqlOperation(fresh, sqlText, operation), refusal);
    ASSERT_EQ(SrvSqlGetResultText(fresh, &text), kOk) << operation;
    EXPECT_STREQ(text, "");
    SrvFreePtr(std::exchange(text, nullptr));
    EXPECT_EQ(SrvLogoffUser(fresh), kOk);
  }
}

TEST_F(ForwardingTest, SqlTextsAndPlugins) {
  ASSERT_EQ(SrvSqlOperation(slot, "PRINT 'open", 73), kOk);
  ASSERT_EQ(SrvSqlOperation(slot, nullptr, 72), kOk);
  ASSERT_EQ(SrvSqlGetResultText(slot, &text), kOk);
  EXPECT_THAT(text, HasSubstr("row: 1"));
  SrvFreePtr(std::exchange(text, nullptr));

  // This failure hands out a text, and clears the other output.
  int32_t db = 0;
  int32_t recType = 0;
  block = &product;
  EXPECT_EQ(SrvSqlGetResult(slot, &db, &recType, &block, &size, &text), kNotInitialized);
  EXPECT_EQ(block, nullptr);
  EXPECT_STREQ(text, "");
  SrvFreePtr(text);

  WriteWholeFile(home_ + "plugins/journal.so", ReadWholeFile(KELDB_JOURNAL_PLUGIN));
  Csv("INSERT INTO extdll (dllid, name, vermajor) VALUES (1, 'journal', 1);"
      "INSERT INTO extfunc (fncid, dllid, name) VALUES (1, 1, 'CountChanges'); COMMIT");
  ASSERT_EQ(SrvOpenExtPackage(slot, "journal"), kOk);
  size = kProductSize;
  EXPECT_EQ(TakeBlock(SrvCallExtFnc(slot, "journal", "CountChanges", &product, &block, &size)), "0\0"s);
  EXPECT_EQ(SrvCloseExtPackage(slot, "journal"), kOk);
}

}  // namespace
}  // namespace keldb::test
