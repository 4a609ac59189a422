/*
 * Drives a running server through the Srv client calls and over raw sockets, and in the last test
 * puts requests straight to a Connection inside the test process. The fixture builds the shop
 * first and then starts the server on it, and tests stop or restart that server to see what
 * clients and data come to. Much turns on slot numbers, which the server gives out again once they
 * are free, so several tests arrange for one number to pass from a failed login to a good one.
 * Small helpers return the bare result code, so they can also run in a child process or on another
 * thread.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include "host/Shop.h"
#include "host/serve/Connection.h"
#include "platform/Process.h"
#include "utils/container/Bytes.h"
#include "utils/container/MallocBuffer.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::chrono_literals;
using host::ExportId;
using host::Message;
using test::Call;  // Over a socket; this file adds the same straight to a connection.

// CallThrough packs the arguments and unpacks the reply; the lambda merely stands in for the
// socket. If Answer returns false the test is marked as failed but goes on with an empty reply.
template <class... Values>
uint32_t Call(host::Connection& connection, ExportId id, Values... values) {
  const auto exchange = [&](const Message& request) {
    Message reply;
    EXPECT_TRUE(connection.Answer(request, reply));
    return reply;
  };
  return CallThrough(exchange, id, values...);
}

SrvResult Insert(SrvSlot slot, int32_t id) {
  Product product = {id, "New", 1};
  void* image = &product;
  return SrvNewRec(slot, kShop, kProduct, sizeof product, &image);
}

// The id in the image is the search key. The row found is written over the local product and
// dropped, so callers learn just whether it exists.
SrvResult Find(SrvSlot slot, int32_t id) {
  Product product = {id, "", 0};
  void* image = &product;
  return SrvFindRec(slot, kShop, kProduct, sizeof product, &image);
}

// Asks for a write lock on the product table and waits while another slot holds it. The
// transaction stays open for the caller to end.
SrvResult BeginWriting(SrvSlot slot) {
  const SrvLockRequest lock = {kShop, kProduct, 'w'};
  return SrvBeginTransaction(slot, "T", sizeof lock, &lock);
}

class HostTest : public ShopTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp merely returns from it; without this check the server
    // would be started on a half-made home.
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    StartServer();
  }
};

TEST_F(HostTest, CarriesEveryShapeOfArgument) {
  const SrvSlot slot = Login();
  Product product = {3, "", 0};
  void* image = &product;
  ASSERT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof product, &image), kOk);
  EXPECT_STREQ(product.title, "Kettle");

  // The search image is read-only, and the size goes in as its length and comes back as the result's.
  static constexpr Product kBound = {2, "", 0};
  void* search = const_cast<Product*>(&kBound);
  void* rows = nullptr;
  uint32_t size = sizeof kBound;
  ASSERT_EQ(SrvFindGreater(slot, &size, &search, &rows, kShop, kProduct, kProductId), kOk);
  // The bound itself counts: from id 2 the rows are 2, 3 and 4, so the size goes in as one record
  // and comes back as three.
  ASSERT_EQ(size, 3 * sizeof(Product));
  EXPECT_STREQ(static_cast<Product*>(rows)[2].title, "Tea strainer");
  SrvFreePtr(rows);

  void* untouched = &product;
  // A record size of 1 does not match the table's, and the caller's pointer must come back
  // unchanged.
  EXPECT_EQ(SrvFirstRec(slot, kShop, kProduct, 1, &untouched), kBadRecordSize);
  EXPECT_EQ(untouched, &product);
  EXPECT_EQ(SrvFirstRec(slot, kShop, kProduct, sizeof product, nullptr), kBadPointer);

  std::string blob(3 << 20, 'b');
  int32_t blobId = -1;
  void* data = nullptr;
  ASSERT_EQ(SrvNewBlob(slot, &blobId, static_cast<uint32_t>(blob.size()), blob.data()), kOk);
  ASSERT_EQ(SrvFindBlob(slot, blobId, &size, &data), kOk);
  // The buffer takes over the returned memory and frees it, so no SrvFreePtr follows. Comparing
  // inside EXPECT_TRUE keeps a failure from printing 3 MiB twice.
  EXPECT_TRUE(AsText(MallocBuffer::Adopt(data, size).bytes()) == blob);

  char* text = nullptr;
  ASSERT_EQ(SrvGetServerParam(slot, "maxconnections", &text), kOk);
  EXPECT_STREQ(text, "32");
  SrvFreePtr(text);

  EXPECT_EQ(SrvGetUserCount(), 1U);
  EXPECT_EQ(SrvTerminate(), kFunctionUnavailable);
  EXPECT_EQ(SrvConnect(slot, platform::ComputerName().c_str()), kOk);
  EXPECT_EQ(SrvConnect(slot, "elsewhere"), kNoSuchService);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
  EXPECT_EQ(SrvGetUserCount(), 0U);
}

TEST_F(HostTest, AKilledClientLosesItsLockAndItsUncommittedWrites) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  Child other([&] {
    const SrvSlot slot = Login();
    // Row 10 goes in before the transaction and so stands by itself; row 11 belongs to the
    // transaction that is still open when the child is killed.
    const bool done = Insert(slot, 10) == kOk && BeginWriting(slot) == kOk && Insert(slot, 11) == kOk;
    if (write(ready[1], &done, 1) == 1) pause();
  });
  // With the parent's write end closed, a child that dies early gives end of file, and the read
  // fails the test instead of hanging.
  close(ready[1]);
  bool done = false;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  ASSERT_TRUE(done);
  close(ready[0]);

  const SrvSlot slot = Login();
  // The call blocks on the child's lock, so it needs a thread of its own; still waiting after 200
  // ms shows that the lock holds.
  auto waiting = std::async(std::launch::async, BeginWriting, slot);
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  EXPECT_EQ(SrvLogoffUser(Login()), kOk) << "A waiting slot must not hold up the process's others.";
  other.Stop(SIGKILL);
  EXPECT_EQ(waiting.get(), kOk);
  EXPECT_EQ(Find(slot, 10), kOk);
  EXPECT_EQ(Find(slot, 11), kNotFound);
}

TEST_F(HostTest, ClaimingToBeTheServerDoesNotReplaceThePassword) {
  SrvInitBlock block = Block("SUPERVISOR", "WRONG");
  block.processId = static_cast<uint32_t>(server_->id());
  WriteTextField(block.computerName, platform::ComputerName());
  SrvSlot slot = 0;
  ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
  EXPECT_EQ(SrvInitUserEx(slot, &block), kWrongPassword);
  EXPECT_EQ(SrvOpenDbEx(slot, kShop, "SHOP"), kNoSuchUser);
}

TEST_F(HostTest, ASlotBelongsToTheConnectionThatReservedIt) {
  Login();
  // The stranger's failed login frees a slot, which is then given to someone else.
  host::Socket stranger = host::Socket::Connect(home_);
  const SrvInitBlock wrong = Block("SUPERVISOR", "WRONG");
  SrvSlot slot = 0;
  ASSERT_EQ(Call(stranger, "SrvCreateDbHandler", &slot), kOk);
  ASSERT_EQ(Call(stranger, "SrvInitUserEx", slot, &wrong), kWrongPassword);
  // The stranger now knows a number that is valid again but belongs to this process's connection,
  // which the refusals below depend on.
  ASSERT_EQ(Login(), slot);

  SrvKillRequest request{};
  request.requesterSlot = slot;
  SrvUserInfo info{};
  uint8_t statistic[264] = {};
  EXPECT_EQ(Call(stranger, "SrvGetUserInfo", slot, &info), kNoSuchUser);
  EXPECT_EQ(Call(stranger, "SrvGetUserInfo", 0, &info), kNoSuchUser) << "the database's own slot";
  EXPECT_EQ(Call(stranger, "SrvKillUser", slot, &request), kNoSuchUser);
  EXPECT_EQ(Call(stranger, "SrvRaimaStatistic", slot, slot, 0, statistic), kNoSuchUser);
  EXPECT_EQ(Call(stranger, "SrvWriteDbLog", slot, 1, 0, "a", "b"), kNoSuchUser);
  EXPECT_EQ(Call(stranger, "SrvFreeDbHandler", slot), kNoSuchUser);
  // Assigning an empty socket closes the stranger's connection; the server's tidying up after it
  // must leave the reused slot logged in.
  stranger = host::Socket();
  EXPECT_EQ(Find(slot, 1), kOk);
  EXPECT_EQ(SrvKillUser(Login(), &request), kOk);
}

TEST_F(HostTest, ReleasingAfterAFailedLoginSparesAnotherThreadsSlot) {
  Login();
  const SrvInitBlock wrong = Block("SUPERVISOR", "WRONG");
  SrvSlot slot = 0;
  ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
  ASSERT_EQ(SrvInitUserEx(slot, &wrong), kWrongPassword);
  // The failed login has already freed the number, and the other thread's login receives the same
  // one. The late release below must therefore be refused, though it comes from the same process.
  ASSERT_EQ(std::async(std::launch::async, Login).get(), slot);
  EXPECT_EQ(SrvFreeDbHandler(slot), kNoSuchUser);
  EXPECT_EQ(Find(slot, 1), kOk);
}

TEST_F(HostTest, ConcurrentLoginsGoodAndBadNeverCostAnotherItsSlot) {
  const auto client = [] {
    const SrvInitBlock wrong = Block("SUPERVISOR", "WRONG");
    for (int round = 0; round < 10; ++round) {
      SrvSlot slot = 0;
      ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
      ASSERT_EQ(SrvInitUserEx(slot, &wrong), kWrongPassword);
      // The result is left unchecked: by now the number may belong to another thread, whose Find
      // would fail if this call released it.
      SrvFreeDbHandler(slot);
      slot = Login();
      ASSERT_EQ(Find(slot, 1), kOk);
      ASSERT_EQ(SrvLogoffUser(slot), kOk);
    }
  };
  std::vector<std::jthread> clients;
  clients.reserve(4);
  for (int i = 0; i < 4; ++i) clients.emplace_back(client);
  // Destroying the jthreads joins them, so all 40 rounds are over before the users are counted.
  clients.clear();
  EXPECT_EQ(SrvGetUserCount(), 0U);
}

TEST_F(HostTest, ABadMessageEndsOnlyItsOwnConnection) {
  const SrvSlot slot = Login();
  // A frame is an eight-byte length and then the body, which the length counts alone: 7 for
  // "garbage". A length of 100 before "cut" leaves 97 bytes owing.
  const auto framed = [](uint64_t length, std::string_view body) {
    return std::string(AsText(&length, sizeof length)).append(body);
  };
  for (const std::string& bytes :
       {std::string("GET / HTTP/1.0\r\n\r\n"), framed(0, ""), framed(7, "garbage"), framed(100, "cut"),
        framed(host::kMaxRequestSize + 1, "oversized"), std::string("\1")}) {
    host::Socket socket = host::Socket::Connect(home_);
    ASSERT_EQ(send(socket.handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL), std::ssize(bytes));
    // Ends the sending side, so that the server sees the end of a cut message instead of waiting
    // for the rest, while a reply could still be read.
    shutdown(socket.handle(), SHUT_WR);
    EXPECT_FALSE(socket.Receive(1 << 20));
    EXPECT_EQ(Find(slot, 1), kOk);
  }
}

TEST_F(HostTest, OneServerHoldsTheHomeAndItsEndIsAnErrorCode) {
  struct stat status = {};
  ASSERT_EQ(stat((home_ + "keldb.sock").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0660U);
  EXPECT_EQ(Keldb({"serve"}).status, 1);

  SrvSlot slot = Login();
  server_->Stop(SIGKILL);
  EXPECT_EQ(Find(slot, 1), kBadConnection);
  EXPECT_EQ(SrvCreateDbHandler(&slot), kBadConnection);

  // Over the stale socket, and down again under a client that is inside a transaction.
  StartServer();
  slot = Login();
  ASSERT_EQ(BeginWriting(slot), kOk);
  ASSERT_EQ(Insert(slot, 10), kOk);
  EXPECT_EQ(server_->Stop(SIGINT), 0);
  EXPECT_EQ(SrvEndTransaction(slot, 1), kBadConnection);
  EXPECT_THAT(ReadWholeFile(home_ + "kedblog/kedbsrv.dav"), testing::HasSubstr("Server stopped."));
  // Row 10 was inserted in the transaction that the shutdown broke off, so of the ids from 4 up
  // just the shop's own 4 remains.
  EXPECT_EQ(Csv("SELECT id FROM product WHERE id >= 4"), "ID\n4\n");
}

// Only root can change its account, so this test tells the connection who its peer is.
TEST_F(ShopTest, AnotherAccountNeedsALoginWhereTheCallPoints) {
  Must({"create", "other"});
  const host::ServerLibrary server;
  // Declared before the connection that is given them, the owners and the admission are destroyed
  // after it.
  host::SlotOwners owners;
  host::Admission admission(server, owners, {});
  host::Connection client(server, owners, admission,
                          {.processId = platform::ProcessId(), .userId = getuid(), .isOwnAccount = false});
  uint32_t number = 0;
  void* block = nullptr;
  SrvSlot slot = 0;
  ASSERT_EQ(Call(client, "SrvCreateDbHandler", &slot), kOk);
  EXPECT_EQ(Call(client, "SrvGetServerTime", slot, &number), kAccessDenied);
  EXPECT_EQ(Call(client, "SrvGetAllBinaryDescriptor", slot, "shop", &block, &number), kAccessDenied);

  SrvInitBlock login = Block();
  WriteTextField(login.computerName, platform::ComputerName());
  ASSERT_EQ(Call(client, "SrvInitUserEx", slot, &login), kOk);
  EXPECT_EQ(server.Call("SrvGetUserCount"), 1U) << "A peer with the server's process id is still an ordinary user.";
  EXPECT_EQ(Call(client, "SrvGetServerTime", slot, &number), kOk);
  // The login opens the shop's descriptor and not that of the second database, so being logged in
  // is not enough by itself.
  EXPECT_EQ(Call(client, "SrvGetAllBinaryDescriptor", slot, "other", &block, &number), kAccessDenied);
  EXPECT_EQ(Call(client, "SrvGetAllBinaryDescriptor", slot, "SHOP", &block, &number), kOk);
  SrvFreePtr(block);
  EXPECT_EQ(Call(client, "SrvCreateDatabase", slot, "mine", "", ""), kAccessDenied);
  EXPECT_EQ(Call(client, "SrvCreateDatabaseEx", slot, "mine", "", "", "secret"), kAccessDenied);
  EXPECT_EQ(Call(client, "SrvWriteDbLog", kNoSuchUser, 0, 0, "a", "b"), kAccessDenied);
}

}  // namespace
}  // namespace keldb::test
