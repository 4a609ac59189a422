#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keldb/keldb.h"
#include "server/session/KeptMemory.h"
#include "server/session/SrvCursorEntry.h"
#include "utils/container/KeMap.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class DavFileImport;
class DavTask;
class InDbBlob;
class KelScrambler;
class PluginManager;
class ServiceSession;
class SrvSession;

// Who is connected through a slot, and to what. Fixed at login, but for SetUserDatabase and MarkUserDropped.
struct UserIdentity {
  SrvSlot slot = 0;
  std::string internalId;  // "IDBU_" and the slot number. It owns the slot's record locks.
  std::string userName;
  std::string computerName;
  std::string lmgrName;
  std::string alias;          // The database's name as the client gave it.
  std::string dbPath;         // The database directory as registered, ending in a separator.
  std::string canonicalPath;  // The same directory in the one spelling that can be compared.
  uint32_t dbId = kNoSuchService;
  bool internalUser = false;  // A connection of the server's own process: it passes every rights check.
  bool ownAccount = false;    // It connected as the server's account or root, so it may set up the server.
  // The OS account of a connection that the socket host forwarded for another account than those, by its user id.
  std::optional<uint32_t> account;
  bool dropped = false;  // The database was dropped under the user, who can now only log off.
};

// Everything that belongs to one connection. It is reached through a SlotLock and used only under it; the owned
// objects exist whenever the lock can be had, but for `sql`.
struct SrvUserRecord : UserIdentity {
  SrvUserRecord();
  ~SrvUserRecord();

  // The service session of the user's database, or null when that is not open. It takes no lock after its first
  // success, and the session it answers lives at least as long as this record.
  ServiceSession* Service();

  // The blob database that is open under this database number, or null.
  InDbBlob* FindOpenBlob(int32_t db) const;

  std::string keyDigits;
  std::string compDataPath;
  std::string openMode;
  bool useLock = false;
  bool useBlob = false;
  bool enableEvents = false;
  uint32_t dbPages = 0;
  uint32_t owlPages = 0;
  uint32_t timeout = 0;
  uint32_t version = 0;

  uint32_t cookie = 0;  // Not 0, and no other connection of this process has it.
  bool loggedOn = false;
  uint32_t userId = kNoSuchUser;  // Of the user's `dbuser` row, once the logon check has passed.

  std::unique_ptr<SrvSession> session;
  std::unique_ptr<KelScrambler> scrambler;
  std::unique_ptr<DavTask> engine;
  std::vector<std::unique_ptr<InDbBlob>> blobs;
  ResultCode loginBlobOpen = kOk;      // What the login's open of the blob database answered.
  std::unique_ptr<DavFileImport> sql;  // Made by the first SQL request.
  KeptMemory::Share keptSqlText;       // The text that `sql` keeps, unless the slot is of the server's own account.
  bool keptSqlTextRefused = false;     // A parse of that text was refused, and the log says so.
  std::unique_ptr<PluginManager> plugins;
  KeMap<uint32_t, SrvCursorEntry> cursors;
  KeMap<uint32_t, SrvBookmarkEntry> bookmarks;

 private:
  std::shared_ptr<ServiceSession> service_;
};

}  // namespace keldb
