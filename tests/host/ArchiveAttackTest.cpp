// Archives, restores and the settings that place them, attacked through `keldb serve` and the client library by CONNIE,
// who holds CONTROL_DATABSE on the shop and logs in from another Unix account. Each attack is refused and changes
// nothing; its twin from the server's own account works.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/Shop.h"
#include "utils/container/Bytes.h"
#include "utils/container/Compression.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

constexpr size_t kHeaderSize = 1024;
constexpr size_t kNameSize = 260;
constexpr size_t kOldNameSize = 48;

std::string Word(uint32_t value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

std::string Padded(std::string text, size_t size) {
  text.resize(size);
  return text;
}

// A volume's blocks in the layout of the oldest archives: no header, 48-byte names, data as it is.
std::string WithoutHeader(const std::string& volume) {
  std::string old;
  for (size_t at = kHeaderSize; at < volume.size();) {
    const std::string field = volume.substr(at, kNameSize);
    const std::string member = field.substr(0, field.find('\0'));
    uint32_t stored = 0;
    std::memcpy(&stored, volume.data() + at + kNameSize, sizeof stored);
    const std::string_view data(volume.data() + at + kNameSize + sizeof stored, stored);
    at += kNameSize + sizeof stored + stored;
    const std::string plain = data.empty() ? "" : std::string(AsText(KeZUncompress(AsBytes(data)).bytes()));
    old += Padded(member, kOldNameSize) + Word(static_cast<uint32_t>(plain.size())) + plain;
  }
  return old;
}

// Every file of a directory but its logs, with its inode: a restore puts new files in place of all of them.
std::map<std::string, ino_t> Files(const std::string& directory) {
  std::map<std::string, ino_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string path = entry.path().string();
    struct stat status {};
    if (entry.is_regular_file() && path.find("/kedblog/") == std::string::npos && stat(path.c_str(), &status) == 0) {
      files[path.substr(directory.size())] = status.st_ino;
    }
  }
  return files;
}

class ArchiveAttackTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", "-c", "CREATE USER CONNIE IDENTIFIED BY PASS; GRANT CONTROL_DATABSE TO CONNIE;"});
    // The server's group may reach the socket; a child that becomes another account keeps root's groups.
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0750), 0);
    ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
    StartServer();
  }

  static SrvResult LogIn(const std::string& user, const std::string& database, SrvSlot& slot) {
    SrvInitBlock block = Block(user, user == "SUPERVISOR" ? kPassword : "PASS");
    WriteTextField(block.database, database);
    const SrvResult reserved = SrvCreateDbHandler(&slot);
    return reserved == kOk ? SrvInitUserEx(slot, &block) : reserved;
  }

  static SrvSlot Connie() {
    SrvSlot slot = kNoSuchUser;
    EXPECT_EQ(LogIn("CONNIE", "shop", slot), kOk);
    return slot;
  }

  // Runs `attack` as CONNIE in a child that has become another Unix account. False when this process cannot change
  // its account.
  static bool FromAnotherAccount(const std::function<void(SrvSlot connie)>& attack) {
    constexpr uid_t kNobody = 65534;
    constexpr int kCannotChangeAccount = 77;
    Child stranger([&] {
      if (geteuid() != 0 || setuid(kNobody) != 0) _exit(kCannotChangeAccount);
      attack(Connie());
      _exit(HasFailure() ? 1 : 0);
    });
    const int status = stranger.Wait();
    EXPECT_THAT(status, testing::AnyOf(0, kCannotChangeAccount));
    return status != kCannotChangeAccount;
  }

  // A parameter as the server's account reads it.
  static std::string Param(const std::string& database, const char* key) {
    SrvSlot slot = kNoSuchUser;
    EXPECT_EQ(LogIn("SUPERVISOR", database, slot), kOk);
    char* value = nullptr;
    EXPECT_EQ(SrvGetServerParam(slot, key, &value), kOk) << key;
    std::string text = value != nullptr ? value : "";
    SrvFreePtr(value);
    SrvLogoffUser(slot);
    return text;
  }

  std::string ParameterFile() { return ReadWholeFile(home_ + "diruzi.xml"); }
  static std::string DbPath() { return fs::path(Param("shop", "regdbpath")) / ""; }
  static std::string UserLog() { return ReadWholeFile(DbPath() + "kedblog/kedbsrv.dav"); }
  static std::string ArchivePath(const std::string& database) { return fs::path(Param(database, "archivepath")) / ""; }
  std::string Archive(const std::string& database) {
    std::string name = Must({"archive", database});
    return name.substr(0, name.find('\n'));
  }
};

TEST_F(ArchiveAttackTest, OnlyTheServersAccountChoosesTheFilesAndFoldersThatADatabaseNames) {
  Must({"create", "other"});
  const std::string foreign = Archive("other");
  const struct {
    const char* key;
    std::string value;
  } attacks[] = {
      {"regcompdatafname", "SysDb/DbSys01.dat"},  // SYSDB's records, handed out at her next login.
      {"archivepath", Param("other", "regdbpath")},
      {"archivepath", home_ + "kedblog"},
  };
  const std::string before = ParameterFile();
  if (!FromAnotherAccount([&](SrvSlot connie) {
        for (const auto& [key, value] : attacks) {
          EXPECT_EQ(SrvSetServerParam(connie, key, value.c_str()), kAccessDenied) << key << " " << value;
        }
        // Nor does she find the other database's archives from her own folder.
        for (const std::string& probe : {foreign, "../other/" + foreign}) {
          char* size = nullptr;
          EXPECT_EQ(SrvGetServerParam(connie, ("archive." + probe).c_str(), &size), kFileReadError) << probe;
        }
      })) {
    GTEST_SKIP() << "Only root can change its account.";
  }
  EXPECT_EQ(ParameterFile(), before);
  EXPECT_THAT(UserLog(), HasSubstr("Parameter archivepath not set for CONNIE"));

  // From the server's own account the same right sets them, and the archive's folder is made where it says.
  const SrvSlot connie = Connie();
  const std::string archives = scratch_ / "archives/shop";
  ASSERT_EQ(SrvSetServerParam(connie, "archivepath", archives.c_str()), kOk);
  ASSERT_EQ(SrvSetServerParam(connie, "regcompdatafname", "firm.kel"), kOk);
  EXPECT_EQ(Param("shop", "archivepath"), archives);
  EXPECT_EQ(Param("shop", "regcompdatafname"), "firm.kel");
  ASSERT_EQ(SrvArchiveDb(connie), kOk);
  EXPECT_FALSE(fs::is_empty(archives));
}

TEST_F(ArchiveAttackTest, ARestoreWithoutTheServersAccountTakesOnlyTheDatabasesOwnArchive) {
  // The administrator keeps the archives of two databases in one folder.
  Must({"create", "other"});
  Must({"sql", "other", "-c", "CREATE USER MALLORY IDENTIFIED BY PASS;"});
  const std::string shared = ArchivePath("other");
  ASSERT_EQ(SrvSetServerParam(Connie(), "archivepath", shared.c_str()), kOk);
  const std::string foreign = Archive("other");
  const std::string own = Archive("shop");
  fs::create_directory(shared + "old");
  WriteWholeFile(shared + "old/00000000.dcx", WithoutHeader(ReadWholeFile(shared + own + "/00000000.dcx")));

  SrvSlot probe = kNoSuchUser;
  ASSERT_EQ(LogIn("MALLORY", "shop", probe), kNoSuchUser);
  const std::string products = Csv("SELECT * FROM product");
  const std::map<std::string, ino_t> files = Files(DbPath());
  if (!FromAnotherAccount([&](SrvSlot connie) {
        EXPECT_EQ(SrvRestoreArchive(connie, foreign.c_str()), kAccessDenied) << "Another database's archive.";
        EXPECT_EQ(SrvRestoreArchive(connie, "old"), kAccessDenied) << "A volume without a header.";
      })) {
    GTEST_SKIP() << "Only root can change its account.";
  }
  EXPECT_EQ(Files(DbPath()), files);
  EXPECT_FALSE(fs::exists(DbPath() + "restore.log"));
  EXPECT_EQ(LogIn("MALLORY", "shop", probe), kNoSuchUser);
  EXPECT_EQ(Csv("SELECT * FROM product"), products);
  EXPECT_THAT(UserLog(), HasSubstr("Restore of " + foreign + " refused for CONNIE: it is an archive of other"));
  EXPECT_THAT(UserLog(), HasSubstr("Restore of old refused for CONNIE: it is an archive that names no database"));

  // The database's own archive she restores; the others the server's account does.
  ASSERT_TRUE(FromAnotherAccount([&](SrvSlot connie) { EXPECT_EQ(SrvRestoreArchive(connie, own.c_str()), kOk); }));
  EXPECT_NE(Files(DbPath()), files);
  const SrvSlot connie = Connie();
  EXPECT_EQ(SrvRestoreArchive(connie, "old"), kOk);
  EXPECT_EQ(Csv("SELECT * FROM product"), products);
  EXPECT_EQ(SrvRestoreArchive(connie, foreign.c_str()), kOk);
  EXPECT_EQ(LogIn("MALLORY", "shop", probe), kOk);
}

TEST_F(ArchiveAttackTest, NamesCannotStartLinesOfTheirOwnInTheArchiveAndRestoreLogs) {
  // An archive whose last member has a name that would write a line of its own.
  const std::string folder = ArchivePath("shop") + Archive("shop") + "/";
  const std::string name = "ok\r\n[E] forged.dat";
  WriteWholeFile(folder + "00000000.dcx", ReadWholeFile(folder + "00000000.dcx") + Padded(name, kNameSize) + Word(0));
  ASSERT_EQ(SrvRestoreArchive(Connie(), fs::path(folder).parent_path().filename().c_str()), kOk);
  ASSERT_TRUE(fs::exists(DbPath() + name));

  const std::string archiveLog = ArchivePath("shop") + Archive("shop") + "/archive.log";
  for (const std::string& log : {DbPath() + "restore.log", archiveLog}) {
    const std::string text = ReadWholeFile(log);
    EXPECT_THAT(text, HasSubstr("ok\\r\\n[E] forged.dat\r\n")) << log;
    EXPECT_THAT(text, Not(HasSubstr("\n[E] forged"))) << log;
  }
}

}  // namespace
}  // namespace keldb::test
