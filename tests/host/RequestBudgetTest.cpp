// What large requests cost a real `keldb serve`, and what happens when its budget for them is spent.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "host/Shop.h"
#include "host/protocol/Socket.h"
#include "platform/Process.h"
#include "utils/container/ByteSizes.h"
#include "utils/container/ScopeGuard.h"

namespace keldb::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;

constexpr char kBudgetVariable[] = "KELDB_REQUEST_BUDGET";
constexpr char kRefusalText[] = "found no room";

// The most memory that the process at `id` has held at once, in bytes.
size_t PeakMemoryOf(pid_t id) {
  std::ifstream status("/proc/" + std::to_string(id) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(line.find_first_of("0123456789"))) * 1024;
  }
  ADD_FAILURE() << "no VmHWM in the status of " << id;
  return 0;
}

SrvResult Find(SrvSlot slot) {
  Product product = {3, "", 0};
  void* image = &product;
  return SrvFindRec(slot, kShop, kProduct, sizeof product, &image);
}

class RequestBudgetTest : public ShopTest {
 protected:
  // `keldb serve` with this budget in MiB; empty for its default.
  void StartServerWithBudget(const std::string& mebibytes) {
    if (!mebibytes.empty()) setenv(kBudgetVariable, mebibytes.c_str(), 1);
    const ScopeGuard unset([] { unsetenv(kBudgetVariable); });
    StartServer();
  }

  // A login of its own, with a blob stream open on the file blob `file`.
  static std::pair<SrvSlot, int32_t> StreamLogin(int32_t file) {
    const SrvSlot slot = Login();
    int32_t stream = -1;
    EXPECT_EQ(SrvCreateBlobStream(slot, file, &stream), kOk);
    return {slot, stream};
  }

  // The SUPERVISOR may log in many times, and the shop has a file blob, whose number this answers.
  int32_t AddFileBlob() {
    const SrvSlot slot = Login();
    EXPECT_EQ(SrvSetServerParam(slot, "allowsameuid", "1"), kOk);
    EXPECT_EQ(SrvLogoffUser(slot), kOk);
    const std::string ids =
        Csv("ALTER DATABASE ADD BLOBFILE 'large.bin' AS large; COMMIT; SELECT fb_id FROM fileblobs");
    return std::stoi(ids.substr(sizeof "FB_ID"));
  }

  std::string ServerLog() const { return ReadWholeFile(home_ + "kedblog/kedbsrv.dav"); }
};

TEST_F(RequestBudgetTest, SixLargeRequestsAtOnceStayWithinTheBoundAndOthersAreServed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "The sanitizers keep freed memory in quarantine, so the peak says nothing about the host.";
#endif
  constexpr size_t kRequests = 6;
  constexpr size_t kRequestSize = 200 * kMebibyte;
  constexpr size_t kBound = 1536 * kMebibyte;
  StartServerWithBudget("");
  const int32_t file = AddFileBlob();
  std::vector<std::pair<SrvSlot, int32_t>> writers;
  for (size_t i = 0; i < kRequests; ++i) writers.push_back(StreamLogin(file));
  const SrvSlot bystander = Login();

  const std::vector<uint8_t> content(kRequestSize, 'x');
  std::atomic<size_t> running = kRequests;
  std::vector<std::future<SrvResult>> results;
  results.reserve(writers.size());
  for (const auto& [slot, stream] : writers) {
    results.push_back(std::async(std::launch::async, [&, slot, stream] {
      const ScopeGuard done([&] { --running; });
      return SrvWriteBlobStream(slot, stream, kRequestSize, content.data());
    }));
  }
  size_t served = 0;
  while (running > 0) {
    ASSERT_EQ(Find(bystander), kOk);
    ++served;
  }
  for (auto& result : results) EXPECT_EQ(result.get(), kOk);
  EXPECT_GT(served, 0U);
  EXPECT_LT(PeakMemoryOf(server_->id()), kBound);

  for (const auto& [slot, stream] : writers) EXPECT_EQ(SrvCloseBlobStream(slot, stream, 1), kOk);
  EXPECT_EQ(std::filesystem::file_size(home_ + "db/shop/large.bin"), kRequests * kRequestSize);
}

TEST_F(RequestBudgetTest, ARequestWithoutRoomIsRefusedOnlyToItsConnection) {
  constexpr size_t kLarge = 2 * kMebibyte;
  StartServerWithBudget("1");
  const int32_t file = AddFileBlob();
  const auto [slot, stream] = StreamLogin(file);
  const SrvSlot bystander = Login();
  const std::vector<uint8_t> content(kLarge, 'x');

  std::optional<host::Socket> holder = host::Socket::Connect(home_);
  // A message larger than the budget is let in alone, once the export it names is known; this one never arrives
  // whole, so its room stays taken.
  AnnounceAndWithhold(*holder, kLarge);

  // Until the host has taken the holder's announcement, a large call may still find room.
  size_t written = 0;
  auto refused = std::async(std::launch::async, [&] {
    SrvResult result = kOk;
    for (int attempt = 0; attempt < 100 && result == kOk; ++attempt) {
      result = SrvWriteBlobStream(slot, stream, kLarge, content.data());
      if (result == kOk) written += kLarge;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return result;
  });
  EXPECT_EQ(Find(bystander), kOk) << "Another connection's call must not wait.";
  EXPECT_EQ(refused.get(), kOutOfMemory);
  EXPECT_EQ(SrvWriteBlobStream(slot, stream, kLarge, content.data()), kOutOfMemory);
  EXPECT_EQ(SrvWriteBlobStream(slot, stream, 6, "small"), kOk) << "The refused connection goes on.";

  const std::string log = ServerLog();
  EXPECT_THAT(log, ContainsRegex("Account " + platform::AccountName(getuid()) +
                                 " \\(process [0-9]+\\): a request of [0-9]+ bytes found no room"));
  EXPECT_EQ(log.find(kRefusalText), log.rfind(kRefusalText)) << "A refusal is logged once per connection.";

  holder.reset();
  EXPECT_EQ(SrvWriteBlobStream(slot, stream, kLarge, content.data()), kOk) << "The room is given back.";
  EXPECT_EQ(SrvCloseBlobStream(slot, stream, 1), kOk);
  EXPECT_EQ(std::filesystem::file_size(home_ + "db/shop/large.bin"), written + kLarge + 6);
}

TEST_F(RequestBudgetTest, AServerWithABadBudgetDoesNotStart) {
  for (const char* value : {"0", "-1", "12x", "1.5", "half", "99999999999999"}) {
    setenv(kBudgetVariable, value, 1);
    const Outcome outcome = Keldb({"serve"});
    unsetenv(kBudgetVariable);
    EXPECT_EQ(outcome.status, 1) << value;
    EXPECT_THAT(outcome.errors, HasSubstr(std::string(kBudgetVariable) + " must be a whole number of MiB")) << value;
    EXPECT_FALSE(host::Socket::Connect(home_)) << value;
  }
}

}  // namespace
}  // namespace keldb::test
