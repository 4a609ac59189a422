// What the running process knows about itself and its machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keldb::platform {

uint32_t ProcessId();

// Process ids stay below 2^22, so ids from 2^31 on are no process's. The socket host puts one into the connect block of
// a peer of another account than the server's, which tells the server the peer's account without letting the peer
// pass for any process. Accounts from 2^31 - 1 on share the last one.
uint32_t AccountStandIn(uint32_t userId);

// The account that a connect block's process id stands for; nothing for the id of a process, or 0.
std::optional<uint32_t> AccountOfStandIn(uint32_t processId);

// The user id whose rights the process has.
uint32_t AccountId();

// The host name, cut to 15 characters.
std::string ComputerName();

// The login name of a user id, or the id in digits when the system knows no name for it.
std::string AccountName(uint32_t userId);

// Absolute; empty when it cannot be read.
std::string ExecutablePath();

// The folder of an executable's or module's path, with its trailing '/'; empty when the path has none.
std::string FolderOf(const std::string& path);

// Makes the calling thread yield to all ordinary work. It cannot be undone.
bool LowerThreadPriority();

}  // namespace keldb::platform
