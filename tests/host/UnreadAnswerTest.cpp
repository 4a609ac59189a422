// A neighbour in the server's group asks for answers and never reads them: the host holds each answer, its memory and
// the request's room only for as long as the answer's size allows, then closes the connection and logs its slots off.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/Neighbour.h"
#include "utils/container/ByteSizes.h"

namespace keldb::test {
namespace {

constexpr size_t kBlobSize = 64 * kMebibyte;
// The neighbour's share of this budget in MiB is 1 MiB, from which an image of this size takes room.
constexpr char kBudget[] = "2";
constexpr size_t kImageSize = 768 * 1024;
constexpr uint32_t kStoreStatement = KELDB_SQL_STORE;
constexpr int kCloseWaitMs = 60'000;  // Only so that a host that never closes fails the test instead of hanging it.

using Clock = std::chrono::steady_clock;

// Whether the server has shut the connection, or shuts it before `until`, even though answers wait in it.
bool IsShutByServer(const host::Socket& socket, Clock::time_point until) {
  pollfd events = {.fd = socket.handle(), .events = POLLRDHUP, .revents = 0};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return poll(&events, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1 &&
         (events.revents & POLLRDHUP) != 0;
}

Clock::time_point Patience() { return Clock::now() + std::chrono::milliseconds(kCloseWaitMs); }

bool IsStillOpen(const host::Socket& socket) {
  pollfd events = {.fd = socket.handle(), .events = POLLRDHUP, .revents = 0};
  return poll(&events, 1, 0) == 0;
}

// Sends a call and does not read its answer.
template <class... Values>
void Ask(host::Socket& socket, host::ExportId id, Values... values) {
  const host::Words words = {host::ToWord(values)...};
  host::Message request;
  ASSERT_TRUE(host::EncodeRequest(id.index, words, request));
  ASSERT_TRUE(socket.Send(request));
}

void AskForBlob(host::Socket& socket, SrvSlot slot, int32_t blob) {
  uint32_t size = 0;
  void* data = nullptr;
  Ask(socket, "SrvFindBlob", slot, blob, &size, &data);
}

// The size of the blob's answer, when it has been read whole.
size_t TakeBlobAnswer(host::Socket& socket) {
  const auto answer = socket.Receive(2 * kBlobSize);
  return answer ? answer->size() : 0;
}

// Bytes of answers that have arrived and are not read.
int Arrived(const host::Socket& socket) {
  int bytes = 0;
  EXPECT_EQ(ioctl(socket.handle(), SIOCINQ, &bytes), 0);
  return bytes;
}

// Asks for the server's time again and again, each request sent once the host has taken the one before and begun its
// answer (or, its answers filling the socket, can send no more), so that it never finds two at once, until the host
// stops taking them and shuts the connection.
void PipelineUntilShut(host::Socket& socket, SrvSlot slot) {
  const Clock::time_point until = Patience();
  uint32_t time = 0;
  for (size_t sent = 0; Clock::now() < until; ++sent) {
    const int before = Arrived(socket);
    Ask(socket, "SrvGetServerTime", slot, &time);
    for (int unread = 1; unread > 0;) {
      ASSERT_EQ(ioctl(socket.handle(), SIOCOUTQ, &unread), 0);
      if (unread > 0 && IsShutByServer(socket, std::min(Clock::now() + std::chrono::milliseconds(1), until))) {
        EXPECT_GT(sent, 0U);
        return;
      }
      if (Clock::now() >= until) break;
    }
    for (const auto stuck = Clock::now() + std::chrono::milliseconds(50);
         Arrived(socket) == before && Clock::now() < stuck;) {
      std::this_thread::yield();
    }
  }
  ADD_FAILURE() << "the host went on taking requests, or held the connection";
}

// How a connection of the neighbour leaves answers unread, and how many do so.
struct Way {
  std::string name;
  size_t connections;
  std::function<void(host::Socket&, SrvSlot, int32_t blob)> leave;
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class UnreadAnswerTest : public NeighbourTest, public testing::WithParamInterface<Way> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(NeighbourTest::SetUp());
    if (!accounts_) return;
    StartServerAsOwner("5", host::AdmissionLimits{}.waitingPerAccount, kBudget);
    // Through the owner's server: the home is the owner's now, where no other account's command runs one of its own.
    Must({"sql", "shop", "-c", "GRANT SELECT ON BLOBDB TO ANNA;"});
    owner_ = Login();
    const std::vector<char> content(kBlobSize, 'b');
    ASSERT_EQ(SrvNewBlob(owner_, &blob_, kBlobSize, content.data()), kOk);
  }

  SrvSlot owner_ = kNoSuchUser;
  int32_t blob_ = -1;
};

INSTANTIATE_TEST_SUITE_P(
    , UnreadAnswerTest,
    testing::Values(Way{"SixLargeAnswers", 6, AskForBlob},
                    Way{"AnEchoedImageThatTookRoom", 1,
                        [](host::Socket& socket, SrvSlot slot, int32_t) {
                          // The image travels back whatever the call answers.
                          std::vector<uint8_t> image(kImageSize);
                          void* address = image.data();
                          Ask(socket, "SrvFindRec", slot, kShop, kProduct, static_cast<uint32_t>(kImageSize), &address);
                        }},
                    Way{"PipelinedSmallAnswers", 1,
                        [](host::Socket& socket, SrvSlot slot, int32_t) { PipelineUntilShut(socket, slot); }}),
    [](const auto& way) { return way.param.name; });

TEST_P(UnreadAnswerTest, ANeighbourThatDoesNotReadItsAnswersIsClosedInTimeAndGivesEverythingBack) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  const Way& way = GetParam();
  // The server's own account is held to no such bound: its unread answer is still held when the neighbour's are not.
  host::Socket ownersUnread = host::Socket::Connect(home_);
  SrvSlot ownersSlot = kNoSuchUser;
  ASSERT_EQ(Call(ownersUnread, "SrvCreateDbHandler", &ownersSlot), kOk);
  const SrvInitBlock supervisor = Block();
  ASSERT_EQ(Call(ownersUnread, "SrvInitUserEx", ownersSlot, &supervisor), kOk);
  AskForBlob(ownersUnread, ownersSlot, blob_);
  pollfd answering = {.fd = ownersUnread.handle(), .events = POLLIN, .revents = 0};
  ASSERT_EQ(poll(&answering, 1, kCloseWaitMs), 1) << "the host sends its answer";
  const uint32_t users = SrvGetUserCount();
  const size_t memory = AnonymousMemoryOf(server_->id());

  Child neighbour([&] {
    Become(accounts_->neighbour);
    std::vector<host::Socket> unread;
    for (size_t i = 0; i < way.connections; ++i) {
      host::Socket& socket = unread.emplace_back(host::Socket::Connect(home_));
      way.leave(socket, LogInAsAnna(socket), blob_);
    }
    const Clock::time_point until = Patience();
    for (const host::Socket& socket : unread) EXPECT_TRUE(IsShutByServer(socket, until));

    // What they held is back: the room of the neighbour's share, and a reader that takes its answer is served.
    host::Socket reader = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(reader);
    const std::string statement = "SELECT id FROM product" + std::string(kMebibyte / 2, ' ');
    EXPECT_EQ(Call(reader, "SrvSqlOperation", slot, statement.c_str(), kStoreStatement), kOk);
    AskForBlob(reader, slot, blob_);
    EXPECT_GT(TakeBlobAnswer(reader), kBlobSize);
    uint32_t time = 0;
    EXPECT_EQ(Call(reader, "SrvGetServerTime", slot, &time), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  ASSERT_EQ(neighbour.Wait(), 0);

  // The slots are logged off after the answers are let go.
  for (int wait = 0; SrvGetUserCount() != users && wait < kCloseWaitMs; wait += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(SrvGetUserCount(), users);
  if (kMemoryTellsTheServers) {
    EXPECT_LT(AnonymousMemoryOf(server_->id()), memory + kBlobSize) << "the answers' memory was given back";
  }
  EXPECT_TRUE(IsStillOpen(ownersUnread));
  EXPECT_GT(TakeBlobAnswer(ownersUnread), kBlobSize);

  // Stopping does not wait for an answer that is not read.
  AskForBlob(ownersUnread, ownersSlot, blob_);
  const std::string log = LogAfterStop();
  EXPECT_EQ(Occurrences(log, NeighboursLine()), way.connections) << log;
  EXPECT_EQ(Occurrences(log, "closed a connection that did not read its answer of "), way.connections) << log;
}

// Three accounts leave answers unread at once: two fill the request budget with echoed images whose answers may take
// longer to be sent back than a request waits for room that could be held for ever, and the third pipelines small
// requests and leaves large answers unread. A user of a fourth account logs in and has a 1 MiB request served
// meanwhile, and every place they held is given back in time.
class UnreadAnswersOfManyTest : public NeighbourTest {
 protected:
  UnreadAnswersOfManyTest() : NeighbourTest(3) {}
};

TEST_F(UnreadAnswersOfManyTest, TheirPlacesComeBackInTimeAndAnotherAccountIsServedMeanwhile) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  // Each holder's share, half the budget, less what its words take; its answer has 3 s plus its size at 16 MiB a
  // second to be taken.
  constexpr size_t kHeldBudget = 128 / kLargeTransferDivisor;  // MiB.
  constexpr size_t kHeldImage = kHeldBudget / 2 * kMebibyte - 1024;
  constexpr size_t kSmallBlob = 4 * kMebibyte / kLargeTransferDivisor;
  StartServerAsOwner("5", host::AdmissionLimits{}.waitingPerAccount, std::to_string(kHeldBudget));
  Must({"sql", "shop", "-c", "GRANT SELECT ON BLOBDB TO ANNA;"});
  const SrvSlot owner = Login();
  int32_t blob = -1;
  const std::vector<char> content(kSmallBlob, 'b');
  ASSERT_EQ(SrvNewBlob(owner, &blob, kSmallBlob, content.data()), kOk);
  const uint32_t users = SrvGetUserCount();

  const Signal holding[2];
  std::vector<std::unique_ptr<Child>> crowd;
  for (size_t i = 0; i < 2; ++i) {
    crowd.push_back(std::make_unique<Child>([&, i] {
      Become(accounts_->crowd[i]);
      host::Socket socket = host::Socket::Connect(home_);
      const SrvSlot slot = LogInAsAnna(socket);
      std::vector<uint8_t> image(kHeldImage);
      void* address = image.data();
      // Sent whole, it has room.
      Ask(socket, "SrvFindRec", slot, kShop, kProduct, static_cast<uint32_t>(kHeldImage), &address);
      holding[i].Give();
      EXPECT_TRUE(IsShutByServer(socket, Patience()));
      _exit(HasFailure() ? 1 : 0);
    }));
  }
  crowd.push_back(std::make_unique<Child>([&] {
    Become(accounts_->crowd[2]);
    std::vector<host::Socket> unread;
    for (int i = 0; i < 2; ++i) {
      host::Socket& socket = unread.emplace_back(host::Socket::Connect(home_));
      AskForBlob(socket, LogInAsAnna(socket), blob);
    }
    host::Socket pipelined = host::Socket::Connect(home_);
    PipelineUntilShut(pipelined, LogInAsAnna(pipelined));
    for (const host::Socket& socket : unread) EXPECT_TRUE(IsShutByServer(socket, Patience()));
    _exit(HasFailure() ? 1 : 0);
  }));

  for (const Signal& held : holding) held.Await();
  Child user([&] {
    Become(accounts_->neighbour);
    host::Socket socket = host::Socket::Connect(home_);
    const SrvSlot slot = LogInAsAnna(socket);
    const std::string statement = "SELECT id FROM product" + std::string(kMebibyte, ' ');
    EXPECT_EQ(Call(socket, "SrvSqlOperation", slot, statement.c_str(), kStoreStatement), kOk);
    // Once the holders are closed, the whole of a share is there again: the image travels back only from a call.
    std::vector<uint8_t> image(kHeldImage);
    void* address = image.data();
    Ask(socket, "SrvFindRec", slot, kShop, kProduct, static_cast<uint32_t>(kHeldImage), &address);
    const auto answer = socket.Receive(2 * kHeldImage);
    EXPECT_GT(answer ? answer->size() : 0, kHeldImage);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(user.Wait(), 0);
  for (const auto& attacker : crowd) EXPECT_EQ(attacker->Wait(), 0);

  for (int wait = 0; SrvGetUserCount() != users && wait < kCloseWaitMs; wait += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(SrvGetUserCount(), users) << "their slots are logged off";
  const std::string log = LogAfterStop();
  for (const Account& account : accounts_->crowd) {
    const std::string lines = "Account " + account.name + " (";
    EXPECT_EQ(Occurrences(log, lines), account.name == accounts_->crowd[2].name ? 3U : 1U) << log;
  }
  EXPECT_EQ(Occurrences(log, "closed a connection that did not read its answer of "), 5U) << log;
  EXPECT_EQ(Occurrences(log, NeighboursLine()), 0U) << log;
}

}  // namespace
}  // namespace keldb::test
