// A neighbour in the server's group takes every place that the host lets it have without a login, and the server's
// own account still gets in; nor can it keep the budget for large requests from the others.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/Neighbour.h"
#include "host/serve/AdmissionLimits.h"
#include "utils/container/ByteSizes.h"

namespace keldb::test {
namespace {

using host::AdmissionLimits;

constexpr char kLoginTime[] = "5";    // Long enough for the owner's work, while the neighbour holds its places.
constexpr int kCloseWaitMs = 60'000;  // Only so that a host that never closes fails the test instead of hanging it.

// Whether the server has closed the connection, or closes it before long.
bool IsClosedByServer(const host::Socket& socket) {
  pollfd events = {.fd = socket.handle(), .events = POLLIN, .revents = 0};
  if (poll(&events, 1, kCloseWaitMs) != 1) return false;
  char byte = 0;
  return recv(socket.handle(), &byte, 1, MSG_DONTWAIT) <= 0;
}

bool IsStillOpen(const host::Socket& socket) {
  pollfd events = {.fd = socket.handle(), .events = POLLIN, .revents = 0};
  return poll(&events, 1, 0) == 0;
}

// The neighbour's limit of connections that are not logged in; the default, and one beyond every place.
class CrowdTest : public NeighbourTest, public testing::WithParamInterface<uint32_t> {};

INSTANTIATE_TEST_SUITE_P(, CrowdTest, testing::Values(AdmissionLimits{}.waitingPerAccount, host::kMaxConnections),
                         [](const auto& limit) { return "WaitingPerAccount" + std::to_string(limit.param); });

TEST_P(CrowdTest, ANeighbourWithoutLoginCannotCrowdTheOwnerOutAndLosesItsPlacesInTime) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  const uint32_t waitingPerAccount = GetParam();
  StartServerAsOwner(kLoginTime, waitingPerAccount);
  const AdmissionLimits defaults;
  const size_t attempts = host::kMaxConnections + defaults.keptPlaces;
  const size_t places = std::min<size_t>(waitingPerAccount, host::kMaxConnections - defaults.keptPlaces);
  const size_t slots = std::min<size_t>(waitingPerAccount, host::kSlotCount - defaults.keptSlots);

  const Signal crowded;
  const Signal ownerIsDone;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    // All at once, before the host has heard a word from any.
    std::vector<host::Socket> sockets;
    for (size_t attempt = 0; attempt < attempts; ++attempt) sockets.push_back(host::Socket::Connect(home_));
    std::vector<host::Socket> held;
    size_t reserved = 0;
    for (host::Socket& socket : sockets) {
      SrvSlot slot = 0;
      const uint32_t result = Call(socket, "SrvCreateDbHandler", &slot);
      if (result == kBadConnection) continue;
      reserved += result == kOk;
      EXPECT_EQ(Call(socket, "SrvCreateDbHandler", &slot), kTooManyUsers) << "a second slot before a login";
      held.push_back(std::move(socket));
    }
    EXPECT_EQ(held.size(), places);
    EXPECT_EQ(reserved, slots);
    crowded.Give();
    ownerIsDone.Await();
    EXPECT_TRUE(std::ranges::all_of(held, IsStillOpen)) << "the owner worked while every place was taken";

    EXPECT_TRUE(std::ranges::all_of(held, IsClosedByServer));
    held.clear();
    // Logged in, the neighbour is not held to the limit of those that are not.
    const SrvInitBlock anna = Block("ANNA", "PASS");
    for (uint32_t connection = 0; connection <= defaults.waitingPerAccount; ++connection) {
      host::Socket& socket = held.emplace_back(host::Socket::Connect(home_));
      SrvSlot slot = 0;
      ASSERT_EQ(Call(socket, "SrvCreateDbHandler", &slot), kOk);
      ASSERT_EQ(Call(socket, "SrvInitUserEx", slot, &anna), kOk);
    }
    _exit(HasFailure() ? 1 : 0);
  });

  crowded.Await();
  Child owner([&] {
    Become(accounts_->owner);
    const SrvSlot slot = Login();
    Product product = {1, "", 0};
    void* image = &product;
    EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof product, &image), kOk);
    EXPECT_EQ(SrvLogoffUser(slot), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(owner.Wait(), 0);
  ownerIsDone.Give();
  ASSERT_EQ(neighbour.Wait(), 0);

  // One refusal for each connection refused at once, and two for each other: its second slot, and its end.
  EXPECT_EQ(RefusalsOfTheNeighbourAfterStop(), attempts + places);
}

TEST_F(NeighbourTest, ALoggedInConnectionIsClosedOnceItLogsOffOrLeavesASlotUnused) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner("1");
  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket working = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(working);
    for (const bool logsOff : {true, false}) {
      host::Socket socket = host::Socket::Connect(home_);
      SrvSlot other = LogInAsAnna(socket);
      EXPECT_EQ(logsOff ? Call(socket, "SrvLogoffUser", other) : Call(socket, "SrvCreateDbHandler", &other), kOk);
      EXPECT_TRUE(IsClosedByServer(socket)) << (logsOff ? "after its logoff" : "with an unused slot");
    }
    uint32_t time = 0;
    EXPECT_EQ(Call(working, "SrvGetServerTime", slot, &time), kOk) << "logged in, it may stay";
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(neighbour.Wait(), 0);
  EXPECT_EQ(RefusalsOfTheNeighbourAfterStop(), 2U);
}

// The neighbour's share of a 2 MiB budget is 1 MiB, and a statement of half that takes room from it.
constexpr char kSmallBudget[] = "2";
constexpr uint32_t kStoreStatement = KELDB_SQL_STORE;

// Has the server store a statement large enough to take room from the budget.
template <class Store>
uint32_t StoreLargeStatement(Store store) {
  const std::string statement = "SELECT id FROM product" + std::string(kMebibyte / 2, ' ');
  return store(statement.c_str());
}

TEST_F(NeighbourTest, ANeighbourThatWithholdsALargeRequestKeepsOnlyItsShareAndIsClosedInTime) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime, AdmissionLimits{}.waitingPerAccount, kSmallBudget);
  // Far more than the budget: alone, it has room, counted as the share, and seconds to arrive.
  constexpr uint64_t kWithheld = 128 * kMebibyte;

  const Signal holding;
  const Signal ownerIsDone;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket staller = host::Socket::Connect(home_);
    LogInAsAnna(staller);
    host::Socket storer = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(storer);
    const auto store = [&](const char* statement) {
      return Call(storer, "SrvSqlOperation", slot, statement, kStoreStatement);
    };
    // The head and the first bytes of the body, and then nothing.
    AnnounceAndWithhold(staller, kWithheld);

    // Until the host has taken the announcement, the storer's request may still find room.
    uint32_t result = kOk;
    for (int attempt = 0; attempt < 100 && result == kOk; ++attempt) {
      result = StoreLargeStatement(store);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, kOutOfMemory) << "beyond the neighbour's share";
    holding.Give();
    ownerIsDone.Await();

    EXPECT_TRUE(IsClosedByServer(staller));
    EXPECT_EQ(StoreLargeStatement(store), kOk) << "the room came back";
    _exit(HasFailure() ? 1 : 0);
  });

  holding.Await();
  Child owner([&] {
    Become(accounts_->owner);
    const SrvSlot slot = Login();
    EXPECT_EQ(
        StoreLargeStatement([&](const char* statement) { return SrvSqlOperation(slot, statement, kStoreStatement); }),
        kOk)
        << "the rest of the budget is the others'";
    EXPECT_EQ(SrvLogoffUser(slot), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(owner.Wait(), 0);
  ownerIsDone.Give();
  ASSERT_EQ(neighbour.Wait(), 0);

  const std::string log = LogAfterStop();
  EXPECT_EQ(Occurrences(log, NeighboursLine()), 2U) << log;
  EXPECT_EQ(Occurrences(log, "closed a connection whose request of " + std::to_string(kWithheld) +
                                 " bytes did not arrive in time"),
            1U)
      << log;
}

TEST_F(NeighbourTest, ARefusedRequestWhoseBodyStallsIsClosedInTimeAndLogged) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime, AdmissionLimits{}.waitingPerAccount, kSmallBudget);
  // Its room, the neighbour's whole share, is held for longer than the refused request takes to be refused and closed.
  constexpr uint64_t kWithheld = 256 * kMebibyte;
  constexpr uint64_t kRefused = kMebibyte;

  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket staller = host::Socket::Connect(home_);
    LogInAsAnna(staller);
    host::Socket storer = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(storer);
    AnnounceAndWithhold(staller, kWithheld);
    // A refused request whose body arrives is answered, and its connection goes on.
    uint32_t result = kOk;
    for (int attempt = 0; attempt < 100 && result == kOk; ++attempt) {
      result = StoreLargeStatement(
          [&](const char* statement) { return Call(storer, "SrvSqlOperation", slot, statement, kStoreStatement); });
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, kOutOfMemory);
    uint32_t time = 0;
    EXPECT_EQ(Call(storer, "SrvGetServerTime", slot, &time), kOk);

    // One whose body stalls after its head is not waited for without end.
    host::Socket stalling = host::Socket::Connect(home_);
    LogInAsAnna(stalling);
    AnnounceAndWithhold(stalling, kRefused);
    EXPECT_TRUE(IsClosedByServer(stalling));
    EXPECT_TRUE(IsStillOpen(staller)) << "the refused one was closed first";
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);

  const std::string log = LogAfterStop();
  EXPECT_EQ(Occurrences(log, "closed a connection whose refused request of " + std::to_string(kRefused) +
                                 " bytes did not arrive in time"),
            1U)
      << log;
}

// The most that a process has had resident, in bytes.
int64_t PeakResidentBytes(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(line.find_first_of("0123456789"))) * 1024;
  }
  return -1;
}

// Parsing takes many times the text: a text whose parse would take more than the neighbour's share of the budget is
// refused before the server parses it, whether it is given or was stored on the slot before, and one within it is
// parsed. A refused parse still leaves the slot's SQL object made, as every refused SQL request does.
// Announces a request of `size` bytes and sends the first MiB of its body, which the host reads only once it has given
// the request room; returns once it has read them all.
void TakeRoomAndStall(const host::Socket& socket, uint64_t size) {
  AnnounceAndWithhold(socket, size);
  const std::string body(kMebibyte, 'x');
  ASSERT_EQ(send(socket.handle(), body.data(), body.size(), MSG_NOSIGNAL), static_cast<ssize_t>(body.size()));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  for (int unread = 1; unread > 0;) {
    ASSERT_EQ(ioctl(socket.handle(), SIOCOUTQ, &unread), 0);
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the host never read the body";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(NeighbourTest, OtherAccountsStalledRequestsHoldTheBudgetAndTheOwnersAndRootsLargeRequestsHaveRoom) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime);
  // Each of the two accounts' share of the default budget, so that they hold all of it between them, and have
  // seconds to send the rest.
  constexpr uint64_t kShare = uint64_t{AdmissionLimits{}.requestBudget} * kMebibyte / 2;
  const Signal holding;
  const Signal ownersAreDone;
  std::vector<std::unique_ptr<Child>> stallers;
  for (const Account* account : {&accounts_->neighbour, &accounts_->bystander}) {
    stallers.push_back(std::make_unique<Child>([&, account] {
      Become(*account);
      host::Socket staller = host::Socket::Connect(home_);
      LogInAsAnna(staller);
      TakeRoomAndStall(staller, kShare);
      holding.Give();
      ownersAreDone.Await();
      EXPECT_TRUE(IsStillOpen(staller)) << "the owners were served while the room was held";
      _exit(HasFailure() ? 1 : 0);
    }));
  }
  holding.Await();
  holding.Await();

  const SrvSlot slot = Login();
  EXPECT_EQ(
      StoreLargeStatement([&](const char* statement) { return SrvSqlOperation(slot, statement, kStoreStatement); }),
      kOk)
      << "root's";
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
  Child owner([&] {
    Become(accounts_->owner);
    const SrvSlot own = Login();
    EXPECT_EQ(
        StoreLargeStatement([&](const char* statement) { return SrvSqlOperation(own, statement, kStoreStatement); }),
        kOk)
        << "the server's own account's";
    EXPECT_EQ(SrvLogoffUser(own), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(owner.Wait(), 0);
  ownersAreDone.Give();
  ownersAreDone.Give();
  for (const auto& staller : stallers) EXPECT_EQ(staller->Wait(), 0);
}

TEST_F(NeighbourTest, ASqlTextTooLargeToParseWithinTheShareIsRefusedAndALargeOneWithinItIsParsed) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime);  // A budget of 512 MiB, of which the neighbour's share is 256.
  constexpr uint32_t kParse = KELDB_SQL_PARSE;
  constexpr uint32_t kParseAgain = KELDB_SQL_PARSE_AGAIN;
  constexpr uint32_t kStore = KELDB_SQL_STORE;
  constexpr const char* kStoredText = nullptr;  // With kParseAgain, parses the slot's text again.
  const auto statements = [](size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "PRINT 1;";
    return text;
  };
  const std::string tooLarge = statements(4 * kMebibyte);  // Over the 3.2 MiB that parse within the share.
  const Signal refused;
  const Signal measured;
  const int64_t atStart = PeakResidentBytes(server_->id());
  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket socket = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(socket);
    // A slot that is only reserved has no session to parse with, which the server tells before any bound is weighed.
    SrvSlot reserved = 0;
    ASSERT_EQ(Call(socket, "SrvCreateDbHandler", &reserved), kOk);
    for (const uint32_t operation : {kParse, kParseAgain}) {
      EXPECT_EQ(Call(socket, "SrvSqlOperation", reserved, tooLarge.c_str(), operation), kNoSuchUser) << operation;
      EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, tooLarge.c_str(), operation), kOutOfMemory) << operation;
    }
    char* resultText = nullptr;
    EXPECT_EQ(Call(socket, "SrvSqlGetResultText", slot, &resultText), kOk);
    EXPECT_STREQ(resultText, "");
    std::free(resultText);
    // A slot that waits for its login holds the connection to the login time, which the parses below may outlast.
    Call(socket, "SrvFreeDbHandler", reserved);
    // Storing it costs only its bytes, which the slot may keep; parsing it again may not.
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, tooLarge.c_str(), kStore), kOk);
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, kStoredText, kParseAgain), kOutOfMemory);
    refused.Give();
    measured.Await();
    const std::string withinShare = statements(2 * kMebibyte);
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, withinShare.c_str(), kParse), kOk);
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, withinShare.c_str(), kStore), kOk);
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, kStoredText, kParseAgain), kOk);
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, "PRINT 1;", kParse), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  refused.Await();
  const int64_t afterRefusals = PeakResidentBytes(server_->id());
  measured.Give();
  EXPECT_EQ(neighbour.Wait(), 0);
  const int64_t afterParse = PeakResidentBytes(server_->id());
  // The three requests of 4 MiB, each decoded into a copy of its own, and one stored, but nothing parsed.
  EXPECT_LT(afterRefusals - atStart, int64_t{64} * kMebibyte) << "peak resident bytes grew from " << atStart;
  RecordProperty("peak_growth_refused_mib", std::to_string((afterRefusals - atStart) >> 20));
  RecordProperty("peak_growth_parsed_2mib_mib", std::to_string((afterParse - atStart) >> 20));
  const std::string log = LogAfterStop();
  EXPECT_EQ(Occurrences(log, "would take more than an account's share"), 3U) << log;
  EXPECT_EQ(Occurrences(log, "the SQL text of " + std::to_string(tooLarge.size()) + " bytes stored on slot"), 1U)
      << log;
}

// The parses of other accounts' slots hold what they may take in the budget beside the texts that those slots keep,
// so that many at once stay within it as one does: with 12 MiB of a 16 MiB budget kept, a parse that may take 8 MB
// finds no room, and finds it once a kept text is dropped.
TEST_F(NeighbourTest, ParsesAtOnceShareTheBudgetWithTheKeptTexts) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime, AdmissionLimits{}.waitingPerAccount, "16");
  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket firstKeeper = host::Socket::Connect(home_);
    host::Socket secondKeeper = host::Socket::Connect(home_);
    host::Socket parser = host::Socket::Connect(home_);
    const SrvSlot first = LogInAsAnna(firstKeeper);
    const SrvSlot second = LogInAsAnna(secondKeeper);
    const SrvSlot parsing = LogInAsAnna(parser);
    const auto keep = [](host::Socket& socket, SrvSlot slot, size_t bytes) {
      const std::string text = "SELECT id FROM product" + std::string(bytes, ' ');
      return Call(socket, "SrvSqlOperation", slot, text.c_str(), kStoreStatement);
    };
    ASSERT_EQ(keep(firstKeeper, first, 7 * kMebibyte), kOk);
    ASSERT_EQ(keep(secondKeeper, second, 5 * kMebibyte), kOk);
    // Within a slot's share of 8 MiB at up to 80 bytes a byte, and over the 64 KiB that are not counted.
    std::string statements;
    while (statements.size() < 100'000) statements += "PRINT 1;";
    EXPECT_EQ(Call(parser, "SrvSqlOperation", parsing, statements.c_str(), KELDB_SQL_PARSE), kOutOfMemory);
    ASSERT_EQ(keep(secondKeeper, second, 0), kOk);
    EXPECT_EQ(Call(parser, "SrvSqlOperation", parsing, statements.c_str(), KELDB_SQL_PARSE), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(neighbour.Wait(), 0);
  EXPECT_EQ(Occurrences(LogAfterStop(), "finds no room to parse in the 16 MiB of KELDB_REQUEST_BUDGET"), 1U);
}

// The host takes turns with each client: one that sends its next request before its answer is read stays refused,
// whatever deadline it would otherwise have, and its slot is logged off; one that waits for each answer is served.
TEST_F(NeighbourTest, ANeighbourThatSpeaksOutOfTurnIsClosedAndOneThatTakesTurnsIsServed) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime);
  const uint32_t users = SrvGetUserCount();
  Child neighbour([&] {
    Become(accounts_->neighbour);
    host::Socket polite = host::Socket::Connect(home_);
    const SrvSlot politeSlot = LogInAsAnna(polite);
    host::Socket hasty = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(hasty);
    uint32_t time = 0;
    const host::Words words = {host::ToWord(slot), host::ToWord(&time)};
    host::Message request;
    ASSERT_TRUE(host::EncodeRequest(host::ExportId("SrvGetServerTime").index, words, request));
    // Each behind its length, both in one piece.
    std::vector<uint8_t> twice;
    for (int i = 0; i < 2; ++i) {
      const uint64_t length = request.size();
      const auto* head = reinterpret_cast<const uint8_t*>(&length);
      twice.insert(twice.end(), head, head + sizeof length);
      twice.insert(twice.end(), request.begin(), request.end());
    }
    ASSERT_EQ(send(hasty.handle(), twice.data(), twice.size(), MSG_NOSIGNAL), std::ssize(twice));
    EXPECT_TRUE(IsClosedByServer(hasty));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Call(polite, "SrvGetServerTime", politeSlot, &time), kOk);
    EXPECT_EQ(Call(polite, "SrvLogoffUser", politeSlot), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);
  for (int wait = 0; SrvGetUserCount() != users && wait < kCloseWaitMs; wait += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(SrvGetUserCount(), users) << "the closed one's slot is logged off";
}

TEST_F(ShopTest, AServerWithABadLimitDoesNotStart) {
  for (const auto& [variable, value] : {std::pair{"KELDB_LOGIN_TIMEOUT", "0"}, std::pair{"KELDB_LOGIN_TIMEOUT", "5s"},
                                        std::pair{"KELDB_WAITING_PER_ACCOUNT", "-1"},
                                        std::pair{"KELDB_KEPT_SLOTS", "17"}, std::pair{"KELDB_KEPT_PLACES", "1000"}}) {
    setenv(variable, value, 1);
    const Outcome outcome = Keldb({"serve"});
    unsetenv(variable);
    EXPECT_EQ(outcome.status, 1) << variable << '=' << value;
    EXPECT_THAT(outcome.errors, testing::HasSubstr(variable));
  }
  EXPECT_EQ(Csv("SELECT id FROM product WHERE id = 1"), "ID\n1\n") << "no server holds the home";
}

}  // namespace
}  // namespace keldb::test
