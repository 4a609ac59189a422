#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "host/Shop.h"
#include "host/serve/AdmissionLimits.h"

namespace keldb::test {

struct Account {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The server's account and two others in its group, made when this process is root and removed afterwards: the
// neighbour, who attacks, and a bystander, whom its attacks must not reach; and a crowd of further neighbours when
// asked.
class Accounts {
 public:
  // Nothing when they cannot be made.
  static std::unique_ptr<Accounts> Make(size_t crowdSize = 0);
  ~Accounts();

  Account owner;
  Account neighbour;
  Account bystander;
  std::vector<Account> crowd;

 private:
  std::string group_;
};

inline constexpr char kNeighbourSkipReason[] =
    "Making the server's account and a neighbour in its group needs root, groupadd and useradd.";

// For a child process only.
void Become(const Account& account);

// One process tells another that it may go on.
class Signal {
 public:
  Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal();
  void Give() const;
  void Await() const;

 private:
  int ends_[2] = {-1, -1};
};

size_t Occurrences(const std::string& text, const std::string& part);

// Whether the file at `path` has `text` so many times, or gets it within a minute: the host writes some lines after
// its answer.
bool FileGets(const std::string& path, const std::string& text, size_t times = 1);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers keep freed memory in quarantine, so what the server holds says nothing about it.
inline constexpr bool kMemoryTellsTheServers = false;
#else
inline constexpr bool kMemoryTellsTheServers = true;
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Their runtime opens files of its own, as it checks a call or starts a thread, and stops the process when it cannot.
inline constexpr bool kSanitizersNeedDescriptors = true;
#else
inline constexpr bool kSanitizersNeedDescriptors = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers make the server and its clients several times slower, and the host's deadline for a large transfer,
// 3 seconds and 16 MiB a second, does not wait for them on a busy machine: the tests of large transfers divide their
// sizes by this much there, which keeps every answer they show.
inline constexpr size_t kLargeTransferDivisor = 4;
#else
inline constexpr size_t kLargeTransferDivisor = 1;
#endif
inline constexpr char kSanitizersNeedDescriptorsReason[] =
    "Under the sanitizers, a process without descriptors is stopped.";

// The memory that the process at `id` holds of its own, not counting the files it maps, in bytes.
size_t AnonymousMemoryOf(pid_t id);

// A server that runs as its own account, with a neighbour in its group and a user ANNA who may read PRODUCT. Without
// the accounts, accounts_ is empty and the test is to be skipped.
class NeighbourTest : public ShopTest {
 protected:
  explicit NeighbourTest(size_t crowdSize = 0) : crowdSize_(crowdSize) {}
  void SetUp() override;
  void TearDown() override;

  // `requestBudget` in MiB; empty for the default.
  void StartServerAsOwner(const std::string& loginTime,
                          uint32_t waitingPerAccount = host::AdmissionLimits{}.waitingPerAccount,
                          const std::string& requestBudget = "");

  // What a command run as root wrote into the home (its settings, say) is the server's again: a server refuses to
  // start on settings that it cannot read.
  void GiveHomeToOwner();

  // Reserves a slot over `socket` and logs ANNA in there.
  static SrvSlot LogInAsAnna(host::Socket& socket);

  // A connection writes its last line as it goes, which the server waits for as it stops.
  std::string LogAfterStop();

  // What the server's log says that the host refused or closed on the neighbour: a line each, but for those that it
  // counts in a line of their own once the account has had its lines of the minute.
  size_t RefusalsOfTheNeighbourAfterStop() { return RefusalsIn(LogAfterStop(), accounts_->neighbour); }
  std::string NeighboursLine() const { return LineOf(accounts_->neighbour); }

  // The start of a line about one refusal of the account, which names its process.
  static std::string LineOf(const Account& account) { return "Account " + account.name + " ("; }
  // Those lines, and what the account's lines of counts add up to.
  static size_t RefusalsIn(const std::string& log, const Account& account);

  const size_t crowdSize_;
  std::unique_ptr<Accounts> accounts_;
};

}  // namespace keldb::test
