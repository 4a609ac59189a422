#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "tablelib/DbDescMap.h"

namespace keldb {

// What the server knows of one data file. When it could not read the file, `startValue` is 10011 and the rest 0.
struct DataFileInfo {
  FileEntry file;
  uint32_t startValue;
  uint32_t fileSize;
  uint32_t headerWord;
};

// A login to a database under a connection name, whose settings the registry holds.
//
// Failures raise DbDescError and leave the connection closed, with no slot held. One thread at a time may use it.
class KeConn {
 public:
  // With kYes the login hook runs before the first attempt, and a rejected attempt is followed by one more.
  enum class Retry { kNo, kYes };
  enum class ReindexScope { kAllTablespaces, kOneTablespace };
  using LoginHook = std::function<void(KeConn&)>;
  // The messages of codes 3 to 8. An empty text leaves its message as it is.
  using MessageTexts = std::array<std::string_view, 6>;

  static constexpr int32_t kAllTablespaces = -1;

  KeConn();
  // The copy of an open connection logs in again, on a slot of its own. It keeps its own messages.
  KeConn(const KeConn& other);
  KeConn& operator=(const KeConn& other);
  ~KeConn();

  // Closes any earlier login and logs in; false when the name or the password is rejected. `code` becomes the key of
  // the slot's scrambler. Raises 10039 for a connection name that the registry lacks.
  bool Open(std::string_view connection, std::string_view user, std::string_view password, Retry retry = Retry::kNo,
            std::string_view code = {}, const MessageTexts& messages = {});
  bool OpenLike(const KeConn& other, Retry retry);
  // One attempt with the stored names. A rejection empties them and answers whether to retry.
  bool Connect(Retry retry);
  // Checks the name and the password against the user table, and takes the user's id. A role cannot log in.
  bool Login(std::string_view user, std::string_view password);
  void Disconnect();

  bool IsConnected() const { return connected_; }
  // 10014 and -1 while closed.
  SrvSlot GetUserHandle() const { return userHandle_; }
  int32_t GetUserId() const { return userId_; }
  // In upper case; empty for an unknown id. Raises 2011 while closed.
  std::string GetUserName(int32_t userId);
  const std::string& GetServiceName() const { return serviceName_; }
  const std::string& GetConnectionName() const { return connectionName_; }
  std::string GetBlockUser() const;
  std::string GetServer() const;

  KeConn& SetLoginHook(LoginHook hook);
  // Runs the hook at most once per Open and drops whatever it throws.
  void RunLoginHook();
  // Codes 0 to 2 start as the texts for a wrong password, an unknown user and a disabled user.
  void SetMessage(uint32_t code, std::string_view text) { messages_[code] = text; }
  std::string GetMessage(uint32_t code) const;
  // With any name but the default, connecting binds the function table of the whole process to that library.
  void SetClientModuleName(std::string_view name) { clientModuleName_ = name; }
  const std::string& GetClientModuleName() const { return clientModuleName_; }

  // The registry. None of these raises.

  // Zeroes the block and fills it for this process; false when there is no such entry. The entry's service name and
  // client module name become this connection's.
  bool ReadRegistry(std::string_view connection, SrvInitBlock& block);
  bool WriteRegistry(std::string_view connection, const SrvInitBlock& block) const;
  static bool DeleteRegistryEntry(std::string_view connection);
  static std::vector<std::string> ListConnections();
  // Those whose value of that name is the text, without regard to case; all of them when either is empty.
  static std::vector<std::string> ListConnectionsByValue(std::string_view valueName, std::string_view text);

  // Administration on this connection's slot. Without a login these raise 10014.

  bool ArchiveDb() const;
  bool RestoreArchive(const std::string& archive) const;
  void DropDatabase(const std::string& name) const;
  void CreateTablespace(const std::string& name) const;
  void Reindex(int32_t tablespace) const;

  // Administration without a login. The last two reach the server through SrvConnect, which only a client library has.

  static bool CanReindex(ReindexScope scope);
  std::vector<std::string> GetServiceNames() const;
  // Served only to the server's own account and root (10066 for others), however damaged the database is.
  static void DropDatabaseWithoutLogin(const std::string& name);
  // Without a password, SUPERVISOR gets the one that the server's process has in KELDB_ADMIN_PASSWORD.
  static void CreateDatabase(const std::string& host, const std::string& name, const std::string& dbPath,
                             const std::string& archivePath, const std::optional<std::string>& password = {});
  std::vector<DataFileInfo> GetV3FileInfo(std::string_view connection);

 private:
  void BindClientModule() const;
  bool LogIntoServer();
  void Abandon() noexcept;
  void ReleaseSlot();
  void ForgetNames();
  void RequireLogin() const;

  SrvSlot userHandle_;
  bool connected_ = false;
  SrvInitBlock block_{};
  std::string serviceName_;
  int32_t userId_ = -1;
  LoginHook loginHook_;
  bool hookArmed_ = false;
  std::string userName_;
  std::string password_;
  std::string connectionName_;
  std::string code_;
  std::string clientModuleName_;
  DbDescMap descriptions_;
  DbDesc systemDescription_;
  DavTable userTable_;
  std::map<uint32_t, std::string> messages_;
};

}  // namespace keldb
