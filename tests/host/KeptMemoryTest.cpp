// What a neighbour in the server's group can make `keldb serve` hold: what its slots keep between calls stays within
// the memory budget and the bounds of each kind of object, blobs that it stores cost the budget what they cost the
// server, and what it held goes back to the system once it has gone.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Neighbour.h"
#include "utils/container/ByteSizes.h"

namespace keldb::test {
namespace {

constexpr uint32_t kStoreStatement = KELDB_SQL_STORE;
constexpr size_t kMaxKeptObjects = 10'000;
// What the server may hold beyond what it is asked to keep: its own buffers, a request being decoded, the allocator's
// rounding. Generous, so that a busy machine never fails the test, and well below what the faults held.
constexpr size_t kMargin = 40 * kMebibyte;
// Where the server's memory must come back to once the attackers have gone: its caches take a few MiB. One that kept
// what it had freed held some 45 MiB more after the blobs.
constexpr size_t kReturnBound = 16 * kMebibyte;
constexpr int kLogoffWaitMs = 60'000;  // Only so that a server that never logs off fails the test instead of hanging.

class KeptMemoryTest : public NeighbourTest {
 protected:
  KeptMemoryTest() : NeighbourTest(4) {}

  void StartWithBudget(const std::string& mebibytes) {
    StartServerAsOwner("5", host::AdmissionLimits{}.waitingPerAccount, mebibytes);
    // Through the owner's server: the home is the owner's now, where no other account's command runs one of its own.
    Must({"sql", "shop", "-c", "GRANT INSERT ON SHOP.PRODUCT TO ANNA; GRANT INSERT, SELECT ON BLOBDB TO ANNA;"});
    users_ = SrvGetUserCount();
  }

  // Waits until every slot that the neighbours held has been logged off.
  void AwaitTheirLogoff() const {
    for (int wait = 0; SrvGetUserCount() != users_ && wait < kLogoffWaitMs; wait += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(SrvGetUserCount(), users_);
  }

  size_t ServersMemory() const { return AnonymousMemoryOf(server_->id()); }

  // ANNA with the shop open, over a connection of her own.
  struct AnnaWithTheShop {
    explicit AnnaWithTheShop(const std::string& home) : socket(host::Socket::Connect(home)), slot(LogInAsAnna(socket)) {
      EXPECT_EQ(Call(socket, "SrvOpenDbEx", slot, kShop, "SHOP"), kOk);
    }

    host::Socket socket;
    SrvSlot slot;
  };

  uint32_t users_ = 0;
};

// Each kind of object up to its bound, one more refused with 10016, and one more again once one has gone.
TEST_F(KeptMemoryTest, EveryKindOfObjectThatASlotKeepsHasABound) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartWithBudget("");
  Child neighbour([&] {
    Become(accounts_->neighbour);
    AnnaWithTheShop anna(home_);
    host::Socket& socket = anna.socket;
    const SrvSlot slot = anna.slot;
    std::vector<int32_t> cursors(kMaxKeptObjects + 1), bookmarks(kMaxKeptObjects + 1);
    for (size_t i = 0; i < kMaxKeptObjects; ++i) {
      ASSERT_EQ(Call(socket, "SrvCursorCreate", slot, kShop, kProduct, kProductId, &cursors[i]), kOk) << i;
      ASSERT_EQ(Call(socket, "SrvBookmarkCreate", slot, kShop, kProduct, &bookmarks[i]), kOk) << i;
      ASSERT_EQ(Call(socket, "SrvLockRecord", slot, kShop, kProduct, static_cast<int32_t>(i + 1)), kOk) << i;
    }
    const auto last = static_cast<int32_t>(kMaxKeptObjects + 1);
    EXPECT_EQ(Call(socket, "SrvCursorCreate", slot, kShop, kProduct, kProductId, &cursors.back()), kOutOfMemory);
    EXPECT_EQ(Call(socket, "SrvBookmarkCreate", slot, kShop, kProduct, &bookmarks.back()), kOutOfMemory);
    EXPECT_EQ(Call(socket, "SrvLockRecord", slot, kShop, kProduct, last), kOutOfMemory);
    // Nothing else changed: the record is not locked.
    char owner[sizeof SrvLockRow::owner] = {};
    EXPECT_EQ(Call(socket, "SrvWhoMadeLock", slot, kShop, kProduct, last, owner), kNotFound);

    EXPECT_EQ(Call(socket, "SrvCursorDrop", slot, cursors.front()), kOk);
    EXPECT_EQ(Call(socket, "SrvBookmarkDrop", slot, bookmarks.front()), kOk);
    EXPECT_EQ(Call(socket, "SrvUnlockRecord", slot, kShop, kProduct, 1), kOk);
    EXPECT_EQ(Call(socket, "SrvCursorCreate", slot, kShop, kProduct, kProductId, &cursors.back()), kOk);
    EXPECT_EQ(Call(socket, "SrvBookmarkCreate", slot, kShop, kProduct, &bookmarks.back()), kOk);
    EXPECT_EQ(Call(socket, "SrvLockRecord", slot, kShop, kProduct, last), kOk);

    // Another slot has bounds of its own.
    AnnaWithTheShop other(home_);
    int32_t cursor = -1;
    EXPECT_EQ(Call(other.socket, "SrvCursorCreate", other.slot, kShop, kProduct, kProductId, &cursor), kOk);
    EXPECT_EQ(Call(other.socket, "SrvLockRecord", other.slot, kShop, kProduct, last + 1), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);
  AwaitTheirLogoff();
  // Their locks went with them.
  const SrvSlot owner = Login();
  EXPECT_EQ(SrvLockRecord(owner, kShop, kProduct, 1), kOk);
  EXPECT_EQ(SrvLogoffUser(owner), kOk);
}

// Five slots of the neighbour each store a statement of a good third of the budget: two are kept and the others are
// refused, though a short statement still has room, and a slot that keeps less makes room for another; the server's
// own account is bound by none of it. Once the neighbour has gone, the server's memory is back where it was.
TEST_F(KeptMemoryTest, StoredStatementsStayWithinTheBudgetAndTheirMemoryComesBack) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  constexpr size_t kBudget = 96 * kMebibyte / kLargeTransferDivisor;
  constexpr size_t kText = 40 * kMebibyte / kLargeTransferDivisor;  // Within a slot's half; a third is not kept.
  constexpr size_t kSlots = 5;
  StartWithBudget(std::to_string(kBudget / kMebibyte));
  const size_t before = ServersMemory();

  const Signal holding, leave;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const std::string text = "PRINT 1;" + std::string(kText - 8, ' ');
    const std::string tooLarge = text + std::string(kText / 4, ' ');
    std::vector<std::unique_ptr<AnnaWithTheShop>> slots;
    for (size_t i = 0; i < kSlots; ++i) slots.push_back(std::make_unique<AnnaWithTheShop>(home_));
    const auto store = [&](size_t i, const std::string& statement) {
      return Call(slots[i]->socket, "SrvSqlOperation", slots[i]->slot, statement.c_str(), kStoreStatement);
    };
    EXPECT_EQ(store(0, text), kOk);
    EXPECT_EQ(store(1, text), kOk);
    for (size_t i = 2; i < kSlots; ++i) EXPECT_EQ(store(i, text), kOutOfMemory) << i;
    EXPECT_EQ(store(0, tooLarge), kOutOfMemory) << "more than a slot's half";
    EXPECT_EQ(store(3, "PRINT 1;"), kOk) << "a short text always has room";
    holding.Give();
    leave.Await();
    // A slot that keeps less gives room back to the others.
    EXPECT_EQ(store(0, "PRINT 1;"), kOk);
    EXPECT_EQ(store(2, text), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  holding.Await();
  const size_t holdingMemory = ServersMemory();
  leave.Give();
  EXPECT_EQ(neighbour.Wait(), 0);
  AwaitTheirLogoff();
  const size_t after = ServersMemory();

  // The server's own account keeps what it likes.
  const SrvSlot owner = Login();
  const std::string large = "PRINT 1;" + std::string(kBudget / 2 + kMebibyte, ' ');
  EXPECT_EQ(SrvSqlOperation(owner, large.c_str(), kStoreStatement), kOk);
  EXPECT_EQ(SrvLogoffUser(owner), kOk);
  if (kMemoryTellsTheServers) {
    EXPECT_LT(holdingMemory, before + kBudget + kMargin) << before;
    EXPECT_LT(after, before + kReturnBound) << "held " << holdingMemory << ", from " << before;
  }
}

// Four accounts store blobs at once, each within its share as the request's size counts, though the server holds
// about three times a blob's size as it stores it: together they stay near twice the budget. A blob larger than the
// whole budget is stored alone, and read back whole.
TEST_F(KeptMemoryTest, StoredBlobsCostTheBudgetWhatTheyCostTheServer) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  constexpr size_t kBudget = 64 * kMebibyte / kLargeTransferDivisor;
  // Within an account's half of the budget, as its size.
  constexpr size_t kBlob = 15 * kMebibyte / kLargeTransferDivisor;
  constexpr size_t kBlobsEach = 4;
  constexpr size_t kLargeBlob = 40 * kMebibyte / kLargeTransferDivisor;
  StartWithBudget(std::to_string(kBudget / kMebibyte));
  const size_t before = ServersMemory();

  std::atomic<bool> storing = true;
  auto peak = std::async(std::launch::async, [&] {
    size_t highest = 0;
    while (storing) {
      highest = std::max(highest, ServersMemory());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return highest;
  });
  std::vector<std::unique_ptr<Child>> crowd;
  for (const Account& account : accounts_->crowd) {
    crowd.push_back(std::make_unique<Child>([&] {
      Become(account);
      AnnaWithTheShop anna(home_);
      const std::vector<uint8_t> content(kBlob, 'b');
      for (size_t i = 0; i < kBlobsEach; ++i) {
        int32_t blob = -1;
        EXPECT_EQ(Call(anna.socket, "SrvNewBlob", anna.slot, &blob, static_cast<uint32_t>(kBlob), content.data()), kOk);
      }
      _exit(HasFailure() ? 1 : 0);
    }));
  }
  for (const auto& child : crowd) EXPECT_EQ(child->Wait(), 0);
  storing = false;
  const size_t highest = peak.get();

  Child neighbour([&] {
    Become(accounts_->neighbour);
    AnnaWithTheShop anna(home_);
    std::vector<uint8_t> content(kLargeBlob);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
    int32_t blob = -1;
    ASSERT_EQ(Call(anna.socket, "SrvNewBlob", anna.slot, &blob, static_cast<uint32_t>(kLargeBlob), content.data()),
              kOk);
    uint32_t size = 0;
    void* data = nullptr;
    host::Message request;
    const host::Words words = {host::ToWord(anna.slot), host::ToWord(blob), host::ToWord(&size), host::ToWord(&data)};
    ASSERT_TRUE(host::EncodeRequest(host::ExportId("SrvFindBlob").index, words, request));
    ASSERT_TRUE(anna.socket.Send(request));
    const auto reply = anna.socket.Receive(2 * kLargeBlob);
    ASSERT_TRUE(reply);
    EXPECT_EQ(host::ApplyReply(host::kExports[host::ExportId("SrvFindBlob").index], words, *reply), kOk);
    ASSERT_EQ(size, kLargeBlob);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), static_cast<const uint8_t*>(data)));
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);
  AwaitTheirLogoff();
  if (kMemoryTellsTheServers) {
    EXPECT_LT(highest, before + 2 * kBudget + kMargin) << before;
    EXPECT_LT(ServersMemory(), before + kReturnBound) << before;
  }
}

}  // namespace
}  // namespace keldb::test
