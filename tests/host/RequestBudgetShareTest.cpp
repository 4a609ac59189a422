// The share of the request budget that one account may hold, and what the others keep while it holds it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/serve/RequestBudget.h"

namespace keldb::test {
namespace {

using host::RequestBudget;

constexpr size_t kBudget = 8;  // Its share is 4.
constexpr std::chrono::milliseconds kNoPatience{0};

struct Ask {
  size_t bytes;
  std::optional<uint32_t> account;  // Empty for the server's own account.
};

constexpr std::optional<uint32_t> kOwn;
constexpr uint32_t kAnna = 1001;
constexpr uint32_t kBert = 1002;

// Without room, a request is refused once its patience is spent while the server's own account, or its own account,
// holds room: those may stall for ever. What only other accounts hold, whose grants the host ends in time, it waits
// for.
enum class Outcome : uint8_t { kRoom, kRefused, kWaits };

struct Case {
  std::string what;
  std::vector<Ask> held;
  Ask asked;
  Outcome outcome;
};

TEST(RequestBudgetShareTest, AnAccountHoldsAtMostItsShareAndTheOthersKeepTheRest) {
  using enum Outcome;
  const std::vector<Case> cases = {
      {"the whole budget, alone", {}, {kBudget, kAnna}, kRoom},
      {"more than the budget, alone", {}, {2 * kBudget, kAnna}, kRoom},
      {"beyond the share", {{4, kAnna}}, {1, kAnna}, kRefused},
      {"another account beside a full share", {{4, kAnna}}, {4, kBert}, kRoom},
      {"another account beside a large request, which counts as the share", {{2 * kBudget, kAnna}}, {4, kBert}, kRoom},
      {"the owner beside a large request", {{2 * kBudget, kAnna}}, {4, kOwn}, kRoom},
      {"the owner beyond what another account's large request leaves", {{2 * kBudget, kAnna}}, {5, kOwn}, kRoom},
      {"the owner beyond what its own leave", {{6, kOwn}}, {4, kOwn}, kRefused},
      {"the owner over the budget beside another account", {{4, kAnna}}, {2 * kBudget, kOwn}, kRoom},
      {"over the share while another is in flight", {{1, kBert}}, {5, kAnna}, kWaits},
      {"the owner over the share", {{2, kAnna}}, {6, kOwn}, kRoom},
      {"into a budget that the owner filled", {{kBudget, kOwn}}, {1, kAnna}, kRefused},
      {"the rest, left by two accounts", {{3, kAnna}, {4, kBert}}, {1, kOwn}, kRoom},
      {"the owner beyond the rest, left by two accounts", {{3, kAnna}, {4, kBert}}, {2, kOwn}, kRoom},
      {"beyond the rest, left by two accounts and its own", {{3, kAnna}, {4, kBert}}, {2, kAnna}, kRefused},
  };
  for (const Case& item : cases) {
    RequestBudget budget(kBudget);
    std::vector<RequestBudget::Grant> grants;
    for (const Ask& held : item.held) {
      std::optional<RequestBudget::Grant> grant = budget.Take(held.bytes, held.account, kNoPatience);
      ASSERT_TRUE(grant) << item.what;
      grants.push_back(std::move(*grant));
    }
    auto asked = std::async(std::launch::async,
                            [&] { return budget.Take(item.asked.bytes, item.asked.account, kNoPatience).has_value(); });
    if (item.outcome == kWaits) {
      EXPECT_EQ(asked.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << item.what;
      grants.clear();
    }
    EXPECT_EQ(asked.get(), item.outcome != kRefused) << item.what;
  }
}

TEST(RequestBudgetShareTest, AGrantGivesItsShareBackAsItEnds) {
  RequestBudget budget(kBudget);
  {
    const std::optional<RequestBudget::Grant> large = budget.Take(2 * kBudget, kAnna, kNoPatience);
    ASSERT_TRUE(large);
    EXPECT_FALSE(budget.Take(1, kAnna, kNoPatience));
  }
  EXPECT_TRUE(budget.Take(4, kAnna, kNoPatience));
  EXPECT_TRUE(budget.Take(kBudget, kOwn, kNoPatience)) << "nothing is left in flight";
}

// A request that waits behind one held grant, and one asked after it for as long as that grant is held.
struct QueueCase {
  std::string what;
  Ask held;
  Ask waiting;
  Ask asked;
  bool hasRoom;
};

TEST(RequestBudgetShareTest, ARequestHeldBackOnlyByItsAccountsShareLetsOthersPass) {
  const std::vector<QueueCase> cases = {
      {"behind one beyond its account's share", {4, kAnna}, {1, kAnna}, {4, kBert}, true},
      {"behind a large one waiting to be alone", {1, kBert}, {2 * kBudget, kAnna}, {2, kOwn}, true},
      {"behind one of the same account", {3, kAnna}, {2, kAnna}, {1, kAnna}, false},
      {"another account behind the owner's, which waits for its own", {6, kOwn}, {4, kOwn}, {2, kBert}, true},
      {"behind another account's, waiting for the budget", {6, kOwn}, {4, kAnna}, {2, kBert}, false},
      {"the owner behind another account's, waiting for the budget", {6, kOwn}, {4, kAnna}, {2, kOwn}, true},
  };
  constexpr auto kLongPatience = std::chrono::seconds(60);  // Only so that a lost wake-up fails instead of hanging.
  for (const QueueCase& item : cases) {
    RequestBudget budget(kBudget);
    std::optional<RequestBudget::Grant> held = budget.Take(item.held.bytes, item.held.account, kNoPatience);
    ASSERT_TRUE(held) << item.what;
    std::thread waiter(
        [&] { EXPECT_TRUE(budget.Take(item.waiting.bytes, item.waiting.account, kLongPatience)) << item.what; });
    // Until the waiter has joined the line the request after it may find room.
    while (budget.waiting() == 0) std::this_thread::yield();
    EXPECT_EQ(budget.Take(item.asked.bytes, item.asked.account, kNoPatience).has_value(), item.hasRoom) << item.what;
    held.reset();
    waiter.join();
  }
}

}  // namespace
}  // namespace keldb::test
