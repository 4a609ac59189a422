// What the whole server shares: where and who it is, its settings, and the global server mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "keldb/keldb.h"
#include "platform/Module.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// Fixed while the library is attached.
const std::string& SrvHomeDir();  // Ends in a separator.
const std::string& SrvComputerName();
uint32_t SrvProcessId();
platform::ModuleHandle SrvModuleHandle();

// Reads the values above. Called once at attach, before any other thread uses the library.
void InitServerIdentity(platform::ModuleHandle module);

// The settings of the parameter file that the running server acts on. Any thread may read them at any time.
struct ServerSettings {
  static constexpr uint32_t kDefaultSyncTimeout = KELDB_DEFAULT_SYNC_TIMEOUT;

  std::atomic<uint32_t> syncTimeout = kDefaultSyncTimeout;  // In milliseconds.
  std::atomic<uint32_t> debugLog = 0;                       // LogCategory bits.
  std::atomic<bool> allowSameUid = false;
};

inline constinit ServerSettings SrvSettings;

// Reads the settings anew; one that cannot be read takes its default.
void ReadServerSettings();

inline std::chrono::milliseconds SyncTimeout() { return std::chrono::milliseconds(SrvSettings.syncTimeout.load()); }

// Holds the global server mutex, which serialises logins, logoffs and the opening and closing of databases. Its owner
// may take it again. It is the first lock in the server's order, and since it is never waited for longer than
// `synctimeout`, it may be asked for under any other.
//
//   const ServerLock lock;
//   if (!lock) return kTimeout;
class ServerLock {
 public:
  ServerLock();
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

  explicit operator bool() const { return held_; }

 private:
  bool held_;
};

}  // namespace keldb
