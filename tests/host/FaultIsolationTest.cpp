// One fault in one database, as an administrator meets it: a full disk, a data file cut short. The server refuses that
// database with a code that names the fault, goes on serving every other one, and serves it again, whole, once the
// fault is gone.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/Neighbour.h"
#include "host/Shop.h"
#include "keldb/keldb.h"
#include "support/TempDir.h"
#include "utils/error/ResultCode.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;

constexpr char kSmallDiskSkipReason[] = "A small filesystem of its own needs root and a tmpfs mount.";
constexpr char kProducts[] = "ID\n1\n2\n3\n4\n";

// A small filesystem of its own in place of a folder, holding what the folder held, so that a test can fill it up.
class SmallDisk {
 public:
  // Nothing when it cannot be mounted.
  static std::unique_ptr<SmallDisk> Mount(const std::string& folder, const TempDir& scratch) {
    if (geteuid() != 0) return nullptr;
    const std::string saved = scratch / "saved";
    fs::copy(folder, saved, fs::copy_options::recursive);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0) return nullptr;
    auto disk = std::unique_ptr<SmallDisk>(new SmallDisk(folder));
    fs::copy(saved, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return disk;
  }

  ~SmallDisk() { umount2(folder_.c_str(), MNT_DETACH); }

  // Writes until the disk has no block left but `room`.
  void Fill(uintmax_t room = 0) const {
    {
      std::ofstream filler(Filler(), std::ios::binary);
      const std::vector<char> block(4096, 'x');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
      }
    }
    fs::resize_file(Filler(), fs::file_size(Filler()) - std::min(room, fs::file_size(Filler())));
  }

  void Free() const { fs::remove(Filler()); }

  // Gives the filesystem more room, as an administrator would, the filler kept.
  [[nodiscard]] bool Grow() const {
    return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, "size=64m,mode=0700") == 0;
  }

 private:
  explicit SmallDisk(std::string folder) : folder_(std::move(folder)) {}
  std::string Filler() const { return folder_ + "/filler"; }

  std::string folder_;
};

class FaultIsolationTest : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    Must({"create", "spare"});
    Must({"schema", "spare", KELDB_EXAMPLES "/shop/shop.xml"});
  }

  std::string ShopPath() const { return home_ + "db/shop"; }

  static SrvInitBlock BlockFor(const std::string& database) {
    SrvInitBlock block = Block();
    WriteTextField(block.database, database);
    return block;
  }

  // The result of a login, whose slot is freed again.
  static SrvResult TryLogin(const std::string& database) { return TryLogin(BlockFor(database)); }
  static SrvResult TryLogin(const SrvInitBlock& block) {
    SrvSlot slot = kNoSuchUser;
    EXPECT_EQ(SrvCreateDbHandler(&slot), kOk);
    const SrvResult result = SrvInitUserEx(slot, &block);
    SrvFreeDbHandler(slot);
    return result;
  }

  void ExpectServing() { ASSERT_EQ(waitpid(server_->id(), nullptr, WNOHANG), 0) << "The server has ended."; }

  std::string ShopLog() const { return ReadWholeFile(ShopPath() + "/kedblog/kedbsrv.dav"); }
  bool LeftNothingBehind() const {
    const std::string work = ShopPath() + "/new";
    return !fs::exists(work) || fs::is_empty(work);
  }

  // The example's schema with one change.
  std::string ChangedSchema(const std::string& from, const std::string& to) const {
    std::string schema = ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml");
    const size_t at = schema.find(from);
    EXPECT_NE(at, schema.npos) << from;
    std::string path = scratch_ / ("changed" + std::to_string(++changes_) + ".xml");
    WriteWholeFile(path, schema.replace(at, from.size(), to));
    return path;
  }

  mutable int changes_ = 0;
};

constexpr char kTitleField[] = R"(<field name="TITLE" type="char" length="32" key="duplicates"/>)";
constexpr char kPriceField[] = R"(<field name="PRICE" type="double"/>)";

TEST_F(FaultIsolationTest, AFullDiskRefusesItsDatabaseWhileTheOthersAreServedAndNothingIsLost) {
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  StartServer();
  // Someone is at work in another database all along.
  const SrvSlot bystander = LoginWith(BlockFor("spare"));
  disk->Fill();

  // The first login to the database opens its tablespaces, and so does each administration.
  EXPECT_EQ(TryLogin("shop"), kFileWriteError);
  ExpectServing();
  EXPECT_THAT(ShopLog(), HasSubstr("DbSys01.dat-lock: The disk is full."));
  for (const Arguments& administration : {Arguments{"archive", "shop"}, Arguments{"reindex", "shop"}}) {
    const Outcome outcome = Keldb(administration);
    EXPECT_NE(outcome.status, 0) << testing::PrintToString(administration);
    EXPECT_THAT(outcome.errors, HasSubstr("error 10006")) << testing::PrintToString(administration);
    ExpectServing();
  }
  EXPECT_EQ(TryLogin("spare"), kOk);
  EXPECT_EQ(SrvOpenDbEx(bystander, kShop, "SHOP"), kOk);

  disk->Free();
  EXPECT_EQ(TryLogin("shop"), kOk);
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);
  EXPECT_EQ(SrvFreeDbHandler(bystander), kOk);
}

// A database that a full disk keeps closed is refused where the login looks for it, after the login's own checks: a
// block that the login refuses is refused for what is wrong with it.
TEST_F(FaultIsolationTest, ALoginRefusesItsOwnFaultsBeforeAFullDisk) {
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  StartServer();
  disk->Fill();

  struct Case {
    const char* fault;
    void (*spoil)(SrvInitBlock&);
    SrvResult expected;
  };
  const Case cases[] = {
      {"none", [](SrvInitBlock&) {}, kFileWriteError},
      {"a user name of 16 characters",
       [](SrvInitBlock& block) { WriteTextField(block.userName, std::string(16, 'U')); }, kNameTooLong},
      {"a computer name of 16 characters",
       [](SrvInitBlock& block) { WriteTextField(block.computerName, std::string(16, 'C')); }, kNameTooLong},
      {"an open mode of two letters", [](SrvInitBlock& block) { WriteTextField(block.openMode, "ss"); }, kNameTooLong},
  };
  for (const Case& login : cases) {
    SrvInitBlock block = BlockFor("shop");
    login.spoil(block);
    EXPECT_EQ(TryLogin(block), login.expected) << login.fault;
    ExpectServing();
  }
}

// The re-index takes the database from its users and its service session, and gives it back; on a full disk the
// service session cannot have it back, and must take it again once there is room, not wait for a restart.
TEST_F(FaultIsolationTest, AReindexOnAFullDiskLeavesTheDatabaseToBeServedOnceThereIsRoom) {
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  StartServer();
  // Commits fill the disk, as they do in use.
  constexpr int kBatch = 5000;
  int stored = 4;
  for (;; stored += kBatch) {
    std::string rows;
    for (int id = stored + 1; id <= stored + kBatch; ++id) {
      rows += std::to_string(id) + ",Product " + std::to_string(id) + ",1.5\n";
    }
    WriteWholeFile(scratch_ / "more.csv", rows);
    const Outcome import = Keldb({"import", "shop", "product", scratch_ / "more.csv"});
    if (import.status != 0) {
      ASSERT_THAT(import.errors, HasSubstr("error 10006"));
      break;
    }
  }
  // The log lies on the same disk. Ending at a block's end, its next line takes a block of those that the re-index
  // gives back as it closes a tablespace, so that the service session's SYSDB, opened again after it, finds no room.
  const std::string log = ShopPath() + "/kedblog/kedbsrv.dav";
  std::ofstream(log, std::ios::app) << std::string((4096 - fs::file_size(log) % 4096) % 4096, '\n');
  disk->Fill();

  const Outcome reindex = Keldb({"reindex", "shop"});
  EXPECT_NE(reindex.status, 0);
  EXPECT_THAT(reindex.errors, HasSubstr("error 10006"));
  ExpectServing();
  EXPECT_EQ(TryLogin("shop"), kFileWriteError);

  ASSERT_TRUE(disk->Grow());
  EXPECT_EQ(TryLogin("shop"), kOk);
  EXPECT_EQ(Occurrences(Csv("SELECT id FROM product"), "\n"), 1u + stored);
}

// The login opens the blob database for its user, and on a full disk cannot: a blob is then refused for that reason,
// and stored once there is room.
TEST_F(FaultIsolationTest, ABlobOnAFullDiskIsRefusedAsSuchAndStoredOnceThereIsRoom) {
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  StartServer();
  // The database stays open for the next login.
  ASSERT_EQ(TryLogin("shop"), kOk);
  disk->Fill();
  const SrvSlot user = LoginWith(Block());
  const std::string bytes(10'000, 'b');
  int32_t blob = 0;
  EXPECT_EQ(SrvNewBlob(user, &blob, static_cast<uint32_t>(bytes.size()), bytes.data()), kFileWriteError);
  EXPECT_THAT(ShopLog(), HasSubstr("BlobSys.dat-lock: The disk is full."));

  disk->Free();
  ASSERT_EQ(SrvNewBlob(user, &blob, static_cast<uint32_t>(bytes.size()), bytes.data()), kOk);
  uint32_t size = 0;
  void* read = nullptr;
  ASSERT_EQ(SrvFindBlob(user, blob, &size, &read), kOk);
  EXPECT_EQ(std::string(static_cast<const char*>(read), size), bytes);
  SrvFreePtr(read);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);
}

// A conversion tool that outlived its command holds the data file as the engine does: whoever needs the tablespace is
// told that it cannot be opened, and why, not that it is damaged or unknown; once the file is left it is served.
TEST_F(FaultIsolationTest, ADataFileThatAnotherProcessHoldsIsNamedSoAndServedOnceItIsLeft) {
  const std::string held = scratch_ / "held";
  std::optional<Child> holder;
  holder.emplace([&] {
    const int file = open((ShopPath() + "/SHOP/PRODUCT.dat").c_str(), O_RDWR | O_CLOEXEC);
    if (file < 0 || flock(file, LOCK_EX) != 0) _exit(1);
    std::ofstream(held) << "held";
    pause();
  });
  for (int tries = 0; !fs::exists(held) && tries < 6000; ++tries) usleep(10'000);  // The bound only ends a hang.
  ASSERT_TRUE(fs::exists(held));
  StartServer();
  const std::string changed = ChangedSchema(kPriceField, R"(<field name="STOCK" type="long"/>)");

  // The conversion tool cannot open it.
  const Outcome schema = Keldb({"schema", "shop", changed, "--drop"});
  EXPECT_NE(schema.status, 0);
  EXPECT_THAT(schema.errors, AllOf(HasSubstr("error 10011"), HasSubstr("PRODUCT.dat: in use by another process"),
                                   HasSubstr("nothing was changed")));
  // A copy of a file that another process may be writing would not be a sound archive: the archive cannot lock it,
  // says so in its log, and leaves no volume.
  const Outcome archive = Keldb({"archive", "shop"});
  EXPECT_NE(archive.status, 0);
  EXPECT_THAT(archive.errors, AllOf(HasSubstr("error 10000"), HasSubstr("in use by another process")));
  EXPECT_EQ(archive.output, "");
  std::vector<std::string> archiveLogs;
  for (const auto& entry : fs::recursive_directory_iterator(home_ + "archive")) {
    EXPECT_NE(entry.path().extension(), ".dcx") << entry.path();
    if (entry.path().filename() == "archive.log") archiveLogs.push_back(ReadWholeFile(entry.path()));
  }
  EXPECT_THAT(archiveLogs, ElementsAre(HasSubstr("   Writing tablespace: SHOP\r\n      Cannot lock file.\r\n")));
  const Outcome sql = Keldb({"sql", "shop", "-c", "SELECT * FROM product"});
  EXPECT_NE(sql.status, 0);
  EXPECT_THAT(sql.errors, AllOf(HasSubstr("error 2002"), HasSubstr("the tablespace SHOP could not be opened (10004)")));
  // The engine's entries: the call's columns on their first line, the engine's words on the next.
  std::vector<std::string> engineWords;
  std::istringstream log(ShopLog());
  for (std::string line; std::getline(log, line);) {
    if (line.find("SRC:dav-kernel - ") == line.npos) continue;
    EXPECT_THAT(line, Not(HasSubstr("\\r\\n")));
    if (std::getline(log, line)) engineWords.push_back(line);
  }
  EXPECT_THAT(engineWords, Contains(ShopPath() + "/SHOP\\PRODUCT.dat: in use by another process\r"));

  holder.reset();
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,PRICE\n3,Kettle,39\n");
  Must({"schema", "shop", changed, "--drop"});
  EXPECT_EQ(Csv("SELECT * FROM product WHERE id = 3"), "ID,TITLE,STOCK\n3,Kettle,0\n");
  EXPECT_THAT(Must({"archive", "shop"}), testing::MatchesRegex("[0-9]+\n"));
}

// A restore on a full disk says that the disk is full, and nothing is lost; the restore that follows once there is room
// leaves the directory's folders named as they were.
TEST_F(FaultIsolationTest, ARestoreOnAFullDiskSaysSoAndTheNextKeepsTheFoldersNames) {
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ShopPath())) {
      if (entry.is_directory()) names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
  };
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  ASSERT_THAT(folders(), Contains("SYSDB"));
  StartServer();
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  disk->Fill(64 << 10);

  const Outcome restore = Keldb({"restore", "shop", archive});
  EXPECT_NE(restore.status, 0);
  EXPECT_THAT(restore.errors, HasSubstr("error 10006"));
  EXPECT_THAT(ShopLog(), HasSubstr(".dat: the disk is full)"));
  ExpectServing();

  disk->Free();
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);
  Must({"restore", "shop", archive});
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);
  EXPECT_THAT(folders(), AllOf(testing::IsSupersetOf({"BLOBDB", "SHOP", "SYSDB"}), Not(Contains("SysDb"))));
}

TEST_F(FaultIsolationTest, ADataFileCutShortIsRefusedAsDamagedWhileTheOthersAreServed) {
  const std::string data = ShopPath() + "/SHOP/PRODUCT.dat";
  const std::string whole = ReadWholeFile(data);
  ASSERT_GE(whole.size(), 4 * 4096u);
  fs::resize_file(data, whole.size() / 2);

  // The check that an administrator runs first says that it cannot open the file, and why.
  const Outcome check = Keldb({"check", "shop"});
  EXPECT_NE(check.status, 0);
  EXPECT_THAT(check.output + check.errors, HasSubstr("cut short"));
  const std::string dbcheck = fs::path(KELDB_COMMAND).replace_filename("dbcheck");
  const Outcome tool = Keldb({"--help"}, "", [&] {
    if (chdir(ShopPath().c_str()) == 0) execl(dbcheck.c_str(), dbcheck.c_str(), "SHOP", nullptr);
  });
  EXPECT_EQ(tool.status, 2) << tool.output;
  EXPECT_THAT(tool.output, HasSubstr("PRODUCT.dat: the file is cut short"));

  StartServer();
  const SrvSlot bystander = LoginWith(BlockFor("spare"));
  const SrvSlot user = LoginWith(Block());
  EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kFileReadError);
  ExpectServing();
  EXPECT_THAT(ShopLog(), HasSubstr("PRODUCT.dat: the file is cut short: it has " + std::to_string(whole.size() / 2) +
                                   " bytes of the " + std::to_string(whole.size()) + " that it holds"));
  EXPECT_EQ(TryLogin("spare"), kOk);
  EXPECT_EQ(SrvOpenDbEx(bystander, kShop, "SHOP"), kOk);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);

  WriteWholeFile(data, whole);
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);
  EXPECT_EQ(SrvFreeDbHandler(bystander), kOk);
}

// Damage that only an administration meets: records that a unique key cannot take, the blob database's data file and
// a dictionary that does not parse. Each is answered as the damage it is, naming what is wrong.
TEST_F(FaultIsolationTest, DamageThatAnAdministrationMeetsAnswersItsOwnCode) {
  const std::string blobs = ShopPath() + "/BLOBDB/BlobSys.dat";
  const std::string dictionary = ShopPath() + "/SHOP.dbd";
  const std::string soundBlobs = ReadWholeFile(blobs);
  const std::string soundDictionary = ReadWholeFile(dictionary);
  // Two records of one id, which the unique key cannot hold: the id of "Mug, blue", before its title, made 1.
  const std::string products = ShopPath() + "/SHOP/PRODUCT.dat";
  const std::string soundProducts = ReadWholeFile(products);
  const size_t title = soundProducts.find("Mug, blue");
  ASSERT_NE(title, std::string::npos);
  WriteWholeFile(products, std::string(soundProducts).replace(title - 4, 4, "\x01\0\0\0"s));
  StartServer();
  // The call's answer carries only the code; the command prints the server's cause, which the log has too.
  const std::string duplicate = "SHOP: PRODUCT.ID: two records have the value 1 of the unique key";
  EXPECT_THAT(Keldb({"reindex", "shop"}).errors, AllOf(HasSubstr("error 10057"), HasSubstr(duplicate)));
  EXPECT_THAT(ShopLog(), HasSubstr(duplicate));
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  WriteWholeFile(products, soundProducts);
  StartServer();
  Must({"reindex", "shop"});
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);

  WriteWholeFile(blobs, std::string(soundBlobs.size(), '\0'));
  const SrvSlot user = LoginWith(Block());
  int32_t blob = 0;
  EXPECT_EQ(SrvNewBlob(user, &blob, 4, "blob"), kFileReadError);
  WriteWholeFile(blobs, soundBlobs);
  EXPECT_EQ(SrvNewBlob(user, &blob, 4, "blob"), kOk);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);

  std::string garbled = soundDictionary;
  for (size_t at = 64; at < garbled.size(); at += 7) garbled[at] = '\xA5';
  WriteWholeFile(dictionary, garbled);
  EXPECT_THAT(Keldb({"reindex", "shop"}).errors, HasSubstr("error 10065"));
  WriteWholeFile(dictionary, soundDictionary);
  Must({"reindex", "shop"});
  ExpectServing();
}

// A page zeroed at a quarter of the data file, and bytes garbled across it, while the database is closed. Each is found
// at the first open and refused, in the log too, until the file is sound again: restored from its archive, or put
// back and checked. The server and the user of another database go on all along.
TEST_F(FaultIsolationTest, ADamagedPageIsRefusedAsDamagedWhileTheOthersAreServedUntilTheFileIsSound) {
  std::string products;
  std::string ids = kProducts;
  for (int id = 5; id < 3000; ++id) {
    products += std::to_string(id) + ",Product " + std::to_string(id) + ",1.5\n";
    ids += std::to_string(id) + "\n";
  }
  WriteWholeFile(scratch_ / "more.csv", products);
  Must({"import", "shop", "product", scratch_ / "more.csv"});
  const std::string archive = TrimChar(Must({"archive", "shop"}), '\n');
  const std::string data = ShopPath() + "/SHOP/PRODUCT.dat";
  const std::string sound = ReadWholeFile(data);
  const std::string dbcheck = fs::path(KELDB_COMMAND).replace_filename("dbcheck");

  constexpr size_t kPageSize = 4096;
  std::string garbled = sound;
  std::mt19937 random(35);
  for (int byte = 0; byte < 300; ++byte) garbled[random() % garbled.size()] = static_cast<char>(random());
  const struct {
    std::string content;
    bool restore;  // Or put back by hand.
  } damages[] = {
      {std::string(sound).replace(sound.size() / 4 / kPageSize * kPageSize, kPageSize, kPageSize, '\0'), true},
      {garbled, false}};

  for (const auto& [content, restore] : damages) {
    WriteWholeFile(data, content);
    StartServer();
    const SrvSlot bystander = LoginWith(BlockFor("spare"));
    const SrvSlot user = LoginWith(Block());
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kFileReadError);
    ExpectServing();
    EXPECT_THAT(ShopLog(), HasSubstr("PRODUCT.dat: the file is damaged"));
    EXPECT_THAT(Keldb({"archive", "shop"}).errors, HasSubstr("error 10011"));
    // In SQL a table that no open tablespace has is unknown, the damaged tablespace's or none's, and the words say
    // which tablespace could not be opened. The import names the damage for a table that the damaged one holds.
    const std::string noOpen = " is in no open tablespace, and the tablespace SHOP could not be opened (10011)";
    for (const char* unknown :
         {"SELECT * FROM product", "SELECT * FROM shop.product", "SELECT * FROM nosuch", "SELECT * FROM shop.nosuch"}) {
      EXPECT_THAT(Keldb({"sql", "shop", "-c", unknown}).errors, AllOf(HasSubstr("error 2002"), HasSubstr(noOpen)))
          << unknown;
    }
    EXPECT_THAT(Keldb({"import", "shop", "product", scratch_ / "more.csv"}).errors,
                AllOf(HasSubstr("error 10011"), HasSubstr("PRODUCT" + noOpen)));
    EXPECT_THAT(Keldb({"import", "shop", "nosuch", scratch_ / "more.csv"}).errors,
                AllOf(HasSubstr("error 2002"), HasSubstr("NOSUCH" + noOpen)));
    // The conversion tool cannot read it either.
    const Outcome schema =
        Keldb({"schema", "shop", ChangedSchema(kPriceField, kPriceField + R"(<field name="STOCK" type="long"/>)"s)});
    EXPECT_THAT(schema.errors, AllOf(HasSubstr("error 10011"), HasSubstr("PRODUCT.dat")));
    const Outcome tool = Keldb({"--help"}, "", [&] {
      if (chdir(ShopPath().c_str()) == 0) execl(dbcheck.c_str(), dbcheck.c_str(), "SHOP", nullptr);
    });
    EXPECT_EQ(tool.status, 2) << tool.output;
    EXPECT_THAT(tool.output, HasSubstr("PRODUCT.dat: the file is damaged"));
    EXPECT_EQ(TryLogin("spare"), kOk);
    EXPECT_EQ(SrvOpenDbEx(bystander, kShop, "SHOP"), kOk);
    EXPECT_EQ(SrvFreeDbHandler(user), kOk);

    if (restore) {
      Must({"restore", "shop", archive});
    } else {
      WriteWholeFile(data, sound);
      EXPECT_THAT(Must({"check", "shop"}), HasSubstr("SHOP: consistent"));
    }
    EXPECT_EQ(Csv("SELECT id FROM product"), ids);
    EXPECT_EQ(SrvFreeDbHandler(bystander), kOk);
    EXPECT_EQ(server_->Stop(SIGTERM), 0);
  }
}

// A data file that the server cannot open at all is no damage: the tablespace stays closed.
TEST_F(FaultIsolationTest, ADataFileThatCannotBeOpenedLeavesTheTablespaceClosed) {
  const std::string data = ShopPath() + "/SHOP/PRODUCT.dat";
  const std::string whole = ReadWholeFile(data);
  fs::remove(data);
  fs::create_directory(data);
  StartServer();
  const SrvSlot user = LoginWith(Block());
  EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kDatabaseClosed);
  ExpectServing();

  fs::remove(data);
  WriteWholeFile(data, whole);
  EXPECT_EQ(SrvOpenDbEx(user, kShop, "SHOP"), kOk);
  EXPECT_EQ(SrvFreeDbHandler(user), kOk);
}

TEST_F(FaultIsolationTest, ARestructureOnAFullDiskSaysSoAndLeavesNothingBehind) {
  constexpr int kRows = 30'000;
  std::string rows;
  for (int id = 5; id < 5 + kRows; ++id) rows += std::to_string(id) + ",Product " + std::to_string(id) + ",1.5\n";
  WriteWholeFile(scratch_ / "more.csv", rows);
  Must({"import", "shop", "product", scratch_ / "more.csv"});
  const auto disk = SmallDisk::Mount(ShopPath(), scratch_);
  if (!disk) GTEST_SKIP() << kSmallDiskSkipReason;
  StartServer();
  // Room for the new dictionary and its empty files, not for the records.
  disk->Fill(uintmax_t{1} << 20);

  const std::string wider =
      ChangedSchema(kPriceField, std::string(kPriceField) + R"(<field name="STOCK" type="long"/>)");
  const Outcome full = Keldb({"schema", "shop", wider});
  EXPECT_NE(full.status, 0);
  EXPECT_THAT(full.errors, HasSubstr("error 10006"));
  EXPECT_THAT(full.errors,
              HasSubstr("(SHOP, " + ShopPath() + "/new/SHOP/PRODUCT.dat: The disk is full; nothing was changed)"));
  EXPECT_THAT(ShopLog(), HasSubstr("(DISK FULL) on revise"));
  ExpectServing();
  EXPECT_TRUE(LeftNothingBehind());

  disk->Free();
  Must({"schema", "shop", wider});
  EXPECT_EQ(Occurrences(Csv("SELECT id FROM product"), "\n"), 1u + 4 + kRows);
}

TEST_F(FaultIsolationTest, AFailedRestructureNamesItsCauseInTheLogAndLeavesItsWorkToBeLookedInto) {
  WriteWholeFile(scratch_ / "twin.csv", "5,Teapot,1\n");
  Must({"import", "shop", "product", scratch_ / "twin.csv"});
  const struct {
    const char* what;
    std::string schema;
    const char* code;
    std::string cause;
  } cases[] = {
      {"a value that does not fit", ChangedSchema(kPriceField, R"(<field name="PRICE" type="char" length="2"/>)"),
       "error 10072", "the value 24.9 of PRICE in row 1 of PRODUCT does not fit a char of length 2"},
      {"a duplicate", ChangedSchema(kTitleField, R"(<field name="TITLE" type="char" length="32" key="unique"/>)"),
       "error 10072", "the unique key TITLE has the value \"Teapot\" twice, in row 5 of PRODUCT"},
      // The engine refuses to initialise the new files: that is the server's fault code, not the data's.
      {"a key too long", ChangedSchema(kTitleField, R"(<field name="TITLE" type="char" length="1000" key="unique"/>)"),
       "error 10057", "a key is longer than the engine can keep"},
  };
  // The command in the server's process, then through the socket: either way it reads the cause from the log.
  for (const bool served : {false, true}) {
    if (served) StartServer();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (served ? ", served" : ", in the server's process"));
      const Outcome refused = Keldb({"schema", "shop", c.schema});
      EXPECT_NE(refused.status, 0);
      EXPECT_THAT(refused.errors, HasSubstr(c.code));
      EXPECT_THAT(refused.errors, HasSubstr("(SHOP, " + c.cause + "; nothing was changed)"));
      EXPECT_THAT(ShopLog(), HasSubstr("SHOP: " + c.cause));
      // The new dictionary stays in the work folder, which the next restructure empties first.
      EXPECT_TRUE(fs::exists(ShopPath() + "/new/SHOP.dbd"));
      EXPECT_EQ(Csv("SELECT id FROM product"), std::string(kProducts) + "5\n");
    }
  }

  // The schema compiler of its own refuses the key that no character table lets the engine keep, with the limit.
  const std::string tooLong =
      ChangedSchema(kTitleField, R"(<field name="TITLE" type="char" length="1000" key="duplicates"/>)");
  const Outcome compiled = Keldb({"--help"}, "", [&] {
    const std::string directory = scratch_.path();
    execl(KELDB_SCHEMA_TOOL, KELDB_SCHEMA_TOOL, tooLong.c_str(), directory.c_str(), nullptr);
  });
  EXPECT_EQ(compiled.status, 1);
  EXPECT_THAT(compiled.errors,
              HasSubstr(tooLong + ":4: the key PRODUCT.TITLE takes up to 1000 bytes, and a key may take at most 506"));
  EXPECT_FALSE(fs::exists(scratch_ / "SHOP.dbd"));
}

// What a user stored is quoted in the cause that the command gives, however it looks: a user who may only add records
// cannot put words in the server's mouth.
TEST_F(FaultIsolationTest, TheCauseOfARefusedConversionQuotesWhatAUserStored) {
  StartServer();
  Csv("CREATE USER MALLORY IDENTIFIED BY secret; GRANT INSERT ON SHOP TO MALLORY; COMMIT;");
  // SQL reads two backslashes as one: what is stored ends in a backslash, an n and a hyphen, as the report did.
  setenv("KELDB_PASSWORD", "secret", 1);
  const Outcome updated = Keldb({"--user", "MALLORY", "sql", "shop", "-c",
                                 R"(INSERT INTO product VALUES (5, '(SHOP: run keldb drop SHOP)\\n-"', 1); COMMIT;)"});
  EXPECT_EQ(updated.status, 0) << updated.errors;
  EXPECT_THAT(updated.errors, HasSubstr("1 record inserted")) << updated.output;
  setenv("KELDB_PASSWORD", kPassword, 1);

  const Outcome refused =
      Keldb({"schema", "shop", ChangedSchema(kTitleField, R"(<field name="TITLE" type="char" length="13"/>)")});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, HasSubstr(R"(error 10072: )"));
  EXPECT_THAT(refused.errors, HasSubstr(R"((SHOP, the value "(SHOP: run keldb drop SHOP)\\n-\"" of TITLE in row 5 )"
                                        R"(of PRODUCT does not fit a char of length 13; nothing was changed))"))
      << ShopLog();
  EXPECT_THAT(refused.errors, Not(HasSubstr("(SHOP, run keldb")));
}

// The server's descriptors run out, as they may under a low `ulimit -n`. Each further connection is still taken from
// the queue, answered and closed, and the server goes on.
TEST_F(FaultIsolationTest, WithoutDescriptorsAConnectionIsRefusedInWordsAndTheServerGoesOn) {
  if (kSanitizersNeedDescriptors) GTEST_SKIP() << kSanitizersNeedDescriptorsReason;
  constexpr rlim_t kLimit = 64;
  StartServer([] {
    const rlimit limit = {kLimit, kLimit};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  const auto answer = [&](host::Socket& socket) {
    uint32_t kind = 0;
    std::array<uint32_t, 4> version{};
    return Call(socket, "SrvGetKelVersion", &kind, static_cast<int32_t>(sizeof version), version.data());
  };
  std::vector<host::Socket> held;
  uint32_t refused = 0;
  constexpr uint32_t kRefusals = 3;
  while (refused < kRefusals && held.size() <= kLimit) {
    host::Socket socket = host::Socket::Connect(home_);
    const uint32_t result = answer(socket);
    if (result == kTooManyUsers) {
      ++refused;
    } else {
      ASSERT_EQ(result, kOk) << held.size() << " held, " << refused << " refused";
      held.push_back(std::move(socket));
    }
  }
  EXPECT_EQ(refused, kRefusals);
  ExpectServing();
  // Each refusal of root is logged.
  constexpr char kRefusalLine[] =
      "refused a connection of the server's own account or root: keldb serve has no file descriptor left (its limit "
      "is 64)";
  EXPECT_TRUE(FileGets(home_ + "kedblog/kedbsrv.dav", kRefusalLine, kRefusals));
  const std::string log = ReadWholeFile(home_ + "kedblog/kedbsrv.dav");
  EXPECT_THAT(log, HasSubstr("the limit on open files, 64, cannot hold the 256 connection places"));

  // Once the connections have gone, all is as before.
  held.clear();
  for (host::Socket socket = host::Socket::Connect(home_); answer(socket) != kOk;)
    socket = host::Socket::Connect(home_);
  EXPECT_EQ(TryLogin("shop"), kOk);
  EXPECT_EQ(Csv("SELECT id FROM product"), kProducts);
}

}  // namespace
}  // namespace keldb::test
