// `keldb serve` runs out of address space: a call that the host has no memory for answers 10016, and the connection,
// the server and everyone else go on.
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/Neighbour.h"

namespace keldb::test {
namespace {

// The address space that the process at `id` has mapped, in bytes.
size_t AddressSpaceOf(pid_t id) {
  std::ifstream status("/proc/" + std::to_string(id) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(sizeof "VmSize:")) * 1024;
  }
  return 0;
}

// Bounds the server's address space to what it has mapped and `room` more.
void BoundAddressSpace(pid_t server, size_t room) {
  const rlim_t bound = AddressSpaceOf(server) + room;
  const rlimit limit = {bound, bound};
  ASSERT_EQ(prlimit(server, RLIMIT_AS, &limit, nullptr), 0);
}

constexpr size_t kMebibyte = size_t{1} << 20;
// More than the threads' stacks that the C library keeps for use again, 40 MiB of 8 MiB each.
constexpr int kStacksTaken = 8;

TEST_F(ShopTest, WhatTheHostHasNoMemoryForAnswers10016AndTheConnectionGoesOn) {
  if (!kMemoryTellsTheServers)
    GTEST_SKIP() << "The sanitizers reserve address space of their own far beyond any bound.";
  StartServer();
  const SrvSlot slot = Login();
  const std::string small(1000, 's');
  int32_t blobId = -1;

  // The threads of connections that ended leave their stacks to be used again, which would need no room: connections
  // served until the end take them first.
  std::vector<host::Socket> held;
  for (int i = 0; i < kStacksTaken; ++i) {
    SrvSlot reserved = kNoSuchUser;
    ASSERT_EQ(Call(held.emplace_back(host::Socket::Connect(home_)), "SrvCreateDbHandler", &reserved), kOk);
  }

  // Room for ordinary calls, and none for a large blob's request.
  ASSERT_NO_FATAL_FAILURE(BoundAddressSpace(server_->id(), 160 * kMebibyte));
  const std::string large(200 * kMebibyte, 'b');
  EXPECT_EQ(SrvNewBlob(slot, &blobId, static_cast<uint32_t>(large.size()), large.data()), kOutOfMemory);
  EXPECT_EQ(SrvNewBlob(slot, &blobId, static_cast<uint32_t>(small.size()), small.data()), kOk);

  // No room for the stack of a new connection's thread: it is told so, and the slot that is logged in goes on.
  ASSERT_NO_FATAL_FAILURE(BoundAddressSpace(server_->id(), kMebibyte));
  const Outcome refused = Keldb({"sql", "shop", "-c", "SELECT id FROM product"});
  EXPECT_THAT(refused.errors, testing::HasSubstr("error 10016"));
  EXPECT_EQ(SrvNewBlob(slot, &blobId, static_cast<uint32_t>(small.size()), small.data()), kOk);
  EXPECT_EQ(SrvLogoffUser(slot), kOk);
  EXPECT_EQ(waitpid(server_->id(), nullptr, WNOHANG), 0) << "The server has ended.";
}

}  // namespace
}  // namespace keldb::test
