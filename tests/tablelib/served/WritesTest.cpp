#include <array>

#include "tablelib/served/ServedShop.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

using OldBlob = DbDesc::OldBlob;

class WritesTest : public ServedShop {
 protected:
  Texts Stored(std::string_view field) const { return client.Table("SHOP", "ITEM").All(field); }
  int32_t PhotoId() const { return item.FieldByName("photo").AsLong(); }
  void SetPhoto(std::string_view data, OldBlob old) { shop.NewBlobByField("item", "photo", AsBytes(data), old); }

  std::string Blob(int32_t blobId) const {
    const std::optional<Bytes> data = shop.FindBlob(blobId);
    return data ? std::string(AsText(*data)) : "(none)";
  }
};

TEST_F(WritesTest, RecordsAreStoredChangedAndDeleted) {
  InsertItems();
  EXPECT_EQ(Failure([&] { item.NewRec(); }), "10005 ITEM");
  EXPECT_EQ(ShownId(), 20);

  item.SetPrimaryKey();
  EXPECT_TRUE(item.FieldByName("stock").SetShort(1).Store());
  item.FieldByName("id") = 10;
  EXPECT_TRUE(item.DelRec(IfMissing::kThrow));
  EXPECT_FALSE(item.ModRec(IfMissing::kAnswer));
  EXPECT_EQ(Failure([&] { item.DelRec(IfMissing::kThrow); }), "10002 ITEM");
  EXPECT_EQ(Stored("STOCK"), (Texts{"5", "5", "1"}));

  item.Truncate();
  EXPECT_EQ(item.GetCount(), 0);
}

TEST_F(WritesTest, ANewRecordShowsTheIdThatTheServerGaveIt) {
  const int32_t number = server.AddTablespace(R"(<tablespace name="DESK">
      <table name="COUNTERS"><field name="NEXT" type="long"/></table>
      <table name="NOTE"><field name="ID" type="long" counter="COUNTERS.NEXT"/></table></tablespace>)");
  ASSERT_TRUE(map.OpenDb("desk", number, {.checkObjects = true}));
  DavTable counters(&map.Find("desk"), "counters");
  DavTable note(&map.Find("desk"), "note");
  Insert(counters, {{"500"}});
  note.NewRec();
  EXPECT_EQ(note.FieldByName("id").AsLong(), 500);
}

// A record of several kilobytes is copied for the server call otherwise than a small one.
TEST_F(WritesTest, AWideRecordIsWrittenFoundAndKeptWhenAWriteFails) {
  const int32_t number = server.AddTablespace(R"(<tablespace name="DESK">
      <table name="NOTE"><field name="ID" type="long" key="unique"/>
      <field name="BODY" type="char" length="3000"/></table></tablespace>)");
  ASSERT_TRUE(map.OpenDb("desk", number, {.checkObjects = true}));
  DavTable note(&map.Find("desk"), "note");
  const std::string stored(2999, 'a');
  const std::string refused(2999, 'b');
  Insert(note, {{"1", stored}});

  Fill(note, {"1", refused});
  EXPECT_EQ(Failure([&] { note.NewRec(); }), "10005 NOTE");
  EXPECT_EQ(note.FieldByName("body").AsText(), refused);

  note.FieldByName("body").SetText("");
  ASSERT_TRUE(note.FindRecByKey("id"));
  EXPECT_EQ(note.FieldByName("body").AsText(), stored);
}

TEST_F(WritesTest, WritingByPrimaryKeyRestoresTheKeyOnEveryRoad) {
  InsertItems();
  item.AddTableOption(TableOption::kWriteByPrimaryKey);
  item.SetKey("name");
  Fill(item, {"40", "nut", "0"});
  EXPECT_TRUE(item.ModRec(IfMissing::kThrow));
  EXPECT_EQ(Stored("STOCK"), (Texts{"5", "7", "0", "9"}));

  Fill(item, {"99"});
  EXPECT_EQ(Failure([&] { item.DelRec(IfMissing::kThrow); }), "10002 ITEM");
  shop.QueueBlob("item", "photo", AsBytes("x"), DbDesc::BlobOperation::kNew);
  ASSERT_EQ(SrvCloseDb(client, 13), kOk);
  EXPECT_EQ(Failure([&] { item.ModRec(IfMissing::kThrow); }), "10004 ID: 0");
  EXPECT_EQ(item.GetKey(), "NAME");
  item.Move(Step::kFirst);
  EXPECT_EQ(ShownId(), 20);

  shop.AddTableOption("sample", TableOption::kWriteByPrimaryKey);
  EXPECT_EQ(Failure([&] { shop.ModRec("sample", IfMissing::kAnswer); }), "10028 SAMPLE");
}

TEST_F(WritesTest, AFieldsBlobIsStoredReplacedAndDeleted) {
  item.FieldByName("photo") = kNoBlob;
  SetPhoto("first", OldBlob::kDelete);
  const int32_t first = PhotoId();
  SetPhoto(std::string(50000, 'x'), OldBlob::kDelete);
  EXPECT_EQ(shop.FindBlobByField("item", "photo"), Bytes(50000, 'x'));
  EXPECT_EQ(Blob(first), "(none)");

  int32_t second = PhotoId();
  EXPECT_TRUE(shop.DelBlobByField("item", "photo"));
  EXPECT_EQ(PhotoId(), kNoBlob);
  EXPECT_FALSE(shop.DelBlob(second));
}

TEST_F(WritesTest, AReplacementThatCannotBeStoredKeepsTheOldBlob) {
  int32_t blobId = kNoBlob;
  shop.NewBlob(blobId, AsBytes("precious"), OldBlob::kKeep);

  // Holding the blob database's id counters stops new blobs, but not deletes.
  const TestClient blocker = server.LoginInternal();
  const SrvLockRequest counters{40, 10000, 'w'};
  ASSERT_EQ(SrvOpenDbEx(blocker, counters.db, "BLOBDB"), kOk);
  ASSERT_EQ(SrvBeginTransaction(blocker, "block", sizeof counters, &counters), kOk);

  server.AddUser("ANNA", "ALL ON BLOBDB");
  SrvInitBlock block = ConnectBlock("ANNA");
  block.timeout = 1;
  const TestClient anna(block);
  DbDesc annas = MapOf(anna).Find("shop");
  annas.BeginTransaction("replace", IfActive::kThrow);
  EXPECT_THAT(Failure([&] { annas.NewBlob(blobId, AsBytes("new"), OldBlob::kDelete); }), testing::StartsWith("10054"));
  annas.EndTransaction(TransactionEnd::kCommit);
  ASSERT_EQ(SrvEndTransaction(blocker, 0), kOk);
  EXPECT_EQ(Blob(blobId), "precious");
}

TEST_F(WritesTest, HeldBackBlobsFollowTheRecord) {
  item.AddTableOption(TableOption::kHoldBlobsUntilWritten);
  item.SetPrimaryKey();
  Fill(item, {"1", "nut", "0", "0", "-1"});
  SetPhoto("first", OldBlob::kKeep);
  shop.NewRec("line");
  EXPECT_EQ(PhotoId(), kNoBlob);
  item.NewRec();
  const int32_t first = PhotoId();
  EXPECT_EQ(Stored("PHOTO"), Texts{std::to_string(first)});

  // The stored record still names the blob when its change fails.
  shop.DelBlobByField("item", "photo");
  item.FieldByName("id") = 2;
  EXPECT_FALSE(item.ModRec(IfMissing::kAnswer));
  EXPECT_EQ(Blob(first), "first");

  // A delete and a new blob make one replacement, whose data is the latest even when that is empty.
  item.Move(Step::kFirst);
  SetPhoto("draft", OldBlob::kKeep);
  shop.DelBlobByField("item", "PHOTO");
  SetPhoto("", OldBlob::kKeep);
  EXPECT_TRUE(item.ModRec(IfMissing::kThrow));
  EXPECT_EQ(Blob(first), "(none)");
  EXPECT_EQ(Blob(PhotoId()), "");
  EXPECT_TRUE(item.GetTableOptions().contains(TableOption::kHoldBlobsUntilWritten));
}

TEST_F(WritesTest, DataBlocksAndStreamsReadBack) {
  client.Sql("ALTER DATABASE ADD BLOBFILE 'docs.bin' AS DOCS;");
  map.ReadTablespaces();
  const int32_t file = shop.FindFileBlobAlias("docs", IfMissing::kThrow);

  constexpr auto kRegistered = DbDesc::DataFileKind::kRegistered;
  std::array<uint8_t, 3> block = {1, 2, 3};
  EXPECT_EQ(shop.WriteData(block, kRegistered, file), 0);
  block = {4, 5, 6};
  EXPECT_EQ(shop.WriteData(block, kRegistered, file), 3);
  shop.FindData(0, block, kRegistered, file);
  EXPECT_THAT(block, testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(Failure([&] { shop.FindData(0, block, kRegistered); }), "2003 -1");
  EXPECT_EQ(Failure([&] { shop.WriteData(block, DbDesc::DataFileKind::kFirstReserved, 1); }), "2001 1");

  int32_t blobId = kNoBlob;
  shop.CreateBlobStream(file, blobId);
  shop.WriteBlobStream(blobId, AsBytes("one"));
  shop.WriteBlobStream(blobId, AsBytes("two"));
  shop.CloseBlobStream(blobId, DbDesc::StreamEnd::kStore);
  shop.CreateBlobStream(file, blobId);
  Texts pieces;
  while (const std::optional<Bytes> piece = shop.ReadBlobStream(blobId)) pieces.emplace_back(AsText(*piece));
  EXPECT_EQ(pieces, (Texts{"one", "two"}));
  shop.DestroyBlobStream(blobId);
  EXPECT_EQ(Failure([&] { shop.ReadBlobStream(blobId); }), "10002 " + std::to_string(blobId));
}

TEST_F(WritesTest, TransactionsCommitOrRollBack) {
  EXPECT_TRUE(item.BeginTransaction("outer", IfActive::kThrow));
  EXPECT_FALSE(map.BeginTransactionChecked("inner", IfActive::kAnswer));
  EXPECT_EQ(Failure([&] { item.BeginTransaction("inner", IfActive::kThrow); }), "10023 inner");
  Insert(item, {{"1"}});
  item.EndTransaction(TransactionEnd::kRollback);

  EXPECT_EQ(Failure([&] { map.LockRecords({{"item", "w"}}); }), "10055");
  EXPECT_EQ(map.BeginTransaction("second"), kOk);
  map.LockRecords({{"item", "w"}, {"shop.line", "r"}});
  Insert(item, {{"2"}});
  map.EndTransactionChecked(TransactionEnd::kCommit);
  EXPECT_EQ(Stored("ID"), Texts{"2"});
}

TEST_F(WritesTest, RecordLocksNameTheirOwner) {
  std::string owner;
  EXPECT_TRUE(shop.GetLockList().empty());
  EXPECT_TRUE(item.LockRecord(7, owner));
  EXPECT_FALSE(item.LockRecord(7, owner));
  EXPECT_EQ(owner, "SUPERVISOR");
  const std::vector<SrvLockRow> locks = shop.GetLockList();
  ASSERT_EQ(locks.size(), 1);
  EXPECT_EQ(int32_t{locks[0].address}, 7);
  EXPECT_TRUE(item.UnlockRecord(7));
  EXPECT_FALSE(item.UnlockRecord(7));
  EXPECT_FALSE(item.WhoMadeLock(7, owner));
}

TEST_F(WritesTest, IdsComeFromTheTablesSequence) {
  EXPECT_EQ(Failure([&] { item.GetNextId(); }), "10002 SHOP_item_NextID");
  client.Sql("CREATE SEQUENCE TICKETS;");
  item.SetIdSequenceName("TICKETS");
  const int32_t first = item.GetNextId();
  EXPECT_EQ(item.GetNextId(), first + 1);
}

}  // namespace
}  // namespace keldb::test
