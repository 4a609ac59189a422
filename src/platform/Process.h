// What the running process knows about itself and its machine.
#pragma once

#include <cstdint>
#include <string>

namespace keldb::platform {

uint32_t ProcessId();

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
