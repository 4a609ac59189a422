// Files that parse but do not hold, as a crash or a hand leaves them: a dictionary of zeros, a data file whose header
// would give out an address in use. Each is damage at every way in, the command's and the socket's, and nothing is
// written from it: no restructure, no record in the place of another.

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/Shop.h"
#include "keldb/keldb.h"
#include "support/TempDir.h"
#include "utils/error/ResultCode.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

constexpr char kProducts[] = "ID,TITLE\n1,Teapot\n2,\"Mug, blue\"\n3,Kettle\n4,Tea strainer\n";

class DamagedFilesTest : public ShopTest {
 protected:
  std::string ShopPath() const { return home_ + "db/shop/"; }

  // dbcheck run in the database's directory, as an administrator runs it.
  Outcome DbCheck(const std::string& tablespace) {
    const std::string tool = fs::path(KELDB_COMMAND).replace_filename("dbcheck");
    return Keldb({"--help"}, "", [&] {
      if (chdir(ShopPath().c_str()) == 0) execl(tool.c_str(), tool.c_str(), tablespace.c_str(), nullptr);
    });
  }

  static SrvResult TryLogin() {
    SrvSlot slot = kNoSuchUser;
    EXPECT_EQ(SrvCreateDbHandler(&slot), kOk);
    const SrvInitBlock block = Block();
    const SrvResult result = SrvInitUserEx(slot, &block);
    SrvFreeDbHandler(slot);
    return result;
  }

  // Backup folders are named by the time, in fourteen digits.
  bool HasBackupFolder() const {
    for (const auto& entry : fs::directory_iterator(ShopPath())) {
      if (entry.path().filename().string().size() == 14) return true;
    }
    return false;
  }
};

// What a crash can leave of a dictionary whose bytes never reached the disk: zeros at its own size, or zeros after its
// version and page size.
std::string Zeroed(const std::string& dictionary, size_t kept) {
  return dictionary.substr(0, kept) + std::string(dictionary.size() - kept, '\0');
}

TEST_F(DamagedFilesTest, AZeroedDictionaryIsDamageAtEveryWayInAndNoRestructureStartsFromIt) {
  const std::string dictionary = ShopPath() + "SHOP.dbd";
  const std::string sound = ReadWholeFile(dictionary);
  const std::string data = ReadWholeFile(ShopPath() + "SHOP/PRODUCT.dat");
  for (const size_t kept : {size_t{0}, size_t{8}}) {
    WriteWholeFile(dictionary, Zeroed(sound, kept));
    const Outcome tool = DbCheck("SHOP");
    EXPECT_EQ(tool.status, 2) << tool.output;
    EXPECT_THAT(tool.output, HasSubstr("SHOP.dbd: the file is damaged"));
    EXPECT_NE(Keldb({"check", "shop"}).status, 0) << kept;
    EXPECT_THAT(Keldb({"sql", "shop", "-c", "SELECT id FROM product;"}).errors,
                AllOf(HasSubstr("error 2002"), HasSubstr("could not be opened (10065)")))
        << kept;
    for (const Arguments& administration : {Arguments{"archive", "shop"}, Arguments{"reindex", "shop"},
                                            Arguments{"schema", "shop", KELDB_EXAMPLES "/shop/shop.xml"}}) {
      const Outcome outcome = Keldb(administration);
      EXPECT_NE(outcome.status, 0) << testing::PrintToString(administration) << outcome.output;
      EXPECT_THAT(outcome.output, testing::Not(HasSubstr("added table"))) << kept;
    }
    EXPECT_EQ(ReadWholeFile(dictionary), Zeroed(sound, kept));
    EXPECT_FALSE(HasBackupFolder()) << kept;
  }

  StartServer();
  const SrvSlot user = LoginWith(Block());
  EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kDatabaseDamaged);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);

  // Put back, the dictionary finds every record where it was.
  WriteWholeFile(dictionary, sound);
  EXPECT_EQ(ReadWholeFile(ShopPath() + "SHOP/PRODUCT.dat"), data);
  EXPECT_EQ(Csv("SELECT id, title FROM product"), kProducts);
}

// Without its SYSDB nobody can log in: the login finds a database whose opening failed. Without its BLOBDB nobody has
// blobs, and the blob call says that it is damaged, while the rest of the database is served.
TEST_F(DamagedFilesTest, AZeroedSystemOrBlobDictionaryIsTheDatabasesDamage) {
  StartServer();
  for (const char* tablespace : {"SYSDB", "BLOBDB"}) {
    const std::string dictionary = ShopPath() + tablespace + ".dbd";
    const std::string sound = ReadWholeFile(dictionary);
    WriteWholeFile(dictionary, Zeroed(sound, 8));
    EXPECT_EQ(DbCheck(tablespace).status, 2) << tablespace;
    EXPECT_NE(Keldb({"check", "shop"}).status, 0) << tablespace;

    const std::string bytes = "a blob";
    int32_t blob = 0;
    if (std::string(tablespace) == "SYSDB") {
      EXPECT_EQ(TryLogin(), kBadDatabaseId);
    } else {
      const SrvSlot user = Login();
      EXPECT_EQ(SrvNewBlob(user, &blob, static_cast<uint32_t>(bytes.size()), bytes.data()), kDatabaseDamaged);
      EXPECT_EQ(Csv("SELECT id, title FROM product"), kProducts);
      // Put back, the next blob call opens the blob database.
      WriteWholeFile(dictionary, sound);
      EXPECT_EQ(SrvNewBlob(user, &blob, static_cast<uint32_t>(bytes.size()), bytes.data()), kOk);
      EXPECT_EQ(SrvFreeDbHandler(user), kOk);
    }
    WriteWholeFile(dictionary, sound);
    EXPECT_EQ(TryLogin(), kOk) << tablespace;
  }
}

// The counter of addresses lies at byte 16 of the data file's header, whose key is "header"; each copy that earlier
// commits left in free pages is lowered too.
std::string WithNextAddress(std::string file, uint32_t next) {
  constexpr std::string_view kNode("\x20\0\0\0\0\0\x06\0header", 14);
  for (size_t at = file.find(kNode); at != file.npos; at = file.find(kNode, at + 1)) {
    std::memcpy(file.data() + at + kNode.size() + 16, &next, sizeof next);
  }
  return file;
}

TEST_F(DamagedFilesTest, AHeaderThatWouldGiveOutAnAddressInUseIsRefusedAndNoRecordIsReplaced) {
  const std::string data = ShopPath() + "SHOP/PRODUCT.dat";
  const std::string sound = ReadWholeFile(data);
  WriteWholeFile(data, WithNextAddress(sound, 2));

  const Outcome insert =
      Keldb({"sql", "shop", "-c", "INSERT INTO product (id, title, price) VALUES (99, 'Intruder', 1); COMMIT;"});
  EXPECT_NE(insert.status, 0);
  EXPECT_THAT(insert.errors, AllOf(HasSubstr("error 2002"), HasSubstr("could not be opened (10011)")));
  EXPECT_THAT(ReadWholeFile(ShopPath() + "kedblog/kedbsrv.dav"),
              HasSubstr("PRODUCT.dat: the file is damaged: its header would give out the address"));
  EXPECT_EQ(DbCheck("SHOP").status, 2);
  StartServer();
  const SrvSlot user = LoginWith(Block());
  EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kFileReadError);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);

  WriteWholeFile(data, sound);
  EXPECT_EQ(Csv("SELECT id, title FROM product"), kProducts);
}

}  // namespace
}  // namespace keldb::test
