#include <functional>
#include <string>
#include <vector>

#include "server/exports/ShopTest.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using testing::ElementsAre;
using RecordExportsTest = ShopTest;

TEST_F(RecordExportsTest, ChangesLastAndEachFindAndMoveReachesItsRecord) {
  Image image = items_.Make({{"ID", "5"}, {"NAME", "jar"}});
  void* record = image.data();
  ASSERT_EQ(SrvNew(anna_, db_, items_.recType, &items_.size, &record, 0, 0), kOk);
  EXPECT_EQ(items_.New({{"ID", "5"}}), kDuplicateKey);
  items_.Set(image, "STOCK", "7");
  ASSERT_EQ(SrvModify(anna_, db_, items_.recType, &items_.size, &record, 0, 0), kOk);
  ASSERT_EQ(SrvIncFld(anna_, db_, items_.recType, items_.Field("STOCK"), items_.size, &record), kOk);
  items_.Set(image, "ID", "2");
  ASSERT_EQ(SrvDelete(anna_, db_, items_.recType, &items_.size, &record, 0, 0), kOk);
  uint32_t old = 9;
  ASSERT_EQ(SrvIncSysFld(anna_, db_, items_.recType, items_.Field("STOCK"), &old), kOk);
  EXPECT_EQ(old, 0);

  anna_.Logoff();
  server_.Restart();
  const TestClient anna = server_.Login("ANNA");
  const TestTable items = anna.Table("SHOP", "ITEM");
  EXPECT_THAT(items.All("STOCK"), ElementsAre("1", "0", "8"));
  ASSERT_EQ(items.DefineKey("ID"), kOk);

  const auto find = [&](TestTable::RecordExport call, const char* id) {
    image = items.Make({{"ID", id}});
    return items.Apply(call, image) == kOk ? items.Get(image, "NAME") : "-";
  };
  const auto move = [&](TestTable::RecordExport call) {
    return items.Move(call, image) == kOk ? items.Get(image, "NAME") : "-";
  };
  EXPECT_EQ(find(SrvFindRec, "4"), "-");
  EXPECT_EQ(find(SrvFindRecNext, "4"), "jar");
  EXPECT_EQ(find(SrvFindRecPrev, "4"), "cup");
  EXPECT_EQ(move(SrvPrevRec), "pen");
  EXPECT_EQ(move(SrvLastRec), "jar");
  EXPECT_EQ(move(SrvFirstRec), "pen");
  EXPECT_EQ(move(SrvNextRec), "cup");
  EXPECT_EQ(SrvStepToRelative(anna, db_, items.recType, 1), kOk);
  EXPECT_EQ(move(SrvReadCurrentRec), "jar");
  const int32_t key = 3;
  ASSERT_EQ(SrvFindByKey(anna, db_, items.recType, 0, &key, items.size, &record), kOk);
  EXPECT_EQ(items.Get(TakeBuffer(record, items.size), "NAME"), "cup");
}

TEST_F(RecordExportsTest, ListsAndCountsTakeTheirArgumentsInTheirOwnOrders) {
  const int32_t id = items_.Field("ID");
  const auto list = [&](decltype(SrvFindList)* call, Image search) {
    auto size = static_cast<uint32_t>(search.size());
    void* values = search.data();
    void* result = nullptr;
    Require(call(anna_, &size, &values, &result, db_, items_.recType, id), "The list");
    return items_.Column(TakeBuffer(result, size), "ID");
  };
  const Image two = items_.Make({{"ID", "2"}});
  const Image three = items_.Make({{"ID", "3"}});
  for (const auto call : {SrvFindList, SrvFindListOr, SrvFind})
    EXPECT_THAT(list(call, three + two), ElementsAre("3", "2"));
  EXPECT_THAT(list(SrvFindGreater, two), ElementsAre("2", "3"));
  EXPECT_THAT(list(SrvFindLess, two), ElementsAre("2", "1"));

  uint32_t size = items_.size;
  void* result = nullptr;
  ASSERT_EQ(SrvFindBetween(anna_, db_, items_.recType, two.data(), three.data(), &result, id, &size), kOk);
  EXPECT_THAT(items_.Column(TakeBuffer(result, size), "ID"), ElementsAre("2", "3"));
  uint32_t count = 0;
  EXPECT_EQ(SrvGetConditionedCount(anna_, db_, items_.recType, &count, items_.size, two.data(), three.data(), 0), kOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SrvGetCount(anna_, db_, items_.recType, &count), kOk);
  EXPECT_EQ(count, 3);
}

TEST_F(RecordExportsTest, RelatedRecordsComeBehindTheirHeadersWhileTheRightLasts) {
  server_.AddUser("BELA", "SELECT ON SHOP.ITEM");
  const TestClient admin = server_.LoginInternal();
  const TestClient bela = server_.Login("BELA");
  const int32_t type = bela.Table("SHOP", "ITEM").recType;
  const auto addChild = [&] {
    return SrvAddChild(bela, db_, sales_.recType, sales_.Field("ITEM"), db_, type, items_.Field("ID"), 0);
  };
  void* record = nullptr;
  void* related = nullptr;
  uint32_t size = 99;
  ASSERT_EQ(SrvFirstRecEx(bela, db_, type, &items_.size, &record, &size, &related), kOk);
  EXPECT_EQ(items_.Get(TakeBuffer(record, items_.size), "ID"), "3");
  EXPECT_EQ(size, 0);
  EXPECT_EQ(related, nullptr);

  ASSERT_EQ(SrvNewRelationGroup(bela, db_, type), kOk);
  EXPECT_EQ(addChild(), kAccessDenied);
  admin.Sql("GRANT SELECT ON SHOP.SALE TO BELA;");
  ASSERT_EQ(addChild(), kOk);
  ASSERT_EQ(SrvAddRelationGroup(bela, db_, type), 1);
  ASSERT_EQ(SrvNextRecEx(bela, db_, type, &items_.size, &record, &size, &related), kOk);
  SrvFreePtr(record);
  const std::string lists = TakeBuffer(related, size);
  EXPECT_EQ(LoadUnaligned<int16_t>(&lists[0]), db_);
  EXPECT_EQ(LoadUnaligned<int16_t>(&lists[2]), sales_.recType);
  EXPECT_THAT(sales_.Column(lists.substr(8), "ID"), ElementsAre("10", "12"));

  admin.Sql("REVOKE SELECT ON SHOP.SALE FROM BELA;");
  record = related = nullptr;
  EXPECT_EQ(SrvLastRecEx(bela, db_, type, &items_.size, &record, &size, &related), kAccessDenied);
  EXPECT_EQ(SrvGetList(bela, db_, sales_.recType, &size, &related), kAccessDenied);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(related, nullptr);
}

TEST_F(RecordExportsTest, ACursorAndABookmarkKeepTheirPlaceWhereverTheTableGoes) {
  const TestClient admin = server_.LoginInternal();
  const TestTable items = admin.Table("SHOP", "ITEM");
  int32_t cursor = 0;
  int32_t bookmark = 0;
  ASSERT_EQ(SrvCursorCreate(admin, db_, items.recType, items.Field("NAME"), &cursor), kOk);
  const auto step = [&](uint32_t op) {
    void* record = nullptr;
    const SrvResult result = SrvCursorOperation(admin, cursor, op, items.size, &record);
    return result == kOk ? items.Get(TakeBuffer(record, items.size), "NAME") : std::to_string(result);
  };
  EXPECT_EQ(step(2), "10062");
  EXPECT_EQ(step(0), "cup");
  ASSERT_EQ(SrvBookmarkCreate(admin, db_, items.recType, &bookmark), kOk);

  Image image;
  ASSERT_EQ(items.DefineKey("ID"), kOk);
  ASSERT_EQ(items.Move(SrvFirstRec, image), kOk);
  EXPECT_EQ(step(2), "ink");
  EXPECT_EQ(step(3), "pen");
  EXPECT_EQ(step(2), "10002");
  EXPECT_EQ(step(1), "ink");
  EXPECT_EQ(step(5), "2005");
  EXPECT_EQ(SrvBookmarkOperation(admin, bookmark, 0), kOk);
  EXPECT_EQ(step(4), "cup");

  EXPECT_EQ(SrvBookmarkOperation(admin, bookmark, 2), kBadMoveDirection);
  EXPECT_EQ(SrvBookmarkOperation(admin, cursor, 0), kMissingObject);
  EXPECT_EQ(SrvBookmarkDrop(anna_, bookmark), kNotFound);
  EXPECT_EQ(SrvCursorDrop(admin, cursor), kOk);
  EXPECT_EQ(step(0), "8");
}

TEST_F(RecordExportsTest, AnyFlagButZeroCommitsAndABlobLockCoversTheBlobDatabase) {
  server_.LoginSupervisor().Sql("GRANT SELECT, INSERT, DELETE ON BLOBDB TO anna;");
  for (const uint32_t commit : {0U, 0x10000U}) {
    const SrvLockRequest locks[] = {{13, 0, 'w'}, {db_, items_.recType, 'w'}, {77, 0, 'w'}};
    ASSERT_EQ(SrvBeginTransaction(anna_, "t", 20, locks), kOk);  // Two requests and two stray bytes.
    ASSERT_EQ(items_.New({{"ID", std::to_string(commit)}}), kOk);
    EXPECT_EQ(SrvUnlockRecords(anna_), kTransactionActive);
    ASSERT_EQ(SrvEndTransaction(anna_, commit), kOk);
  }
  EXPECT_THAT(items_.All("ID"), ElementsAre("3", "1", "2", "65536"));

  SrvInitBlock impatient = ConnectBlock("SUPERVISOR", kAdminPassword);
  impatient.timeout = 1;
  const TestClient other(impatient);
  const SrvLockRequest blobs = {13, 0, 'r'};
  ASSERT_EQ(SrvLockRecords(anna_, sizeof blobs, &blobs), kOk);
  int32_t id = -1;
  EXPECT_NE(SrvNewBlob(other, &id, 3, "abc"), kOk);
  ASSERT_EQ(SrvUnlockRecords(anna_), kOk);
  ASSERT_EQ(SrvNewBlob(other, &id, 3, "abc"), kOk);
  void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(SrvFindBlob(anna_, id, &size, &data), kOk);
  EXPECT_EQ(TakeBuffer(data, size), "abc");
  EXPECT_EQ(SrvDelBlobEx(anna_, db_, id), kDatabaseClosed);
  EXPECT_EQ(SrvDelBlob(anna_, id), kOk);
  EXPECT_EQ(SrvFindBlob(anna_, id, &size, &data), kNotFound);
}

TEST_F(RecordExportsTest, RecordLocksNameTheirOwner) {
  ASSERT_EQ(SrvLockRecord(anna_, db_, items_.recType, 42), kOk);
  char owner[16];
  ASSERT_EQ(SrvWhoMadeLock(anna_, db_, items_.recType, 42, owner), kOk);
  EXPECT_STREQ(owner, "ANNA");
  SrvLockRow* rows = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(SrvGetRecLocks(anna_, &bytes, &rows), kOk);
  ASSERT_EQ(bytes, sizeof *rows);
  EXPECT_EQ(rows->owner, "ANNA " + std::to_string(anna_.slot()));
  SrvFreePtr(rows);
  EXPECT_EQ(SrvUnlockRecord(anna_, db_, items_.recType, 42), kOk);
  EXPECT_EQ(SrvWhoMadeLock(anna_, db_, items_.recType, 42, owner), kNotFound);
}

TEST_F(RecordExportsTest, BadArgumentsAreAnsweredAndChangeNothing) {
  const int32_t type = items_.recType;
  Image image = items_.Make({{"ID", "9"}});
  void* record = image.data();
  std::vector<char> oneByte(1);
  void* tiny = oneByte.data();
  void* none = nullptr;
  uint32_t size = items_.size;
  char buffer[264];
  const TestTable users = anna_.Table("SYSDB", "DBUSER");

  for (const SrvSlot slot : {31U, 32U, 10014U, 0xFFFFFFFFU}) {
    EXPECT_EQ(SrvNewRec(slot, db_, type, size, &record), kNoSuchUser);
    EXPECT_EQ(SrvRaimaStatistic(anna_, slot, 0, buffer), kNoSuchUser);
    EXPECT_EQ(SrvRaimaStatistic(slot, anna_, 0, buffer), kAccessDenied);
    EXPECT_EQ(SrvLogoffUser(slot), kNoSuchUser);
  }
  for (const int32_t db : {-1, 5, 100, 0x10000 + db_}) {
    int32_t id = 0;
    EXPECT_EQ(SrvNewRec(anna_, db, type, size, &record), kDatabaseClosed);
    EXPECT_EQ(SrvFindRec(anna_, db, type, size, &record), kDatabaseClosed);
    EXPECT_EQ(SrvAddParent(anna_, db, type, 0, db_, type, 0, 0), kDatabaseClosed);
    EXPECT_EQ(SrvAddParent(anna_, db_, type, 0, db, type, 0, 0), kDatabaseClosed);
    EXPECT_EQ(SrvCursorCreate(anna_, db, type, 0, &id), kDatabaseClosed);
  }
  EXPECT_EQ(SrvNewRec(anna_, db_, 9999, size, &record), kBadTableId);
  EXPECT_EQ(SrvModRec(anna_, users.db, users.recType, 1, &tiny), kBadRecordSize);
  EXPECT_EQ(SrvFindRec(anna_, db_, type, 1, &tiny), kBadRecordSize);
  EXPECT_EQ(SrvOpenDb(anna_, 16), kNoSuchDatabase);
  EXPECT_EQ(SrvOpenDbExA(anna_, 5, "../TESTDB/SYSDB", 0), kNoSuchDatabase);
  EXPECT_THAT((std::vector{
                  SrvNewRec(anna_, db_, type, size, nullptr),
                  SrvNewRec(anna_, db_, type, size, &none),
                  SrvNew(anna_, db_, type, nullptr, &record, 0, 0),
                  SrvFirstRec(anna_, db_, type, size, nullptr),
                  SrvFindList(anna_, &size, &none, &record, db_, type, 0),
                  SrvFindList(anna_, nullptr, &record, &none, db_, type, 0),
                  SrvBeginTransaction(anna_, nullptr, 0, nullptr),
                  SrvWriteData(anna_, 1, &none, &size, 0, 0),
                  SrvSetCode(anna_, 0, nullptr),
                  SrvInitUserEx(31, nullptr),
                  SrvCreateDatabase(0, "X", nullptr, ""),
              }),
              testing::Each(kBadPointer));
  EXPECT_THAT(items_.All("ID"), ElementsAre("3", "1", "2"));
}

TEST_F(RecordExportsTest, SqlIsParsedButNotRun) {
  char* text = nullptr;
  EXPECT_EQ(SrvSqlGetResultText(anna_, &text), kNotInitialized);
  EXPECT_EQ(SrvSqlOperation(anna_, "DELETE FROM ITEM;", 71), kOk);
  EXPECT_THAT(items_.All("ID"), ElementsAre("3", "1", "2"));
  EXPECT_EQ(SrvSqlOperation(anna_, nullptr, 73), kBadPointer);
  EXPECT_EQ(SrvSqlOperation(anna_, "x", 74), kBadQuery);

  const auto resultText = [&] {
    Require(SrvSqlGetResultText(anna_, &text), "SrvSqlGetResultText");
    return TakeBuffer(text, std::string_view(text).size());
  };
  EXPECT_EQ(SrvSqlOperation(anna_, "SELECT 'unfinished", 73), kOk);
  EXPECT_EQ(resultText(), "");
  EXPECT_EQ(SrvSqlOperation(anna_, nullptr, 72), kOk);
  EXPECT_NE(resultText(), "");

  int32_t db = 0;
  int32_t type = 0;
  void* rows = &db;
  uint32_t size = 0;
  EXPECT_EQ(SrvSqlGetResult(anna_, &db, &type, &rows, &size, &text), kNotInitialized);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(TakeBuffer(text, 1), std::string(1, '\0'));
}

TEST_F(RecordExportsTest, FilesOfTheDatabaseDirectoryAreDescribedButNoOthers) {
  WriteWholeFile(server_.DbPath() + "long.dat", "0123456789abWXYZ!");
  WriteWholeFile(server_.DbPath() + "short.dat", "0123456789abWXY");
  uint32_t first = 1;
  uint32_t size = 0;
  uint32_t word = 0;
  ASSERT_EQ(SrvGetV3FileInfo(0, kDatabase, "LONG.DAT", &first, &size, &word), kOk);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(size, 17);
  EXPECT_EQ(AsText(&word, 4), "WXYZ");
  for (const std::string& file :
       std::vector<std::string>{"short.dat", "..\\..\\diruzi.xml", server_.home() / "diruzi.xml"}) {
    EXPECT_EQ(SrvGetV3FileInfo(0, kDatabase, file.c_str(), &first, &size, &word), kFileReadError) << file;
  }
  EXPECT_EQ(SrvGetV3FileInfo(0, "NOWHERE", "long.dat", &first, &size, &word), kNoSuchService);

  void* buffer = nullptr;
  ASSERT_EQ(SrvGetAllBinaryDescriptor(0, kDatabase, &buffer, &size), kOk);
  std::string expected("\3\0\0\0", 4);
  for (std::string name : {"BLOBDB", "SHOP", "SYSDB"}) {
    const std::string image = ReadWholeFile(server_.DbPath() + name + ".dbd");
    const auto imageSize = static_cast<uint32_t>(image.size());
    name.resize(260);
    expected += name.append(AsText(&imageSize, 4)) + image;
  }
  EXPECT_EQ(TakeBuffer(buffer, size), expected);

  EXPECT_EQ(SrvGetCompanyDataFile(anna_, &buffer, &size), kFileReadError);
  ASSERT_EQ(SrvSetServerParam(server_.LoginSupervisor(), "regcompdatafname", "long.dat"), kOk);
  ASSERT_EQ(SrvGetCompanyDataFile(server_.LoginSupervisor(), &buffer, &size), kOk);
  EXPECT_EQ(TakeBuffer(buffer, size), "0123456789abWXYZ!");
}

}  // namespace
}  // namespace keldb::test
