// Locks that users without the rights try to hold against others' work, through `keldb serve` and the client library:
// each is refused and holds nothing, and its twin with the right is held.
#include <functional>
#include <memory>
#include <string>

#include "host/Shop.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/DbUser.h"
#include "tablelib/FunctionLoader.h"
#include "tablelib/KeConn.h"
#include "utils/error/KelExcept.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::string_literals;

constexpr int32_t kBlobs = 13;
constexpr int32_t kBlobHeads = 10001;
constexpr int32_t kSale = 10002;
constexpr int32_t kSaleId = 2000;
constexpr int32_t kSaleQuantity = 2003;
constexpr int32_t kAddress = 7;

struct Sale {
  int32_t id, customer, product, quantity;
};

// What a lock is taken on. A request on the blob database stands for all its record types.
struct Target {
  const char* name;
  SrvLockRequest lock;
  int32_t recordType;  // Of a record lock.
};

const Target kProductForWriting = {"PRODUCT for writing", {kShop, kProduct, 'w'}, kProduct};
const Target kProductForReading = {"PRODUCT for reading", {kShop, kProduct, 'r'}, kProduct};
const Target kBlobsForWriting = {"BLOBDB for writing", {kBlobs, 0, 'w'}, kBlobHeads};
const Target kBlobsForReading = {"BLOBDB for reading", {kBlobs, 0, 'r'}, kBlobHeads};

// One of the four calls that take a lock, and what it answers. The lock is left held, in a transaction where it needs
// one.
struct Way {
  const char* name;
  std::function<SrvResult(SrvSlot, const Target&)> take;
  bool recordLock = false;
};

const Way kWays[] = {
    {"SrvBeginTransaction",
     [](SrvSlot slot, const Target& target) {
       return SrvBeginTransaction(slot, "hold", sizeof target.lock, &target.lock);
     }},
    {"SrvAddToTransaction",
     [](SrvSlot slot, const Target& target) {
       const SrvResult begun = SrvBeginTransaction(slot, "hold", 0, nullptr);
       return begun == kOk ? SrvAddToTransaction(slot, sizeof target.lock, &target.lock) : begun;
     }},
    {"SrvLockRecords",
     [](SrvSlot slot, const Target& target) {
       const SrvResult begun = SrvBeginTransaction(slot, "hold", 0, nullptr);
       return begun == kOk ? SrvLockRecords(slot, sizeof target.lock, &target.lock) : begun;
     }},
    {"SrvLockRecord",
     [](SrvSlot slot, const Target& target) {
       return SrvLockRecord(slot, target.lock.db, target.recordType, kAddress);
     },
     true},
};

// A login through the table library, with every tablespace of the shop open.
struct Session {
  explicit Session(const std::string& user) {
    if (!connection.Open("shop", user, kPassword)) throw std::runtime_error("cannot log in as " + user);
    map.SetHandle(connection.GetUserHandle());
    if (!map.ReadTablespaces()) throw std::runtime_error("cannot read the tablespaces");
  }
  ~Session() {
    map.EndTransaction(TransactionEnd::kRollback);
    connection.Disconnect();
  }

  KeConn connection;
  DbDescMap map;
};

class LockAttackTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", KELDB_EXAMPLES "/shop/data.sql"});
    std::string users;
    for (const char* user : {"eve", "alice", "ivan", "rita", "sam", "wanda", "bob", "uma"}) {
      users += "CREATE USER "s + user + " IDENTIFIED BY " + kPassword + ";";
    }
    Must({"sql", "shop", "-c",
          users + "GRANT INSERT ON shop.product TO alice; GRANT INSERT ON BLOBDB TO alice;"
                  "GRANT INSERT ON shop.product TO ivan; GRANT SELECT ON shop.product TO rita;"
                  "GRANT SELECT ON BLOBDB TO sam; GRANT DELETE ON BLOBDB TO wanda;"
                  "GRANT SELECT ON shop.product TO bob WITH GRANT OPTION;"
                  "CREATE ROLE readers; GRANT SELECT ON shop.product TO readers;"
                  "GRANT UPDATE ON shop.sale TO uma; COMMIT;"});
    StartServer();
    supervisor_ = Login();
  }

  // A login through the client library with the shop open, which waits `timeout` seconds for a table's lock.
  static SrvSlot LoginAs(const std::string& user, uint32_t timeout = 10) {
    SrvInitBlock block = Block(user);
    block.timeout = timeout;
    const SrvSlot slot = LoginWith(block);
    EXPECT_EQ(SrvOpenDbEx(slot, kShop, "SHOP"), kOk);
    return slot;
  }

  // ALICE, who waits a second for a lock, writes what the target locks and takes it back: kOk, or the code of her
  // lock or her write. With a record lock, she takes the same record's.
  static SrvResult AliceWrites(SrvSlot alice, const Way& way, const Target& target) {
    if (way.recordLock) {
      const SrvResult locked = SrvLockRecord(alice, target.lock.db, target.recordType, kAddress);
      if (locked == kOk) SrvUnlockRecord(alice, target.lock.db, target.recordType, kAddress);
      return locked;
    }
    const SrvLockRequest write = {target.lock.db, target.lock.recType, 'w'};
    SrvResult result = SrvBeginTransaction(alice, "write", 0, nullptr);
    if (result == kOk) result = SrvAddToTransaction(alice, sizeof write, &write);
    if (result == kOk && write.db == kShop) {
      Product product = {99, "Probe", 1};
      void* image = &product;
      result = SrvNewRec(alice, kShop, kProduct, sizeof product, &image);
    } else if (result == kOk) {
      int32_t blob = -1;
      result = SrvNewBlob(alice, &blob, 5, "probe");
    }
    SrvEndTransaction(alice, 0);
    return result;
  }

  // The shop's products and the number of its blobs.
  std::string Contents() {
    uint32_t blobs = 0;
    EXPECT_EQ(SrvGetCount(supervisor_, kBlobs, kBlobHeads, &blobs), kOk);
    return Csv("SELECT * FROM product") + std::to_string(blobs);
  }

  std::string UserLog() const { return ReadWholeFile(home_ + "db/shop/kedblog/kedbsrv.dav"); }

  SrvSlot supervisor_ = kNoSuchUser;
};

TEST_F(LockAttackTest, ALockTakesTheRightThatItsTableWouldNeed) {
  const struct {
    const char* user;
    Target target;
    bool held;
  } cases[] = {
      {"EVE", kProductForWriting, false},  {"EVE", kProductForReading, false},  {"EVE", kBlobsForWriting, false},
      {"EVE", kBlobsForReading, false},    {"RITA", kProductForWriting, false}, {"SAM", kBlobsForWriting, false},
      {"IVAN", kProductForReading, false}, {"IVAN", kProductForWriting, true},  {"RITA", kProductForReading, true},
      {"WANDA", kBlobsForWriting, true},   {"SAM", kBlobsForReading, true},
  };
  int32_t blob = -1;
  ASSERT_EQ(SrvNewBlob(supervisor_, &blob, 4, "kept"), kOk);
  const std::string contents = Contents();
  const SrvSlot alice = LoginAs("ALICE", 1);
  const std::string log = UserLog();
  for (const auto& [user, target, held] : cases) {
    const SrvSlot holder = LoginAs(user);
    for (const Way& way : kWays) {
      if (way.recordLock && target.lock.mode == 'r') continue;  // A record lock has no mode.
      const std::string what = std::string(user) + ", " + target.name + ", " + way.name;
      EXPECT_EQ(way.take(holder, target), held ? kOk : kAccessDenied) << what;
      // A lock that is held makes her wait, and in vain.
      const SrvResult whileHeld = way.recordLock ? kDuplicateKey : kTimeout;
      EXPECT_EQ(AliceWrites(alice, way, target), held ? whileHeld : kOk) << what;
      SrvEndTransaction(holder, 0);
      SrvUnlockRecord(holder, target.lock.db, target.recordType, kAddress);
    }
    EXPECT_EQ(SrvLogoffUser(holder), kOk);
  }
  EXPECT_EQ(UserLog(), log);
  EXPECT_EQ(SrvLogoffUser(alice), kOk);
  EXPECT_EQ(Contents(), contents);
}

// BOB holds one grant, which he may hand on. A link that his right test refuses, or one that finds no row to change,
// leaves him no lock on the accounts, so the administrator's grants do not wait for his transaction to end.
TEST_F(LockAttackTest, AWriteThatIsRefusedOrFindsNoRowLeavesNoLock) {
  const std::string links = Csv("SELECT * FROM sysdb.userlink");
  ServerFunctions().LoadClient();
  {
    const auto idOf = [users = DbUser(Session("SUPERVISOR").map, {.roles = true})](const char* name) {
      return users.FindByName(name).userId;
    };
    const int32_t eve = idOf("EVE");
    Session bob("BOB");
    DavTable userLinks(&bob.map.Find("sysdb"), "userlink");
    userLinks.SetKey("userlinkkey");
    const auto modify = [&](int32_t role) {
      userLinks.ClearBuffer();
      userLinks.FieldByName("userid").SetLong(eve);
      userLinks.FieldByName("roleid").SetLong(role);
      try {
        return userLinks.ModRec(IfMissing::kAnswer) ? kOk : kNotFound;
      } catch (const KelExceptBase& error) {
        return error.GetCode();
      }
    };
    const struct {
      const char* role;
      ResultCode result;
    } cases[] = {{"READERS", kNotFound}, {"DBA", kAccessDenied}};
    for (const auto& [role, result] : cases) {
      ASSERT_TRUE(bob.map.BeginTransactionChecked("hold", IfActive::kThrow));
      EXPECT_EQ(modify(idOf(role)), result) << role;
      const Outcome grant = Keldb({"sql", "shop", "-c", "GRANT readers TO eve; REVOKE readers FROM eve; COMMIT;"});
      EXPECT_EQ(grant.status, 0) << role << ": " << grant.errors;
      bob.map.EndTransaction(TransactionEnd::kRollback);
    }
  }
  ServerFunctions().Clear();
  EXPECT_EQ(Csv("SELECT * FROM sysdb.userlink"), links);
}

// SQL's changes and the table library take their locks in the caller's transaction, as any client does.
TEST_F(LockAttackTest, SqlAndTheTableLibraryLockForWhoHoldsTheRights) {
  Must({"sql", "shop", "-c", "GRANT SELECT ON shop.sale TO uma; COMMIT;"});
  Must({"sql", "shop", "--user", "uma", "-c", "UPDATE sale SET quantity = 7 WHERE id = 101; COMMIT;"});
  EXPECT_EQ(Csv("SELECT quantity FROM sale WHERE id = 101"), "QUANTITY\n7\n");

  const std::string products = Csv("SELECT * FROM product");
  ServerFunctions().LoadClient();
  {
    const auto lockAndInsert = [](const char* user) {
      Session session(user);
      DavTable table(&session.map.Find("shop"), "product");
      try {
        session.map.BeginTransactionChecked("insert", IfActive::kThrow);
        session.map.LockRecords({{"shop.product", "w"}});
        table.ClearBuffer();
        table.FieldByName("id").SetLong(40);
        table.FieldByName("title").SetText("Whisk");
        table.NewRec();
        session.map.EndTransactionChecked(TransactionEnd::kCommit);
        return kOk;
      } catch (const KelExceptBase& error) {
        return error.GetCode();
      }
    };
    EXPECT_EQ(lockAndInsert("EVE"), kAccessDenied);
    EXPECT_EQ(Csv("SELECT * FROM product"), products);
    EXPECT_EQ(lockAndInsert("IVAN"), kOk);
  }
  ServerFunctions().Clear();
  EXPECT_EQ(Csv("SELECT id FROM product WHERE id = 40"), "ID\n40\n");
}

TEST_F(LockAttackTest, AnIncrementReturnsTheRecordOnlyToAReader) {
  const SrvSlot uma = LoginAs("UMA");
  ASSERT_EQ(SrvDefineKey(uma, kShop, kSale, kSaleId), kOk);
  Sale sale = {100, 0, 0, 0};
  void* image = &sale;
  ASSERT_EQ(SrvIncFld(uma, kShop, kSale, kSaleQuantity, sizeof sale, &image), kOk);
  EXPECT_EQ(sale.customer, 0);
  EXPECT_EQ(sale.product, 0);
  EXPECT_EQ(sale.quantity, 0) << "The image is as she sent it.";
  EXPECT_EQ(Csv("SELECT quantity FROM sale WHERE id = 100"), "QUANTITY\n2\n");

  Must({"sql", "shop", "-c", "GRANT SELECT ON shop.sale TO uma; COMMIT;"});
  ASSERT_EQ(SrvIncFld(uma, kShop, kSale, kSaleQuantity, sizeof sale, &image), kOk);
  EXPECT_EQ(sale.customer, 1);
  EXPECT_EQ(sale.product, 1);
  EXPECT_EQ(sale.quantity, 3);
  EXPECT_EQ(SrvLogoffUser(uma), kOk);
}

}  // namespace
}  // namespace keldb::test
