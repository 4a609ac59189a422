// A neighbour takes every descriptor that `keldb serve` may open. Its further connections are answered in words and
// closed at once; the server's own account and root still log in, open a database and read; and once the neighbour
// has gone, everyone is served again.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/Neighbour.h"
#include "utils/text/TextField.h"

namespace keldb::test {
namespace {

using namespace std::chrono_literals;
using testing::Each;

constexpr char kNoDescriptorLine[] = "keldb serve has no file descriptor left";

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
};

TEST_F(DescriptorReserveTest, ANeighbourWithEveryDescriptorIsRefusedInWordsAndTheOwnerAndRootReadOn) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  if (kSanitizersNeedDescriptors) GTEST_SKIP() << kSanitizersNeedDescriptorsReason;
  // The neighbour's connections that never log in stay as long as the test needs them.
  StartServerAsOwner("3600", host::kMaxConnections);
  const SrvInitBlock anna = Block("ANNA", "PASS");

  const Signal opened;
  const Signal limited;
  const Signal full;
  const Signal leave;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    std::vector<host::Socket> held;
    const auto logIn = [&] {
      host::Socket socket = host::Socket::Connect(home_);
      SrvSlot slot = kNoSuchUser;
      SrvResult result = Call(socket, "SrvCreateDbHandler", &slot);
      if (result == kOk) result = Call(socket, "SrvInitUserEx", slot, &anna);
      if (result == kOk) held.push_back(std::move(socket));
      return result;
    };
    ASSERT_EQ(logIn(), kOk);
    opened.Give();
    // Then as many logins as there are descriptors for.
    limited.Await();
    SrvResult result = kOk;
    while ((result = logIn()) == kOk) {
    }
    EXPECT_EQ(result, kTooManyUsers) << held.size() << " logged in";
    // Then connections that never log in, for the descriptors that a login could not do with; each one beyond them,
    // taken on a held-back descriptor, is answered at once, and closed.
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
    full.Give();
    leave.Await();
    _exit(HasFailure() ? 1 : 0);
  });
  opened.Await();
  // A few descriptors beyond what the server holds with the shop open, which the neighbour's logins take.
  constexpr rlim_t kRoom = 4;
  const rlim_t limit = OpenDescriptorsOf(server_->id()) + kRoom;
  // Only the server's own account may change its limit: root here lacks the capability for another account's.
  Child limiter([&] {
    Become(accounts_->owner);
    const rlimit limits = {limit, limit};
    _exit(prlimit(server_->id(), RLIMIT_NOFILE, &limits, nullptr) == 0 ? 0 : 1);
  });
  ASSERT_EQ(limiter.Wait(), 0);
  limited.Give();
  full.Await();
  EXPECT_TRUE(LogGets(kNoDescriptorLine));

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
  leave.Give();
  EXPECT_EQ(neighbour.Wait(), 0);
  Child bystander([&] {
    Become(accounts_->bystander);
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    std::vector<SrvResult> results;
    do {
      results = ReadTheShop(anna);
    } while ((results[0] == kTooManyUsers || results[1] == kTooManyUsers) && std::chrono::steady_clock::now() < giveUp);
    _exit(std::ranges::all_of(results, [](SrvResult result) { return result == kOk; }) ? 0 : 1);
  });
  EXPECT_EQ(bystander.Wait(), 0);
}

}  // namespace
}  // namespace keldb::test
