// The server's own files, asked for through the company data file and registered as blob files by users with one
// right each, through `keldb serve` and the client library: each is refused with nothing handed out or changed, and a
// plain file of the database works.
#include <filesystem>
#include <functional>
#include <map>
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
#include "utils/text/Strings.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;

constexpr uint32_t kRegistered = 2;
constexpr size_t kShown = 64;  // Bytes of a file handed out that a failure shows.

// A tablespace whose records lie in a file at the top of the directory and in a folder not named after it.
constexpr char kStock[] = R"(<tablespace name="STOCK">
  <table name="NOTE" file="loose.dat"><field name="ID" type="long"/></table>
  <table name="ITEM" file="stockdata\item.dat"><field name="ID" type="long" key="unique"/></table>
</tablespace>)";

// Every file below a folder, by its path from there, with a hash of its content.
std::map<std::string, size_t> Tree(const std::string& folder) {
  std::map<std::string, size_t> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[entry.path().lexically_relative(folder)] = std::hash<std::string>()(ReadWholeFile(entry.path()));
    }
  }
  return files;
}

class ServerFilesAttackTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", "-c",
          "CREATE USER eve IDENTIFIED BY "s + kPassword + "; CREATE USER dave IDENTIFIED BY " + kPassword +
              "; GRANT ALTER_DATABASE TO dave;"});
    WriteWholeFile(scratch_ / "stock.xml", kStock);
    Must({"schema", "shop", scratch_ / "stock.xml"});

    // A restructure keeps the old tablespace in a folder that it names by the time.
    WriteWholeFile(scratch_ / "shop.xml", ReplaceStr(ReadWholeFile(KELDB_EXAMPLES "/shop/shop.xml"), "CITY", "TOWN"));
    const std::string said = Keldb({"schema", "shop", scratch_ / "shop.xml"}).errors;
    const std::string kept = "are kept in " + DbPath();
    const size_t at = said.find(kept);
    ASSERT_NE(at, std::string::npos) << said;
    backup_ = said.substr(at + kept.size(), said.find(".\n", at) - at - kept.size());
    ASSERT_TRUE(std::filesystem::exists(DbPath() + backup_ + "/SHOP/CUSTOMER.dat")) << backup_;

    WriteWholeFile(DbPath() + "kel.ini", "H0000002");
    WriteWholeFile(DbPath() + "stockdata/notes.txt", "stock notes");
    WriteWholeFile(DbPath() + "letters/head.txt", "Tea Ltd, Leeds");
    WriteWholeFile(DbPath() + "firm.kel", "Tea Ltd");
    StartServer();
    ServerFunctions().LoadClient();
    supervisor_ = Login();
  }

  ~ServerFilesAttackTest() override { ServerFunctions().Clear(); }

  static SrvSlot LoginAs(const std::string& user) { return LoginWith(Block(user)); }

  std::string DbPath() const { return home_ + "db/shop/"; }
  std::string Log() const { return ReadWholeFile(DbPath() + "kedblog/kedbsrv.dav"); }

  std::string backup_;
  SrvSlot supervisor_ = kNoSuchUser;
};

// EVE, with no grants, may ask for the company data file whenever she is logged in. The server's account names it,
// yet it is none of the server's files, whatever the parameter file says.
TEST_F(ServerFilesAttackTest, EveIsHandedNoServerFileAsTheCompanyData) {
  const std::string parameters = home_ + "diruzi.xml";
  const std::string registry = ReadWholeFile(home_ + "registry.xml");
  // The parameter file may have been written by hand, or by an older server, with a name that no setting takes.
  const auto name = [&](const std::string& file) {
    if (!file.starts_with("..")) {
      ASSERT_EQ(SrvSetServerParam(supervisor_, "regcompdatafname", file.c_str()), kOk) << file;
      return;
    }
    ASSERT_EQ(SrvSetServerParam(supervisor_, "regcompdatafname", "placeholder"), kOk);
    WriteWholeFile(parameters + ".new", ReplaceStr(ReadWholeFile(parameters), "\"placeholder\"", "\"" + file + "\""));
    std::filesystem::rename(parameters + ".new", parameters);
  };
  const auto handed = [](SrvResult result, void*& block, uint32_t size) {
    if (result != kOk) return std::to_string(result);
    const std::string content(AsText(MallocBuffer::Adopt(std::exchange(block, nullptr), size).bytes()));
    return content.size() <= kShown ? content : std::to_string(size) + " bytes";
  };

  const struct {
    std::string file;
    std::string handedOut;
  } cases[] = {
      {"SYSDB/DbSys01.dat", std::to_string(kFileWriteError)},
      {"SHOP.dbd", std::to_string(kFileWriteError)},
      {backup_ + "/SHOP/CUSTOMER.dat", std::to_string(kFileWriteError)},
      {"stockdata/notes.txt", std::to_string(kFileWriteError)},
      {"kel.ini", std::to_string(kFileWriteError)},
      {"../../registry.xml", std::to_string(kFileWriteError)},
      {"letters", std::to_string(kFileWriteError)},
      {"firm.kel", "Tea Ltd"},
      {"letters/head.txt", "Tea Ltd, Leeds"},
  };
  const std::map<std::string, size_t> database = Tree(DbPath() + backup_);
  for (const auto& [file, handedOut] : cases) {
    ASSERT_NO_FATAL_FAILURE(name(file));
    const SrvSlot eve = LoginAs("EVE");
    void* block = nullptr;
    uint32_t size = 0;
    const SrvResult result = SrvGetCompanyDataFile(eve, &block, &size);
    EXPECT_EQ(handed(result, block, size), handedOut) << file;
    EXPECT_EQ(block, nullptr) << file;
    EXPECT_EQ(SrvLogoffUser(eve), kOk);
    const bool refused = handedOut == std::to_string(kFileWriteError);
    EXPECT_EQ(Log().find("Company data file " + file + " refused") != std::string::npos, refused) << file;
  }
  EXPECT_EQ(Tree(DbPath() + backup_), database);
  EXPECT_EQ(ReadWholeFile(home_ + "registry.xml"), registry);
}

// DAVE, holding only ALTER_DATABASE, registers blob files that anyone with the blob rights then reads: a file of the
// old SYSDB or SHOP that a restructure left behind, an engine's file, a folder, a name that breaks a log line.
TEST_F(ServerFilesAttackTest, DaveRegistersNoBackupTablespaceFileFolderOrControlCharacter) {
  std::filesystem::create_directory(DbPath() + "pictures");
  const std::vector<std::string> names = {
      backup_ + "/SHOP/PRODUCT.dat",
      backup_ + "/SysDb/DbSys01.dat",
      backup_ + "/notes.bin",
      "stockdata/notes.txt",
      "stockdata/item.dat",
      "loose.dat-lock",
      "pictures",
      "pictures/\nline.bin",
      "pictures/tab\t.bin",
  };
  const std::map<std::string, size_t> backup = Tree(DbPath() + backup_);
  const std::map<std::string, size_t> stock = Tree(DbPath() + "stockdata");

  // Each under a name of its own, so that none is refused for another's sake.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    const Outcome outcome = Keldb({"sql", "shop", "--user", "DAVE", "-c",
                                   "ALTER DATABASE ADD BLOBFILE '" + name + "' AS stolen" + std::to_string(i) + ";"});
    EXPECT_NE(outcome.status, 0) << name;
    EXPECT_THAT(outcome.output + outcome.errors, HasSubstr("10006")) << name;
  }
  EXPECT_EQ(Must({"sql", "shop", "--user", "DAVE", "-c",
                  "ALTER DATABASE ADD BLOBFILE 'pictures/photo.bin' AS photo; COMMIT;"})
                .find("10006"),
            std::string::npos);

  // The same rows written directly.
  {
    KeConn connection;
    ASSERT_TRUE(connection.Open("shop", "dave", kPassword));
    DbDescMap map;
    map.SetHandle(connection.GetUserHandle());
    ASSERT_TRUE(map.ReadTablespaces());
    DavTable files(&map.Find("sysdb"), "fileblobs");
    const auto add = [&](int32_t id, const std::string& name) {
      files.FieldByName("fb_id").SetLong(id);
      files.FieldByName("fb_alias").SetText("file" + std::to_string(id));
      files.FieldByName("fb_filename").SetText(name);
      try {
        files.NewRec();
        return kOk;
      } catch (const DbDescError& error) {
        return error.GetCode();
      }
    };
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(add(static_cast<int32_t>(100 + i), names[i]), kFileWriteError) << names[i];
    EXPECT_EQ(add(91, "pictures/scan.bin"), kOk);
    connection.Disconnect();
  }

  EXPECT_EQ(Csv("SELECT fb_filename FROM fileblobs ORDER BY fb_filename"),
            "FB_FILENAME\npictures/photo.bin\npictures/scan.bin\n");
  EXPECT_EQ(Tree(DbPath() + backup_), backup);
  EXPECT_EQ(Tree(DbPath() + "stockdata"), stock);
  EXPECT_THAT(Log(), HasSubstr("Blob file " + backup_ + "/SysDb/DbSys01.dat refused"));
  EXPECT_THAT(Log(), HasSubstr("Blob file pictures/\\nline.bin refused"));

  // The plain files work, and an archive, which carries every registered file, goes through.
  std::string scan = "scan";
  void* data = scan.data();
  uint32_t offset = 0;
  EXPECT_EQ(SrvWriteData(supervisor_, 4, &data, &offset, 91, kRegistered), kOk);
  EXPECT_EQ(ReadWholeFile(DbPath() + "pictures/scan.bin"), "scan");
  const Outcome archive = Keldb({"archive", "shop"});
  EXPECT_EQ(archive.status, 0) << archive.errors;
}

}  // namespace
}  // namespace keldb::test
