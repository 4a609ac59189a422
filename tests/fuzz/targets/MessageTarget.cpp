// The input is a script of calls (CallScript.h). Each goes the whole way but for the socket: the client's encoder, the
// host, the server, and back through the client's decoder. The client starts as SUPERVISOR, with SHOP open.

#include <algorithm>

#include "dictionary/SchemaCompiler.h"
#include "fuzz/targets/CallScript.h"
#include "fuzz/targets/FuzzServer.h"
#include "fuzz/targets/FuzzTarget.h"
#include "host/serve/Connection.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

constexpr int kSlot = 2, kSecond = 3;  // The database and its keeper have the slots before these.
constexpr int kShop = 20, kBlobs = KELDB_BLOBDB_NUMBER, kSysDb = KELDB_SYSDB_NUMBER;
constexpr int kCustomer = 10000, kCustomerId = 0, kCustomerName = 1, kJoined = 3, kCustomerSize = 30;
constexpr int kOrders = 10001, kOrderCustomer = 1001, kOrderSize = 24;
constexpr int kLine = 10002, kPlace = 2003, kLineSize = 10;
constexpr int kMixed = 10004, kLabel = 4007, kMixedSize = 29;
constexpr int kBlobFiles = 10014, kBlobFileSize = 85;  // In SYSDB.
constexpr int kTally = 10005, kSerials = 5000;

template <class Block>
std::string BytesOf(const Block& block) {
  return std::string(AsText(&block, sizeof block));
}

std::string Login(const std::string& name, const std::string& password) {
  SrvInitBlock block = ConnectBlock(name, password);
  block.timeout = 1;
  return BytesOf(block);
}

std::string Customer(int32_t id, const std::string& name = "") { return BytesOf(id) + name; }

void AddRecordSeeds(std::vector<ScriptWriter>& seeds) {
  seeds.emplace_back()
      .Call("SrvDefineKey", {kSlot, kShop, kCustomer, kCustomerId})
      .Call("SrvBeginTransaction", {kSlot, "id", 9, BytesOf(SrvLockRequest{kShop, kCustomer, 'w'})})
      .Call("SrvNewRec", {kSlot, kShop, kCustomer, kCustomerSize, Customer(9, "Ida")})
      .Call("SrvModify", {kSlot, kShop, kCustomer, kCustomerSize, Customer(9, "Eva")})
      .Call("SrvIncFld", {kSlot, kShop, kCustomer, kJoined, kCustomerSize, Customer(9)})
      .Call("SrvDelRec", {kSlot, kShop, kCustomer, kCustomerSize, Customer(9)})
      .Call("SrvAddToTransaction", {kSlot, 9, BytesOf(SrvLockRequest{kSysDb, kCustomer, 'r'})})
      .Call("SrvNewRec", {kSlot, kShop, kMixed, kMixedSize})
      .Call("SrvIncSysFld", {kSlot, kShop, kTally, kSerials})
      .Call("SrvEndTransaction", {kSlot, 0});
  seeds.emplace_back()
      .Call("SrvDefineKey", {kSlot, kShop, kCustomer, kCustomerName})
      .Call("SrvFindRecNext", {kSlot, kShop, kCustomer, kCustomerSize, Customer(0, "B")})
      .Call("SrvFindByKey", {kSlot, kShop, kCustomer, "Anna", kCustomerSize})
      .Call("SrvStepToRelative", {kSlot, kShop, kCustomer, 1})
      .Call("SrvPrevRec", {kSlot, kShop, kCustomer, kCustomerSize})
      .Call("SrvReadCurrentRec", {kSlot, kShop, kCustomer, kCustomerSize})
      .Call("SrvGetConditionedCount", {kSlot, kShop, kCustomer, 0, kCustomerSize, "", Customer(0, "Z"), 1})
      .Call("SrvFindGreater", {kSlot, kCustomerSize, Customer(0, "A%"), kShop, kCustomer, kCustomerName});
  seeds.emplace_back()
      .Call("SrvFindList", {kSlot, 2 * kOrderSize, Customer(0, "\1"), kShop, kOrders, kOrderCustomer})
      .Call("SrvFindLess", {kSlot, kLineSize, Customer(2, "\3"), kShop, kLine, kPlace})
      .Call("SrvFindBetween",
            {kSlot, kShop, kMixed, std::string(12, '\0') + "a", std::string(kMixedSize, 'z'), kLabel, kMixedSize})
      .Call("SrvGetAllRec", {kSlot, kSysDb, kCustomer})
      .Call("SrvGetCount", {kSlot, kShop, kLine});
  seeds.emplace_back()
      .Call("SrvNewRelationGroup", {kSlot, kShop, kCustomer})
      .Call("SrvAddChild", {kSlot, kShop, kOrders, kOrderCustomer, kShop, kCustomer, kCustomerId})
      .Call("SrvSetRelationGroup", {kSlot, kShop, kCustomer, 1})
      .Call("SrvFirstRecEx", {kSlot, kShop, kCustomer, kCustomerSize})
      .Call("SrvGetList", {kSlot, kShop, kOrders});
  seeds.emplace_back()
      .Call("SrvCursorCreate", {kSlot, kShop, kLine, kPlace})
      .Call("SrvCursorOperation", {kSlot, 1, 0, kLineSize})
      .Call("SrvBookmarkCreate", {kSlot, kShop, kLine})
      .Call("SrvBookmarkOperation", {kSlot, 2, 0})
      .Call("SrvLockRecord", {kSlot, kShop, kLine, 1})
      .Call("SrvWhoMadeLock", {kSlot, kShop, kLine, 1})
      .Call("SrvGetRecLocks", {kSlot});
}

void AddBlobSeeds(std::vector<ScriptWriter>& seeds) {
  seeds.emplace_back()
      .Call("SrvBeginTransaction", {kSlot})
      .Call("SrvNewBlob", {kSlot, 0, 3000, "blob"})
      .Call("SrvFindBlobEx", {kSlot, kBlobs, 1})
      .Call("SrvDelBlob", {kSlot, 1});
  const std::string blobFile = BytesOf(2) + std::string(30, 'A') + '\0' + "%DBPATH%/more.bin";
  seeds.emplace_back()
      .Call("SrvNewRec", {kSlot, kSysDb, kBlobFiles, kBlobFileSize, blobFile})
      .Call("SrvModRec", {kSlot, kSysDb, kBlobFiles, kBlobFileSize, blobFile})
      .Call("SrvDelRec", {kSlot, kSysDb, kBlobFiles, kBlobFileSize, blobFile});
  seeds.emplace_back()
      .Call("SrvSetCode", {kSlot, 3, "123"})
      .Call("SrvWriteData", {kSlot, 4, "data", 0, 2, 0})
      .Call("SrvFindData", {kSlot, 0, 4, 0, 2, 0});
  seeds.emplace_back()
      .Call("SrvCreateBlobStream", {kSlot, 1, -1})
      .Call("SrvWriteBlobStream", {kSlot, 1, 7, "segment"})
      .Call("SrvCloseBlobStream", {kSlot, 1, 1})
      .Call("SrvReadBlobStream", {kSlot, 1})
      .Call("SrvDestroyBlobStream", {kSlot, 1});
}

void AddServerSeeds(std::vector<ScriptWriter>& seeds) {
  seeds.emplace_back()
      .Call("SrvCreateDbHandler", {})
      .Call("SrvInitUserEx", {kSecond, Login("ANNA", kUserPassword)})
      .Call("SrvOpenDbEx", {kSecond, kShop, "SHOP"})
      .Call("SrvLastRec", {kSecond, kShop, kCustomer, kCustomerSize})
      .Call("SrvKillUser", {kSecond, BytesOf(SrvKillRequest{{}, {}, {}, kSlot})})
      .Call("SrvLogoffUser", {kSecond});
  seeds.emplace_back()
      .Call("SrvGetServerParam", {kSlot, "regdbpath"})
      .Call("SrvGetV3FileInfo", {kSlot, kDatabase, "SHOP.dbd"})
      .Call("SrvGetAllBinaryDescriptor", {kSlot, kDatabase})
      .Call("SrvSqlOperation", {kSlot, "SELECT * FROM customer;", 71})
      .Call("SrvSqlGetResultText", {kSlot})
      .Call("SrvWriteDbLog", {kSlot, 1, 0, "source", "text"});
  seeds.emplace_back().Call("SrvSetServerParam", {kSlot, "debuglog", "1"}).Call("SrvGetNextId", {kSlot, "TICKET"});
  seeds.emplace_back().Call("SrvTruncateFile", {kSlot, kShop, kLine}).Call("SrvReindex", {kSlot, kShop});
  seeds.emplace_back().Call("SrvCreateDatabase", {0, "OTHER"}).Call("SrvDropDatabase", {kSlot, kDatabase});
  const std::string image = CompileSchema("<tablespace name='ADDED'/>").dictionary;
  seeds.emplace_back().Call("SrvRestructure", {kSlot, "ADDED", image, static_cast<int>(image.size())});
}

enum class Outcome { kSucceeded, kFailed, kClosed };

// Makes the script's next call.
Outcome Play(host::Connection& connection, ScriptReader& script) {
  const bool badRequest = script.Accept(static_cast<uint8_t>(Damage::kRequest));
  const bool badReply = script.Accept(static_cast<uint8_t>(Damage::kReply));
  const ScriptedCall call(script);
  host::Message request;
  host::Message reply;
  Expect(host::EncodeRequest(call.row(), call.words(), request), "The client refuses a small call.");
  if (badRequest) script.Splice(request);
  // A copy has no spare capacity, in which a read past the end would go unseen.
  if (!connection.Answer(host::Message(request), reply)) {
    Expect(badRequest, "The host refuses what the client has sent.");
    return Outcome::kClosed;
  }
  if (badReply) script.Splice(reply);
  const std::optional<uint32_t> result = host::ApplyReply(call.called(), call.words(), host::Message(reply));
  Expect(result || badRequest || badReply, "The client refuses what the host has sent.");
  return result == kOk ? Outcome::kSucceeded : Outcome::kFailed;
}

class MessageTarget : public FuzzTarget {
 public:
  std::vector<std::string> Seeds() const override {
    std::vector<ScriptWriter> writers;
    AddRecordSeeds(writers);
    AddBlobSeeds(writers);
    AddServerSeeds(writers);
    std::vector<std::string> seeds;
    seeds.reserve(writers.size());
    for (const ScriptWriter& writer : writers) seeds.push_back(writer.script());
    return seeds;
  }

  // True when every call has answered 0.
  bool Run(std::string_view input) override {
    const bool succeeded = Converse(input);
    server_.Reset();
    return succeeded;
  }

 private:
  bool Converse(std::string_view input) {
    host::SlotOwners owners;
    // The scripts name their slots by number, which kept slots would move. Nothing frees a slot while a call of the
    // script waits for one, so a reservation that finds none free is refused at once.
    host::Admission admission(library_, owners, {.loginTime = {}, .loginGrace = {}, .keptSlots = 0});
    host::Connection connection(library_, owners, admission,
                                {.processId = 1, .userId = 0, .isOwnAccount = input.size() % 8 != 0});
    for (ScriptReader script(opening_.script()); !script.atEnd();) {
      Expect(Play(connection, script) == Outcome::kSucceeded, "An earlier input has left the database damaged.");
    }
    Outcome worst = Outcome::kSucceeded;
    server_.Watch([&] {
      const TimeBudget budget;
      for (ScriptReader script(input); !script.atEnd() && worst != Outcome::kClosed && !budget.isSpent();) {
        worst = std::max(worst, Play(connection, script));
      }
    });
    return worst == Outcome::kSucceeded;
  }

  FuzzServer server_;
  host::ServerLibrary library_;
  const ScriptWriter opening_ = ScriptWriter()
                                    .Call("SrvCreateDbHandler", {})
                                    .Call("SrvInitUserEx", {kSlot, Login("SUPERVISOR", kAdminPassword)})
                                    .Call("SrvOpenDbEx", {kSlot, kShop, "SHOP"});
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeMessageTarget() { return std::make_unique<MessageTarget>(); }

}  // namespace keldb::test
