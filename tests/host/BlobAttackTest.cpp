// Blobs and blob files attacked by ordinary users of a served database, through the client library and `keldb sql`.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Shop.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/container/Bytes.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/KelExcept.h"
#include "utils/error/ResultCode.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

constexpr int32_t kBlobs = KELDB_BLOBDB_NUMBER;
constexpr int32_t kBlobHeads = 10001;
// Passed as the mode of SrvWriteData and SrvFindData, it makes their kind argument the id of a
// registered blob file; the reserved data files are reached below with kind 0 and mode 0.
constexpr uint32_t kRegistered = 2;

// The bytes of a block that a call has handed out, or its code when it has failed.
std::string Take(SrvResult result, void*& block, uint32_t size) {
  // A failure comes back as the code in decimal, so that one comparison covers both outcomes: a
  // blob that is gone reads as "10002".
  if (result != kOk) return std::to_string(result);
  // The caller's pointer is nulled as the buffer adopts the block, so that nobody uses or frees it
  // a second time.
  return std::string(AsText(MallocBuffer::Adopt(std::exchange(block, nullptr), size).bytes()));
}

class BlobAttackTest : public ShopTest {
 protected:
  // EVE starts with no grant at all. DAVE holds ALTER_DATABASE, so what he is refused later is the
  // file name and not the right to register one.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", "-c",
          "CREATE USER eve IDENTIFIED BY "s + kPassword + "; CREATE USER dave IDENTIFIED BY " + kPassword +
              "; GRANT ALTER_DATABASE TO dave;"});
    StartServer();
    supervisor_ = Login();
  }

  static SrvSlot LoginAs(const std::string& user) { return LoginWith(Block(user)); }

  // Registers a blob file as SUPERVISOR and answers its id.
  int32_t Register(const std::string& name, const std::string& alias) {
    // The output is "FB_ID", a newline and the number. The sizeof counts the five letters and the
    // terminating zero, 6 in all, which is just where the number starts behind the newline.
    return std::stoi(Csv("ALTER DATABASE ADD BLOBFILE '" + name + "' AS " + alias +
                         "; COMMIT; SELECT fb_id FROM fileblobs WHERE fb_alias = '" + alias + "'")
                         .substr(sizeof "FB_ID"));
  }

  std::string Blob(int32_t id) {
    void* block = nullptr;
    uint32_t size = 0;
    // The call stands in a statement of its own because Take gets the size by value: as an
    // argument beside it, the size could be read before the call has set it.
    const SrvResult result = SrvFindBlobEx(supervisor_, kBlobs, id, &size, &block);
    return Take(result, block, size);
  }

  // The segments of a stored blob stream, then the code that ended them.
  static std::string Stream(SrvSlot slot, int32_t fileId, int32_t head) {
    // An id in `head` opens that stored stream, while -1, as in StoreStream, asks for a new one.
    // If the opening fails, the answer is the code alone, with no "|" in it.
    SrvResult result = SrvCreateBlobStream(slot, fileId, &head);
    std::string segments;
    while (result == kOk) {
      void* block = nullptr;
      uint32_t size = 0;
      result = SrvReadBlobStream(slot, head, &size, &block);
      if (result == kOk) segments += Take(result, block, size) + "|";
    }
    return segments + std::to_string(result);
  }

  static SrvResult StoreStream(SrvSlot slot, int32_t fileId, const std::string& content, int32_t& head) {
    // Callers may pass an id left over from an earlier call, which would open that stream instead
    // of making a new one.
    head = -1;
    SrvResult result = SrvCreateBlobStream(slot, fileId, &head);
    if (result == kOk) result = SrvWriteBlobStream(slot, head, static_cast<uint32_t>(content.size()), content.data());
    return result == kOk ? SrvCloseBlobStream(slot, head, 1) : result;
  }

  static SrvResult Append(SrvSlot slot, std::string bytes, uint32_t kind, uint32_t mode) {
    void* data = bytes.data();
    uint32_t offset = 0;
    return SrvWriteData(slot, static_cast<uint32_t>(bytes.size()), &data, &offset, kind, mode);
  }

  static std::string Read(SrvSlot slot, uint32_t size, uint32_t kind, uint32_t mode) {
    void* block = nullptr;
    uint32_t handed = 0;
    // Here the call may stand among the arguments: `block` goes by reference and `size` is the
    // caller's own number. That number also sets the length of the text, so callers ask for
    // exactly as much as they stored.
    return Take(SrvFindData(slot, &handed, &block, size, 0, kind, mode), block, size);
  }

  std::string DbPath() const { return home_ + "db/shop/"; }

  SrvSlot supervisor_ = kNoSuchUser;
};

TEST_F(BlobAttackTest, EveNeedsTheRightsOnTheBlobTablespaceForEveryKindOfBlob) {
  const int32_t file = Register("docs.bin", "docs");
  int32_t blob = -1;
  ASSERT_EQ(SrvNewBlobEx(supervisor_, kBlobs, &blob, 11, "salary list"), kOk);
  int32_t head = -1;
  ASSERT_EQ(StoreStream(supervisor_, file, "contract", head), kOk);
  ASSERT_EQ(Append(supervisor_, "ledger", file, kRegistered), kOk);
  // Taken after both the stream and the appended bytes are stored, since either kind of write
  // makes this file grow.
  const std::string bytes = ReadWholeFile(DbPath() + "docs.bin");

  // Ids are drawn in sequence, so she need not be told them.
  const SrvSlot eve = LoginAs("EVE");
  void* block = nullptr;
  uint32_t size = 0;
  int32_t id = -1;
  // The same calls run twice, first refused and then allowed, so they capture the variables by
  // reference. The deletions stand last because the reads before them need the blob and the
  // stream.
  const std::vector<std::pair<std::string, std::function<SrvResult()>>> attacks = {
      {"read the blob", [&] { return SrvFindBlobEx(eve, kBlobs, blob, &size, &block); }},
      {"store a blob", [&] { return SrvNewBlobEx(eve, kBlobs, &id, 4, "mine"); }},
      {"read the stream", [&] { return SrvCreateBlobStream(eve, file, &(id = head)); }},
      {"store a stream", [&] { return StoreStream(eve, file, "mine", id); }},
      {"read the file", [&] { return SrvFindData(eve, &size, &block, 6, 0, file, kRegistered); }},
      {"append to the file", [&] { return Append(eve, "mine", file, kRegistered); }},
      {"delete the blob", [&] { return SrvDelBlobEx(eve, kBlobs, blob); }},
      {"delete the stream", [&] { return SrvDestroyBlobStream(eve, head); }},
  };
  for (const auto& [attack, call] : attacks) {
    EXPECT_EQ(call(), kAccessDenied) << attack;
    // A refusal must not hand out a block along with its code.
    EXPECT_EQ(block, nullptr) << attack;
  }
  EXPECT_EQ(Blob(blob), "salary list");
  uint32_t count = 0;
  // One head is the SUPERVISOR's own stream; a second would mean that EVE's refused store had left
  // something behind.
  EXPECT_EQ(SrvGetCount(supervisor_, kBlobs, kBlobHeads, &count), kOk);
  EXPECT_EQ(count, 1U);
  EXPECT_EQ(Stream(supervisor_, file, head), "contract|10073");
  EXPECT_EQ(ReadWholeFile(DbPath() + "docs.bin"), bytes);

  // The reserved data files stay open to every user.
  EXPECT_EQ(Append(eve, "notes", 0, 0), kOk);
  EXPECT_EQ(Read(eve, 5, 0, 0), "notes");

  // EVE stays logged in on the same slot, so the rights must reach a session that is already open,
  // and through a role.
  Must({"sql", "shop", "-c",
        "CREATE ROLE archivist; GRANT SELECT, INSERT, DELETE ON BLOBDB TO archivist; GRANT archivist TO eve; COMMIT;"});
  for (const auto& [attack, call] : attacks) {
    EXPECT_EQ(call(), kOk) << attack;
    // Each block is freed and its pointer nulled before the next read uses the same variable.
    if (block != nullptr) SrvFreePtr(std::exchange(block, nullptr));
  }
  EXPECT_EQ(Blob(blob), "10002");
  EXPECT_EQ(Stream(supervisor_, file, head), "10002");
  // One "mine" is the stored stream and the other the appended text. The deleted stream's bytes
  // stay in the file: deleting takes away the stream, not its place.
  EXPECT_EQ(ReadWholeFile(DbPath() + "docs.bin"), bytes + "mine" + "mine");
  EXPECT_EQ(SrvLogoffUser(eve), kOk);
}

// The table library in a client program: its blob calls answer what the server answers.
TEST_F(BlobAttackTest, TheTableLibraryWorksWithBlobsForWhoHoldsTheRights) {
  ServerFunctions().LoadClient();
  {
    KeConn connection;
    ASSERT_TRUE(connection.Open("shop", "eve", kPassword));
    DbDescMap map;
    map.SetHandle(connection.GetUserHandle());
    ASSERT_TRUE(map.ReadTablespaces());
    const DbDesc& shop = map.Find("shop");
    int32_t id = -1;
    // The library throws where the client calls return a code; turning the exception back into its
    // code lets both outcomes be compared alike.
    const auto store = [&] {
      try {
        shop.NewBlob(id, AsBytes("a photo"s), DbDesc::OldBlob::kKeep);
        return kOk;
      } catch (const DbDescError& error) {
        return error.GetCode();
      }
    };
    EXPECT_EQ(store(), kAccessDenied);
    EXPECT_EQ(id, -1);

    // Granted by another process while this connection is open, and in force for its next call
    // without a new login.
    Must({"sql", "shop", "-c", "GRANT ALL ON BLOBDB TO eve; COMMIT;"});
    ASSERT_EQ(store(), kOk);
    const std::optional<Bytes> stored = shop.FindBlob(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(AsText(*stored), "a photo");
    EXPECT_TRUE(shop.DelBlob(id));
    connection.Disconnect();
  }
  ServerFunctions().Clear();
}

TEST_F(BlobAttackTest, DaveRegistersNoBlobFileOutsideTheDatabase) {
  const std::string secret = scratch_ / "private/file";
  WriteWholeFile(secret, "private");
  const std::string parameters = ReadWholeFile(home_ + "diruzi.xml");
  const std::string registry = ReadWholeFile(home_ + "registry.xml");
  // The first three lead out of the directory: from db/shop/, "../../registry.xml" is the home's
  // own registry. The last three stay inside but name the log, a table's data and the tablespace's
  // file, so lying inside is not enough.
  const std::vector<std::string> names = {
      secret, "%DBHOME%/../diruzi.xml", "../../registry.xml", "kedblog/kedbsrv.dav", "SHOP/PRODUCT.dat", "SHOP.dbd"};

  for (const std::string& name : names) {
    const Outcome outcome =
        Keldb({"sql", "shop", "--user", "DAVE", "-c", "ALTER DATABASE ADD BLOBFILE '" + name + "' AS stolen;"});
    EXPECT_NE(outcome.status, 0) << name;
    EXPECT_THAT(outcome.output + outcome.errors, HasSubstr("10006")) << name;
  }

  // The same rows written directly, and a good row changed into them.
  ServerFunctions().LoadClient();
  {
    KeConn connection;
    ASSERT_TRUE(connection.Open("shop", "dave", kPassword));
    DbDescMap map;
    map.SetHandle(connection.GetUserHandle());
    ASSERT_TRUE(map.ReadTablespaces());
    DavTable files(&map.Find("sysdb"), "fileblobs");
    // A missing row answers kNotFound, so a change that met no row passes for neither a success
    // nor a refusal.
    const auto write = [&](int32_t id, const std::string& name, bool isNew) {
      files.FieldByName("fb_id").SetLong(id);
      files.FieldByName("fb_alias").SetText("file" + std::to_string(id));
      files.FieldByName("fb_filename").SetText(name);
      try {
        if (isNew) {
          files.NewRec();
        } else if (!files.ModRec(IfMissing::kAnswer)) {
          return kNotFound;
        }
        return kOk;
      } catch (const DbDescError& error) {
        return error.GetCode();
      }
    };
    // Id 90 can serve for every name because no refused row is stored.
    for (const std::string& name : names) EXPECT_EQ(write(90, name, true), kFileWriteError) << name;
    ASSERT_EQ(write(91, "mine/dave.bin", true), kOk);
    // The changes find row 91 by its id, as the file name is the very field that they replace.
    files.SetKey("fb_id");
    for (const std::string& name : names) EXPECT_EQ(write(91, name, false), kFileWriteError) << name;
    connection.Disconnect();
  }
  ServerFunctions().Clear();

  // Row 91 alone, still with its first name, shows that neither the new rows nor the changes got
  // through.
  EXPECT_EQ(Csv("SELECT fb_id, fb_filename FROM fileblobs"), "FB_ID,FB_FILENAME\n91,mine/dave.bin\n");
  EXPECT_EQ(ReadWholeFile(secret), "private");
  EXPECT_EQ(ReadWholeFile(home_ + "diruzi.xml"), parameters);
  EXPECT_EQ(ReadWholeFile(home_ + "registry.xml"), registry);
  EXPECT_THAT(ReadWholeFile(DbPath() + "kedblog/kedbsrv.dav"), HasSubstr("Blob file ../../registry.xml refused"));

  // The good name lies in the directory and works.
  EXPECT_EQ(Append(supervisor_, "kept", 91, kRegistered), kOk);
  EXPECT_EQ(Read(supervisor_, 4, 91, kRegistered), "kept");
  EXPECT_EQ(ReadWholeFile(DbPath() + "mine/dave.bin"), "kept");
}

}  // namespace
}  // namespace keldb::test
