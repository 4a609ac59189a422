// `keldb serve` runs out of address space: a call that the host has no memory for answers 10016, and the connection,
// the server and everyone else go on.
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/Neighbour.h"
#include "utils/container/ByteSizes.h"
#include "utils/text/TextField.h"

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

// Bounds the server's address space to what it has mapped and `room` more, or lifts the bound.
void BoundAddressSpace(pid_t server, size_t room) {
  const rlimit limit = {AddressSpaceOf(server) + room, RLIM_INFINITY};
  ASSERT_EQ(prlimit(server, RLIMIT_AS, &limit, nullptr), 0);
}

void LiftAddressSpaceBound(pid_t server) {
  const rlimit limit = {RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(prlimit(server, RLIMIT_AS, &limit, nullptr), 0);
}

// The address space that a tablespace's store reserves when it is to be had.
constexpr size_t kSystemMap = size_t{128} << 30;
// Room for a connection's thread and its calls, and none for the smallest store.
constexpr size_t kThreadRoom = 24 * kMebibyte;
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

// A database opened while the address space is short: the login or its blobs are refused for want of memory, and once
// the bound is lifted the next login opens the database whole.
TEST_F(ShopTest, ADatabaseOpenedShortOfAddressSpaceIsRefusedSoAndOpensOnceThereIsRoom) {
  if (!kMemoryTellsTheServers)
    GTEST_SKIP() << "The sanitizers reserve address space of their own far beyond any bound.";
  const struct {
    std::string database;
    size_t room;  // None for any store, or for the blob database's after the system database's.
  } cases[] = {{"second", kThreadRoom}, {"third", kSystemMap + kThreadRoom}};
  for (const auto& [database, room] : cases) Must({"create", database});
  StartServer();
  const SrvSlot shop = Login();
  const std::string bytes(1000, 'b');
  const auto store = [&](SrvSlot slot) {
    int32_t blob = -1;
    return SrvNewBlob(slot, &blob, static_cast<uint32_t>(bytes.size()), bytes.data());
  };

  for (const auto& [database, room] : cases) {
    SrvInitBlock block = Block();
    WriteTextField(block.database, database);
    ASSERT_NO_FATAL_FAILURE(BoundAddressSpace(server_->id(), room));
    SrvSlot slot = kNoSuchUser;
    ASSERT_EQ(SrvCreateDbHandler(&slot), kOk);
    const SrvResult login = SrvInitUserEx(slot, &block);
    EXPECT_EQ(login == kOk ? store(slot) : login, kOutOfMemory) << database;
    ASSERT_NO_FATAL_FAILURE(LiftAddressSpaceBound(server_->id()));
    // A login that got in has its blobs now.
    if (login == kOk) {
      EXPECT_EQ(store(slot), kOk) << database;
    }
    SrvFreeDbHandler(slot);

    const SrvSlot again = LoginWith(block);
    EXPECT_EQ(store(again), kOk) << database;
    EXPECT_EQ(SrvLogoffUser(again), kOk);
    EXPECT_EQ(store(shop), kOk);
  }
  EXPECT_EQ(SrvLogoffUser(shop), kOk);
}

}  // namespace
}  // namespace keldb::test
