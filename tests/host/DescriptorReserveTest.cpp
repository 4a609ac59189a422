// A neighbour takes every descriptor that `keldb serve` may open. Its further connections are answered in words and
// closed at once; the server's own account and root still log in, open a database and read; and once the neighbour
// has gone, everyone is served again.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/Neighbour.h"
#include "host/serve/AdmissionLimits.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::chrono_literals;
using testing::Each;

constexpr char kNoDescriptorLine[] = "keldb serve has no file descriptor left";
constexpr int32_t kSale = kProduct + 2;
constexpr uint32_t kLongestLockWait = 19;  // Seconds.
constexpr uint32_t kWaitingForLock = 3;    // What SrvGetUserStatus answers for a user in a lock's line.

size_t OpenDescriptorsOf(pid_t id) {
  const auto entries = std::filesystem::directory_iterator("/proc/" + std::to_string(id) + "/fd");
  return static_cast<size_t>(std::distance(begin(entries), end(entries)));
}

// The answers to a login to the shop through the client library, the open of its tables, a read and the logoff.
std::vector<SrvResult> ReadTheShop(const SrvInitBlock& block) {
  std::vector<SrvResult> results;
  SrvSlot slot = kNoSuchUser;
  results.push_back(SrvCreateDbHandler(&slot));
  results.push_back(SrvInitUserEx(slot, &block));
  results.push_back(SrvOpenDbEx(slot, kShop, "SHOP"));
  results.push_back(SrvDefineKey(slot, kShop, kProduct, kProductId));
  void* record = nullptr;
  results.push_back(SrvFirstRec(slot, kShop, kProduct, sizeof(Product), &record));
  std::free(record);
  results.push_back(SrvLogoffUser(slot));
  return results;
}

// An answer that takes nothing from the server, not even a slot; a refusal for another account that has not logged in.
SrvResult VersionOver(host::Socket& socket) {
  uint32_t kind = 0;
  std::array<uint32_t, 4> version{};
  return Call(socket, "SrvGetKelVersion", &kind, static_cast<int32_t>(sizeof version), version.data());
}

class DescriptorReserveTest : public NeighbourTest {
 protected:
  // The host writes the line about a refusal after its answer.
  bool LogGets(const std::string& line) const { return FileGets(home_ + "kedblog/kedbsrv.dav", line); }

  // The neighbour logs in once, which opens the shop, and waits.
  void StartTheNeighbour() {
    StartServerAsOwner("3600", host::kMaxConnections);
    neighbour_.emplace([&] {
      Become(accounts_->neighbour);
      std::vector<host::Socket> held;
      const SrvInitBlock anna = Block("ANNA", "PASS");
      const auto logIn = [&] {
        host::Socket socket = host::Socket::Connect(home_);
        SrvSlot slot = kNoSuchUser;
        SrvResult result = Call(socket, "SrvCreateDbHandler", &slot);
        if (result == kOk) result = Call(socket, "SrvInitUserEx", slot, &anna);
        if (result == kOk) held.push_back(std::move(socket));
        return result;
      };
      ASSERT_EQ(logIn(), kOk);
      opened_.Give();
      // Then as many logins as there are descriptors for.
      limited_.Await();
      SrvResult result = kOk;
      while ((result = logIn()) == kOk) {
      }
      EXPECT_EQ(result, kTooManyUsers) << held.size() << " logged in";
      // Then connections that never log in, for the descriptors that a login could not do with; each one beyond
      // them, taken on a held-back descriptor, is answered at once, and closed.
      for (uint32_t refused = 0; refused < 3;) {
        host::Socket socket = host::Socket::Connect(home_);
        // Without a login, the server's version is not the neighbour's to see.
        if (const SrvResult answer = VersionOver(socket); answer == kAccessDenied) {
          held.push_back(std::move(socket));
        } else {
          EXPECT_EQ(answer, kTooManyUsers) << held.size() << " held";
          ++refused;
        }
      }
      full_.Give();
      leave_.Await();
      _exit(HasFailure() ? 1 : 0);
    });
    opened_.Await();
  }

  // The server's limit goes down to a few descriptors beyond what it holds now, and the neighbour takes them all.
  void FillTheServer() {
    constexpr rlim_t kRoom = 4;
    LimitTheServer(OpenDescriptorsOf(server_->id()) + kRoom);
    limited_.Give();
    full_.Await();
    EXPECT_TRUE(LogGets(kNoDescriptorLine));
  }

  void LetTheNeighbourGo() {
    leave_.Give();
    EXPECT_EQ(neighbour_->Wait(), 0);
  }

  // Only the server's own account may change its limit: root here lacks the capability for another account's. The
  // hard limit stays, as the server had it from this process, so that the limit can go up again.
  void LimitTheServer(rlim_t limit) const {
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    Child limiter([&] {
      Become(accounts_->owner);
      const rlimit limits = {limit, own.rlim_max};
      _exit(prlimit(server_->id(), RLIMIT_NOFILE, &limits, nullptr) == 0 ? 0 : 1);
    });
    ASSERT_EQ(limiter.Wait(), 0);
  }

  // Has the bystander read the shop as ANNA, once it may: refused at first while the descriptors are short.
  void TheBystanderReads() const {
    Child bystander([&] {
      Become(accounts_->bystander);
      const auto giveUp = std::chrono::steady_clock::now() + 60s;
      std::vector<SrvResult> results;
      do {
        results = ReadTheShop(Block("ANNA", "PASS"));
      } while ((results[0] == kTooManyUsers || results[1] == kTooManyUsers) &&
               std::chrono::steady_clock::now() < giveUp);
      _exit(std::ranges::all_of(results, [](SrvResult result) { return result == kOk; }) ? 0 : 1);
    });
    EXPECT_EQ(bystander.Wait(), 0);
  }

  const Signal opened_;
  const Signal limited_;
  const Signal full_;
  const Signal leave_;
  std::optional<Child> neighbour_;
};

TEST_F(DescriptorReserveTest, ANeighbourWithEveryDescriptorIsRefusedInWordsAndTheOwnerAndRootReadOn) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  if (kSanitizersNeedDescriptors) GTEST_SKIP() << kSanitizersNeedDescriptorsReason;
  StartTheNeighbour();
  FillTheServer();

  // Root, the server's own account, and root again once the owner has freed what it used.
  EXPECT_THAT(ReadTheShop(Block()), Each(kOk));
  Child owner([&] {
    Become(accounts_->owner);
    const std::vector<SrvResult> results = ReadTheShop(Block());
    _exit(std::ranges::all_of(results, [](SrvResult result) { return result == kOk; }) ? 0 : 1);
  });
  EXPECT_EQ(owner.Wait(), 0);
  EXPECT_THAT(ReadTheShop(Block()), Each(kOk));

  // Root's connections take the kept places on held-back descriptors; the first beyond them is refused, and that is
  // logged.
  std::vector<host::Socket> ownConnections;
  for (SrvResult result = kOk; result == kOk;) {
    ownConnections.push_back(host::Socket::Connect(home_));
    result = VersionOver(ownConnections.back());
    if (result != kOk) {
      EXPECT_EQ(result, kTooManyUsers) << ownConnections.size();
    }
  }
  EXPECT_TRUE(LogGets("refused a connection of the server's own account or root: " + std::string(kNoDescriptorLine)));
  ownConnections.clear();

  // Once the neighbour has gone, a third account is served again.
  LetTheNeighbourGo();
  TheBystanderReads();
}

// One call of the owner's waits for a table lock that the transaction of another holds; that one's next calls, and
// every other call of root's, go on meanwhile, and so, once the shortage has passed, do those of other accounts.
TEST_F(DescriptorReserveTest, TheOwnersCallsShareTheReserveAndNoneWaitsForAnother) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  if (kSanitizersNeedDescriptors) GTEST_SKIP() << kSanitizersNeedDescriptorsReason;
  StartTheNeighbour();
  const SrvSlot holder = Login();
  SrvInitBlock patient = Block();
  patient.timeout = kLongestLockWait;
  const SrvSlot waiter = LoginWith(patient);
  ASSERT_EQ(SrvOpenDbEx(waiter, kShop, "SHOP"), kOk);
  FillTheServer();

  const SrvLockRequest lock = {kShop, kSale, 'w'};
  ASSERT_EQ(SrvBeginTransaction(holder, "holds", sizeof lock, &lock), kOk);
  const size_t before = OpenDescriptorsOf(server_->id());
  // A wait for a lock ends at the longest wait the server allows, which a busy machine may outlast before the holder
  // commits: the waiter then joins the line again, so that until the lock is released no answer but the lock's ends
  // its wait.
  std::atomic<bool> released = false;
  auto waiting = std::async(std::launch::async, [&] {
    SrvResult result = kLockError;
    while (result == kLockError && !released) result = SrvBeginTransaction(waiter, "waits", sizeof lock, &lock);
    return result;
  });
  const ScopeGuard stopsWaiting([&] { released = true; });  // A failed check leaves no waiter in line for ever.
  // The waiter's call has the reserve, given back to the process, while it waits for the lock.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (OpenDescriptorsOf(server_->id()) > before - host::kReservedForOwnersWork) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the reserve was never given out";
    std::this_thread::sleep_for(10ms);
  }

  EXPECT_THAT(ReadTheShop(Block()), Each(kOk)) << "over a new connection";
  // The shortage passes: the limit goes back to where it was.
  LetTheNeighbourGo();
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  LimitTheServer(own.rlim_cur);
  TheBystanderReads();
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout) << "the waiter still waits";
  const auto lineGiveUp = std::chrono::steady_clock::now() + 60s;
  while (SrvGetUserStatus(holder, waiter) != kWaitingForLock) {
    ASSERT_LT(std::chrono::steady_clock::now(), lineGiveUp) << "the waiter is not in the lock's line";
    std::this_thread::sleep_for(10ms);
  }

  std::array<int32_t, 4> sale = {1, 1, 1, 1};
  void* image = sale.data();
  EXPECT_EQ(SrvNewRec(holder, kShop, kSale, sizeof sale, &image), kOk);
  EXPECT_EQ(SrvEndTransaction(holder, 1), kOk);
  released = true;
  EXPECT_EQ(waiting.get(), kOk) << "the lock came once the holder committed";
  EXPECT_EQ(SrvEndTransaction(waiter, 0), kOk);
  EXPECT_EQ(SrvLogoffUser(holder), kOk);
  EXPECT_EQ(SrvLogoffUser(waiter), kOk);
}

}  // namespace
}  // namespace keldb::test
