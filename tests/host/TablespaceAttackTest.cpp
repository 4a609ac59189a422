// The server's own tablespaces attacked with the right to change a database's structure, through `keldb serve`, the
// client library and the real command: nobody empties or replaces SYSDB or BLOBDB, no restructure writes behind a link
// out of its directory, and the server's account drops a database however damaged its SYSDB is.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/DbStruct.h"
#include "dictionary/SchemaCompiler.h"
#include "host/Shop.h"
#include "host/protocol/Socket.h"
#include "host/serve/ServerLibrary.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/error/KelExcept.h"

namespace keldb::test {
namespace {

using testing::HasSubstr;

constexpr int32_t kBlobs = 13;  // The number under which a login opens the blob database.
constexpr uid_t kNobody = 65534;
// Differs from the 0 and 1 with which the child reports its checks, so the parent can tell a test
// that could not run from one that failed.
constexpr int kCannotChangeAccount = 77;

// A login through the table library, with every tablespace of the shop open.
struct Session {
  // Works for accounts whose password is kPassword. A refused login throws instead of recording a
  // test failure, which lets a caller treat it as an expected result.
  explicit Session(const std::string& user) {
    if (!connection.Open("shop", user, kPassword)) throw std::runtime_error("cannot log in as " + user);
    map.SetHandle(connection.GetUserHandle());
    if (!map.ReadTablespaces()) throw std::runtime_error("cannot read the tablespaces");
  }
  ~Session() { connection.Disconnect(); }

  SrvSlot slot() const { return connection.GetUserHandle(); }
  int32_t Number(const std::string& tablespace) { return map.Find(tablespace).GetDbNumber(); }
  // The table holds the address of an entry found through `map`, so it must not be used after the
  // session has gone.
  DavTable Table(const std::string& tablespace, const std::string& table) { return {&map.Find(tablespace), table}; }

  KeConn connection;
  DbDescMap map;
};

// Every name below a folder, and each file's size when `sizes`, without following links; the logs are left out.
std::string Listing(const std::string& folder, bool sizes = true) {
  // Directory iteration has no fixed order; the sorted set makes two listings comparable as plain
  // text.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder);
    // The server writes its log even when it refuses a request, so the log would make an otherwise
    // untouched directory look changed.
    if (name.starts_with("kedblog")) continue;
    const bool isFile = entry.is_regular_file() && !entry.is_symlink();
    // A link appears by its name alone, even when it leads to a regular file.
    names.insert(sizes && isFile ? name + " " + std::to_string(entry.file_size()) : name);
  }
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

std::string Names(const std::string& folder) { return Listing(folder, false); }

SrvResult Restructure(SrvSlot slot, const std::string& name, const std::string& image) {
  // The image is binary and may hold zero bytes, so its length is passed explicitly.
  return SrvRestructure(slot, name.c_str(), image.data(), static_cast<uint32_t>(image.size()));
}

// One dictionary with a table of one field, whose records lie in `file`.
std::string Dictionary(const std::string& tablespace, const std::string& file) {
  // The names are pasted into the XML unescaped, so they must not contain characters such as & or
  // a quote.
  return CompileSchema("<tablespace name=\"" + tablespace + "\"><file name=\"" + file +
                       "\" kind=\"data\"/><table name=\"CRATE\" file=\"" + file +
                       "\"><field name=\"ID\" type=\"long\" key=\"unique\"/></table></tablespace>")
      .dictionary;
}

// The four bytes stand in the machine's own order: on a little-endian machine, Word(2) is 02 00 00
// 00.
std::string Word(uint32_t value) { return {reinterpret_cast<const char*>(&value), sizeof value}; }

class TablespaceAttackTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    // DAVE gets the right to change structures and CONNIE a different one. Both have kPassword, so
    // Session and Block can log them in.
    Must({"sql", "shop", "-c",
          std::string("CREATE USER DAVE IDENTIFIED BY ") + kPassword + "; GRANT ALTER_DATABASE TO DAVE;" +
              "CREATE USER CONNIE IDENTIFIED BY " + kPassword + "; GRANT CONTROL_DATABSE TO CONNIE;"});
    StartServer();
    // The client's functions must be loaded before the first Session, on the next line, can log
    // in. The table of functions is shared by the process, so the destructor clears it again.
    ServerFunctions().LoadClient();
    dbPath_ = Session("SUPERVISOR").map.GetServerParam("regdbpath");
    // Later code appends file names directly to this path, so it has to end in a slash.
    if (!dbPath_.ends_with('/')) dbPath_ += '/';
  }

  ~TablespaceAttackTest() override { ServerFunctions().Clear(); }

  // What the administrator sees of the accounts.
  std::string Accounts() {
    return Csv("SELECT * FROM sysdb.dbuser") + Csv("SELECT * FROM sysdb.userlink") +
           Csv("SELECT * FROM sysdb.sysprivilegs");
  }

  std::string UserLog() const { return ReadWholeFile(dbPath_ + "kedblog/kedbsrv.dav"); }

  // Runs `work` in the server's own process, with the home directory to itself, as an internal user: the server's own
  // means, which no client has.
  void AsTheServer(const std::function<void(Session&)>& work) {
    // The running server is stopped first, so that the child has the databases to itself.
    ASSERT_EQ(server_->Stop(SIGTERM), 0);
    // The functions are resolved to the server library only in the fork; the test process keeps
    // its client functions.
    Child inside([&] {
      {
        const host::ServerLibrary server;
        ServerFunctions().Resolve(server.module());
        Session internal("SUPERVISOR");
        work(internal);
      }
      // Failures recorded in the child are invisible to the parent, so the exit status carries
      // them. A failure from before the fork counts as well, because the child copied the test's
      // state.
      _exit(testing::Test::HasFailure() ? 1 : 0);
    });
    ASSERT_EQ(inside.Wait(), 0);
    StartServer();
  }

  std::string dbPath_;
};

// Tries each refused path first, then shows that accounts and blob are intact, and ends with the
// truncations that must still work.
TEST_F(TablespaceAttackTest, NoClientEmptiesTheServersOwnTablespacesButTheAuditAndOrdinaryTables) {
  const std::string accounts = Accounts();
  int32_t blob = 0;
  {
    Session supervisor("SUPERVISOR");
    // Stores a known blob before the refusals, so that reading it back later shows BLOBDB was not
    // emptied.
    ASSERT_EQ(SrvNewBlob(supervisor.slot(), &blob, 6, "secret"), kOk);
  }

  Session dave("DAVE");
  for (const char* table : {"sysprivilegs", "userlink", "dbuser"}) {
    EXPECT_EQ(CodeOf([&] { dave.Table("sysdb", table).Truncate(); }), kAccessDenied) << table;
  }
  // Here -1 takes the place of a table's record code; the loop below repeats the attempt with the
  // code of each table in BLOBDB's dictionary.
  EXPECT_EQ(SrvTruncateFile(dave.slot(), dave.Number("sysdb"), -1), kAccessDenied);
  EXPECT_EQ(SrvTruncateFile(dave.slot(), kBlobs, -1), kAccessDenied);
  DbStruct blobs;
  blobs.FromImage(ReadWholeFile(dbPath_ + "BLOBDB.dbd"));
  for (const std::string& table : blobs.GetRecordNames()) {
    EXPECT_EQ(SrvTruncateFile(dave.slot(), kBlobs, blobs.FindRecordCode(table)), kAccessDenied) << table;
  }
  // SQL comes the same way, and SUPERVISOR is a client too.
  for (const char* user : {"DAVE", "SUPERVISOR"}) {
    const Outcome sql = Keldb({"sql", "shop", "--user", user, "-c", "TRUNCATE TABLE sysdb.userlink"});
    // Both streams are searched, so the check does not depend on where the command prints the
    // error.
    EXPECT_THAT(sql.output + sql.errors, HasSubstr("10066")) << user;
  }

  EXPECT_EQ(Accounts(), accounts);
  EXPECT_THAT(UserLog(), HasSubstr("SYSDB is the server's own tablespace"));
  {
    Session supervisor("SUPERVISOR");
    void* block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(SrvFindBlobEx(supervisor.slot(), kBlobs, blob, &size, &block), kOk);
    EXPECT_EQ(std::string(static_cast<const char*>(block), size), "secret");
    // The library allocated the block, so the library's own function has to free it.
    SrvFreePtr(block);
  }
  // Creating an account and granting it a right shows that the account tables still accept rows,
  // not only that their old rows survive.
  Must({"sql", "shop", "-c", "CREATE USER EVE IDENTIFIED BY PASS; GRANT SELECT ON SHOP TO EVE;"});

  // Whoever may delete the audit's rows may empty it, and the right to change a structure empties ordinary tables.
  DavTable events = dave.Table("sysdb", "events");
  // Without this check, an audit that was empty from the start would make the later EXPECT_FALSE
  // pass for nothing.
  ASSERT_TRUE(events.FindList(""));
  ASSERT_EQ(CodeOf([&] { events.Truncate(); }), kOk);
  EXPECT_FALSE(events.FindList(""));
  ASSERT_EQ(CodeOf([&] { dave.Table("shop", "product").Truncate(); }), kOk);
  // Only the header is left of the imported products.
  EXPECT_EQ(Csv("SELECT id FROM product"), "ID\n");
}

TEST_F(TablespaceAttackTest, NoClientRestructuresTheServersOwnTablespaces) {
  const std::string blobDictionary = ReadWholeFile(dbPath_ + "BLOBDB.dbd");
  const std::string stock = Dictionary("STOCK", "STOCK\\Crates.dat");
  // A package is a count followed by its entries, each a name with a closing zero, the length of
  // its dictionary and the dictionary itself. The zero is added separately because appending a
  // literal stops before its terminator. STOCK comes first and is acceptable alone, so a package
  // applied entry by entry would leave STOCK behind when the second entry is refused.
  const auto package = [&](const std::string& name) {
    return Word(2) + "STOCK" + '\0' + Word(stock.size()) + stock + name + '\0' + Word(blobDictionary.size()) +
           blobDictionary;
  };
  const std::string files = Names(dbPath_);
  const std::string tablespaces = Csv("SELECT name FROM sysdb.tablespace");

  {
    const Session dave("DAVE");
    const Session supervisor("SUPERVISOR");
    for (const SrvSlot slot : {dave.slot(), supervisor.slot()}) {
      // The lower-case spelling checks that the refusal does not depend on the case of the name.
      for (const char* name : {"SYSDB", "sysdb", "BLOBDB"}) {
        EXPECT_EQ(Restructure(slot, name, blobDictionary), kAccessDenied) << name;
        EXPECT_EQ(Restructure(slot, "", package(name)), kAccessDenied) << name;
      }
    }
  }
  EXPECT_EQ(Names(dbPath_), files);
  EXPECT_EQ(Csv("SELECT name FROM sysdb.tablespace"), tablespaces);

  // The command says why before it writes anything, whatever the options.
  for (const std::string name : {"SysDb", "blobdb"}) {
    WriteWholeFile(
        scratch_ / "own.xml",
        "<tablespace name=\"" + name + "\"><table name=\"T\"><field name=\"ID\" type=\"long\"/></table></tablespace>");
    // Covers the plain command, the command with --drop, and --drop under an account that holds
    // only the right to change structures.
    for (const Arguments& options : {Arguments{}, {"--drop"}, {"--drop", "--user", "DAVE"}}) {
      Arguments arguments = {"schema", "shop", scratch_ / "own.xml"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      const Outcome outcome = Keldb(arguments);
      EXPECT_EQ(outcome.status, 1) << testing::PrintToString(arguments);
      EXPECT_THAT(outcome.errors,
                  HasSubstr(ToUpper(name) + " is a tablespace of the server's own, which only the server changes"));
    }
  }
  EXPECT_EQ(Names(dbPath_), files);
  const Session supervisor("SUPERVISOR");  // Logins still pass.

  // The same package without the server's tablespace adds STOCK.
  const Session dave("DAVE");
  // The count is now 1 and the dictionary is unchanged, so the refusals above came from the other
  // entry and not from STOCK.
  ASSERT_EQ(Restructure(dave.slot(), "", Word(1) + "STOCK" + '\0' + Word(stock.size()) + stock), kOk);
  EXPECT_EQ(Csv("SELECT name FROM sysdb.tablespace WHERE name = 'STOCK'"), "NAME\nSTOCK\n");
}

TEST_F(TablespaceAttackTest, ARestructureWritesNothingBehindALinkOutOfTheDirectory) {
  Must({"create", "other"});
  const std::string other = home_ + "db/other/";
  ASSERT_TRUE(std::filesystem::is_directory(other));
  // Links that only the owner can make, one of them inside the directory.
  std::filesystem::create_directory_symlink(other, dbPath_ + "LINKED");
  // This link bears the name of the tablespace added below, so even a folder named after the
  // tablespace can lead elsewhere.
  std::filesystem::create_directory_symlink(other + "SYSDB", dbPath_ + "STOCK");
  std::filesystem::create_directory(dbPath_ + "inner");
  std::filesystem::create_directory_symlink(dbPath_ + "inner", dbPath_ + "NEAR");
  const Session dave("DAVE");
  // The sizes are compared too: nothing here uses the other database, so growth of an existing
  // file would also be a stray write.
  const std::string theirs = Listing(other);
  const std::string ours = Names(dbPath_);
  // The file would land directly behind a link, in a real folder behind a link, or behind the link
  // named like the tablespace.
  for (const char* file : {"LINKED\\Crates.dat", "LINKED\\SYSDB\\Crates.dat", "STOCK\\Crates.dat"}) {
    EXPECT_EQ(Restructure(dave.slot(), "STOCK", Dictionary("STOCK", file)), kFileWriteError) << file;
  }
  EXPECT_EQ(Listing(other), theirs);
  EXPECT_EQ(Names(dbPath_), ours);
  EXPECT_THAT(UserLog(), HasSubstr("leads out of the database directory through a symbolic link"));
  EXPECT_EQ(Csv("SELECT name FROM sysdb.tablespace WHERE name = 'STOCK'"), "NAME\n");

  // A link that stays inside leads where the owner wanted it.
  ASSERT_EQ(Restructure(dave.slot(), "CRATES", Dictionary("CRATES", "NEAR\\Crates.dat")), kOk);
  // The file is looked up under the link's target, which shows that NEAR was followed and not
  // replaced by a folder.
  EXPECT_TRUE(std::filesystem::is_regular_file(dbPath_ + "inner/Crates.dat"));
  EXPECT_EQ(Listing(other), theirs);
}

TEST_F(TablespaceAttackTest, NoDataLiesWhereTheServerMakesDeletesOrLetsBackupsBeDeleted) {
  const Session dave("DAVE");
  const std::string ours = Names(dbPath_);
  // The fourteen digits read as a time, 2024-03-07 08:05:09, the form of a backup folder's name.
  // The paths use both separators, since either one must be understood.
  for (const char* file : {"20240307080509\\Crates.dat", "20240307080509/STOCK/Crates.dat", "new\\Crates.dat",
                           "swap.tmp\\Crates.dat", "restore.tmp\\database\\Crates.dat", "rirer.taf"}) {
    EXPECT_EQ(Restructure(dave.slot(), "STOCK", Dictionary("STOCK", file)), kFileWriteError) << file;
  }
  // Here the time is the name of the tablespace and the file's path is harmless, so the refusal
  // has a code of its own.
  EXPECT_EQ(Restructure(dave.slot(), "20240307080509", Dictionary("STOCK", "Crates.dat")), kDuplicateKey);
  EXPECT_EQ(Names(dbPath_), ours);
  EXPECT_EQ(Csv("SELECT name FROM sysdb.tablespace WHERE name = 'STOCK'"), "NAME\n");

  // Fourteen digits that no clock shows name an ordinary folder. A real backup is what the docs say may be deleted.
  ASSERT_EQ(Restructure(dave.slot(), "STOCK", Dictionary("STOCK", "20241399999999\\Crates.dat")), kOk);
  Csv("INSERT INTO stock.crate (id) VALUES (7); COMMIT;");
  // Moves the data file out of the digit folder. The backup sought below comes from restructuring,
  // and the row must follow the move.
  ASSERT_EQ(Restructure(dave.slot(), "STOCK", Dictionary("STOCK", "STOCK\\Crates.dat")), kOk);
  std::vector<std::string> backups;
  for (const auto& entry : std::filesystem::directory_iterator(dbPath_)) {
    const std::string name = entry.path().filename();
    // The folder from the first restructure also has fourteen digits, so it is excluded by name.
    if (name.size() == 14 && name.find_first_not_of("0123456789") == std::string::npos && name != "20241399999999") {
      backups.push_back(name);
    }
  }
  ASSERT_EQ(backups.size(), 1U) << Names(dbPath_);
  EXPECT_TRUE(std::filesystem::exists(dbPath_ + backups.front() + "/STOCK.dbd"));
  // Row 7 must still be readable once the backup is gone, which shows that no live data lay in it.
  std::filesystem::remove_all(dbPath_ + backups.front());
  EXPECT_EQ(Csv("SELECT id FROM stock.crate"), "ID\n7\n");
}

// The schema compiler refuses these names itself; a program can still send a dictionary that holds them.
TEST_F(TablespaceAttackTest, NoDataFileIsNamedOutsideTheDirectoryOrAsAFolder) {
  static constexpr char kSound[] = "STOCK\\Crates.dat";
  const std::string sound = Dictionary("STOCK", kSound);
  // Patches a file name into a copy of a compiled dictionary without changing the image's length.
  // Names shorter than the original 16 characters are padded with zeros: /tmp/STOCK.dat has 14 and
  // gets two. A longer one, such as ../other/SYSDB/SYSDB.dat with 24, also overwrites the 8 bytes
  // behind the original, so those must be spare room of the same field.
  const auto naming = [&sound](std::string file) {
    std::string image = sound;
    const size_t at = image.find(kSound);
    file.resize(std::max(file.size(), sizeof kSound - 1), '\0');
    return image.replace(at, file.size(), file);
  };
  const Session dave("DAVE");
  const std::string ours = Names(dbPath_);
  // The names climb out at the start, are absolute, climb from within a folder, or end in a
  // separator and so name a folder.
  for (const std::string file :
       {"../other/SYSDB/SYSDB.dat", "..\\other\\SHOP\\SHOP.dat", "/tmp/STOCK.dat", "STOCK\\..\\SHOP\\SHOP.dat",
        "STOCK//..//new//STOCK.dat", "STOCK\\STOCK.dat\\", "STOCK/STOCK.dat/"}) {
    EXPECT_EQ(Restructure(dave.slot(), "STOCK", naming(file)), kFileWriteError) << file;
    // The log grows through the loop, so the message is matched together with the file's own name.
    // `naming` takes its argument by value, so `file` has no padding here.
    EXPECT_THAT(UserLog(), HasSubstr(file + ": a tablespace's file is named by a path inside the database directory"));
  }
  EXPECT_EQ(Names(dbPath_), ours);
  EXPECT_EQ(Csv("SELECT name FROM sysdb.tablespace WHERE name = 'STOCK'"), "NAME\n");
  // The unpatched dictionary is accepted, so the refusals were due to the names alone.
  ASSERT_EQ(Restructure(dave.slot(), "STOCK", sound), kOk);
}

TEST_F(TablespaceAttackTest, TheServersAccountDropsADatabaseWhateverItsSysdbHolds) {
  // `logsIn` tells whether SUPERVISOR can still log in after the damage: without grants the login
  // passes but carries no rights, while with a foreign dictionary it fails.
  const struct {
    const char* damage;
    bool logsIn;
    std::function<void()> inflict;
  } damages[] = {
      {"grants and links emptied", true,
       [&] {
         // Clients are refused this truncation, so it has to run inside the server's own process.
         AsTheServer([](Session& internal) {
           for (const char* table : {"sysprivilegs", "userlink"}) {
             EXPECT_EQ(CodeOf([&] { internal.Table("sysdb", table).Truncate(); }), kOk) << table;
           }
         });
       }},
      {"dictionary replaced by BLOBDB's", false,
       [&] { WriteWholeFile(dbPath_ + "SYSDB.dbd", ReadWholeFile(dbPath_ + "BLOBDB.dbd")); }},
  };
  for (const auto& [damage, logsIn, inflict] : damages) {
    SCOPED_TRACE(damage);
    // The first round uses the shop from SetUp. Each round ends by dropping it, so the next one
    // finds an empty list and creates it afresh.
    if (Must({"list"}).empty()) {
      Must({"create", "shop"});
      dbPath_ = home_ + "db/shop/";
    }
    // The damage may use assertions inside AsTheServer, which leave only that function; this stops
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(inflict());
    {
      // A Session that cannot log in throws, and the null pointer turns that into a value to
      // compare with `logsIn`. The enclosing block ends the session before the database is
      // dropped.
      const std::unique_ptr<Session> supervisor = [] {
        try {
          return std::make_unique<Session>("SUPERVISOR");
        } catch (const std::exception&) {
          return std::unique_ptr<Session>();
        }
      }();
      ASSERT_EQ(supervisor != nullptr, logsIn);
      if (supervisor) {
        EXPECT_EQ(SrvDropDatabase(supervisor->slot(), "shop"), kAccessDenied) << "No right is left.";
      }
    }

    // The child below changes its user but keeps its group, so group access to both directories is
    // what lets it reach the server's socket.
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0750), 0);
    ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
    // Another account cannot drop it without a login, even while it is logged in there.
    Child stranger([&] {
      // Changing the account needs root. Without it the child leaves with the special status, and
      // the parent skips the check.
      if (geteuid() != 0 || setuid(kNobody) != 0) _exit(kCannotChangeAccount);
      // Connects only after the change of account, so the connection belongs to kNobody.
      host::Socket socket = host::Socket::Connect(home_);
      EXPECT_EQ(Call(socket, "SrvDropDatabase", kNoSuchUser, "shop"), kAccessDenied);
      SrvSlot slot = kNoSuchUser;
      const SrvInitBlock connie = Block("CONNIE");
      // Where no login can pass, the attempt is skipped and the else branch holds. Where one
      // should pass, a failed call reaches the same branch and fails the test.
      if (logsIn && Call(socket, "SrvCreateDbHandler", &slot) == kOk &&
          Call(socket, "SrvInitUserEx", slot, &connie) == kOk) {
        // CONNIE is now logged in on this connection, but the request still passes kNoSuchUser
        // instead of her slot, so her login must not count for it.
        EXPECT_EQ(Call(socket, "SrvDropDatabase", kNoSuchUser, "shop"), kAccessDenied);
      } else {
        EXPECT_FALSE(logsIn) << "CONNIE cannot log in.";
      }
      _exit(testing::Test::HasFailure() ? 1 : 0);
    });
    const int status = stranger.Wait();
    if (status != kCannotChangeAccount) {
      EXPECT_EQ(status, 0);
    }
    // The database must have survived the refused requests before the permitted drop is tried.
    EXPECT_EQ(Must({"list"}), "SHOP\n");

    // This runs under the account that also started the server, and it must succeed although SYSDB
    // is still damaged.
    Must({"drop", "shop"});
    EXPECT_EQ(Must({"list"}), "");
    EXPECT_FALSE(std::filesystem::exists(dbPath_));
  }
}

}  // namespace
}  // namespace keldb::test
