/*
 * Makes temporary system accounts as root and runs a test server under one of them, while tests
 * act as the others. SetUp prepares the shop as root, makes the accounts and hands the home over;
 * StartServerAsOwner takes on the owner's account in its start callback. Without root SetUp ends
 * early and accounts_ stays empty, so a test checks it first. The other helpers observe the server
 * through its logs and /proc.
 */
#include "host/Neighbour.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>
#include <utility>
#include <vector>

namespace keldb::test {
namespace {

constexpr int kCannotBecome = 77;

int RunProgram(const Arguments& arguments) {
  Child command([&] {
    std::vector<char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execvp(pointers[0], pointers.data());
  });
  return command.Wait();
}

}  // namespace

// A failure on the way returns null, and the destructor then removes what was already made.
std::unique_ptr<Accounts> Accounts::Make(size_t crowdSize) {
  if (geteuid() != 0) return nullptr;
  auto accounts = std::make_unique<Accounts>();
  const std::string suffix = std::to_string(getpid());
  accounts->group_ = "kdbgrp" + suffix;
  if (RunProgram({"groupadd", accounts->group_}) != 0) return nullptr;
  std::vector<std::pair<Account*, std::string>> names = {
      {&accounts->owner, "kdbsrv"}, {&accounts->neighbour, "kdbnbr"}, {&accounts->bystander, "kdbbys"}};
  // The crowd gets its full size before pointers to its members are taken, since a later resize
  // could move them. The x in the names parts index from process id: 1 and 23 give kdbc1x23, 12
  // and 3 give kdbc12x3.
  accounts->crowd.resize(crowdSize);
  for (size_t i = 0; i < crowdSize; ++i) names.emplace_back(&accounts->crowd[i], "kdbc" + std::to_string(i) + "x");
  for (auto& [account, name] : names) {
    account->name = name + suffix;
    if (RunProgram({"useradd", "-M", "-N", "-g", accounts->group_, "-s", "/usr/sbin/nologin", account->name}) != 0) {
      return nullptr;
    }
    // getpwnam may reuse its result's storage on the next call, so the ids are copied at once.
    const passwd* entry = getpwnam(account->name.c_str());
    if (entry == nullptr) return nullptr;
    account->uid = entry->pw_uid;
    account->gid = entry->pw_gid;
  }
  return accounts;
}

Accounts::~Accounts() {
  std::vector<const Account*> all = {&owner, &neighbour, &bystander};
  for (const Account& member : crowd) all.push_back(&member);
  for (const Account* account : all) {
    if (!account->name.empty()) RunProgram({"userdel", account->name});
  }
  // The group goes last, because groupdel refuses a group that is still some user's primary group.
  if (!group_.empty()) RunProgram({"groupdel", group_});
}

void Become(const Account& account) {
  // The groups change first: after setuid the process no longer has the right to change them. As
  // root, setuid also gives up the saved id, so there is no way back.
  if (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0) _exit(kCannotBecome);
}

Signal::Signal() { EXPECT_EQ(pipe(ends_), 0); }

Signal::~Signal() {
  close(ends_[0]);
  close(ends_[1]);
}

// The pipe keeps the byte, so a Give that comes before its Await is not lost.
void Signal::Give() const { EXPECT_EQ(write(ends_[1], "!", 1), 1); }

void Signal::Await() const {
  char byte = 0;
  EXPECT_EQ(read(ends_[0], &byte, 1), 1);
}

size_t AnonymousMemoryOf(pid_t id) {
  std::ifstream status("/proc/" + std::to_string(id) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The kernel gives the value in kB: 2048 kB becomes 2097152 bytes.
    if (line.starts_with("RssAnon:")) return std::stoull(line.substr(line.find_first_of("0123456789"))) * 1024;
  }
  ADD_FAILURE() << "no RssAnon in the status of " << id;
  return 0;
}

// Matches do not overlap, so "aa" occurs once in "aaa". The part must not be empty, or the search
// would never advance.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool FileGets(const std::string& path, const std::string& text, size_t times) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (Occurrences(ReadWholeFile(path), text) < times) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Three single lines and one line counting 5 make 8 refusals.
size_t NeighbourTest::RefusalsIn(const std::string& log, const Account& account) {
  size_t refusals = Occurrences(log, LineOf(account));
  const std::regex counted("Account " + account.name +
                           ": refusals and closings in a minute not logged one by one: ([0-9]+)");
  for (auto found = std::sregex_iterator(log.begin(), log.end(), counted); found != std::sregex_iterator(); ++found) {
    refusals += std::stoul((*found)[1]);
  }
  return refusals;
}

void NeighbourTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
  Must({"sql", "shop", "-c", "CREATE USER ANNA IDENTIFIED BY PASS; GRANT SELECT ON SHOP TO ANNA;"});
  accounts_ = Accounts::Make(crowdSize_);
  if (!accounts_) return;
  // With 0711 other accounts can pass through the scratch directory to the home but not list it.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0711), 0);
  ASSERT_NO_FATAL_FAILURE(GiveHomeToOwner());
  ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
}

void NeighbourTest::GiveHomeToOwner() {
  ASSERT_EQ(RunProgram({"chown", "-R", accounts_->owner.name + ":" + std::to_string(accounts_->owner.gid), home_}), 0);
}

void NeighbourTest::TearDown() {
  ShopTest::TearDown();
  accounts_.reset();
}

void NeighbourTest::StartServerAsOwner(const std::string& loginTime, uint32_t waitingPerAccount,
                                       const std::string& requestBudget) {
  StartServer([&] {
    setenv("KELDB_LOGIN_TIMEOUT", loginTime.c_str(), 1);
    setenv("KELDB_WAITING_PER_ACCOUNT", std::to_string(waitingPerAccount).c_str(), 1);
    if (!requestBudget.empty()) setenv("KELDB_REQUEST_BUDGET", requestBudget.c_str(), 1);
    Become(accounts_->owner);
  });
}

SrvSlot NeighbourTest::LogInAsAnna(host::Socket& socket) {
  const SrvInitBlock anna = Block("ANNA", "PASS");
  SrvSlot slot = kNoSuchUser;
  EXPECT_EQ(Call(socket, "SrvCreateDbHandler", &slot), kOk);
  EXPECT_EQ(Call(socket, "SrvInitUserEx", slot, &anna), kOk);
  return slot;
}

std::string NeighbourTest::LogAfterStop() {
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  return ReadWholeFile(home_ + "kedblog/kedbsrv.dav");
}

}  // namespace keldb::test
