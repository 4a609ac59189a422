// Connecting, logging in and disconnecting.
#include "tablelib/KeConn.h"

#include <exception>
#include <utility>

#include "platform/CodePage.h"
#include "platform/Module.h"
#include "tablelib/DbUser.h"
#include "tablelib/ServerCall.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/KelScrambler.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

constexpr uint32_t kFirstCallerMessage = 3;
constexpr char kRoleBit = 0x01;  // In the user table's TYPE.

std::map<uint32_t, std::string> RejectionMessages() {
  return {{0, platform::Utf8ToCp1250("Nem megfelelő jelszó!").value()},
          {1, platform::Utf8ToCp1250("Ismeretlen felhasználónév!").value()},
          {2, platform::Utf8ToCp1250("A felhasználó tiltott!").value()}};
}

}  // namespace

KeConn::KeConn()
    : userHandle_(kNoSuchUser), clientModuleName_(platform::kClientModuleName), messages_(RejectionMessages()) {}

KeConn::KeConn(const KeConn& other) : KeConn() { *this = other; }

KeConn& KeConn::operator=(const KeConn& other) {
  if (this == &other) return *this;
  Disconnect();
  // The descriptions and the user id belong to a login, and the copy makes its own.
  block_ = other.block_;
  serviceName_ = other.serviceName_;
  loginHook_ = other.loginHook_;
  hookArmed_ = other.hookArmed_;
  userName_ = other.userName_;
  password_ = other.password_;
  connectionName_ = other.connectionName_;
  code_ = other.code_;
  clientModuleName_ = other.clientModuleName_;
  if (other.connected_) OpenLike(other, Retry::kNo);
  return *this;
}

KeConn::~KeConn() { Abandon(); }

bool KeConn::Open(std::string_view connection, std::string_view user, std::string_view password, Retry retry,
                  std::string_view code, const MessageTexts& messages) {
  // The arguments may be this connection's own names, which disconnecting empties.
  std::array names = {ToUpper(connection), FoldUserText(user), FoldUserText(password), std::string(code)};
  Disconnect();
  hookArmed_ = true;
  connectionName_ = std::move(names[0]);
  userName_ = std::move(names[1]);
  password_ = std::move(names[2]);
  code_ = std::move(names[3]);
  for (uint32_t i = 0; i < messages.size(); ++i) {
    if (!messages[i].empty()) SetMessage(kFirstCallerMessage + i, messages[i]);
  }
  if (Connect(retry) && !connected_) Connect(retry);
  return connected_;
}

bool KeConn::OpenLike(const KeConn& other, Retry retry) {
  return Open(other.connectionName_, other.userName_, other.password_, retry, other.code_);
}

bool KeConn::Connect(Retry retry) {
  if (retry == Retry::kYes) RunLoginHook();
  if (connected_) return true;  // The hook may have opened the connection itself.

  if (!ReadRegistry(connectionName_, block_)) Throw(kNoSuchService, connectionName_);
  BindClientModule();
  WriteTextField(block_.userName, userName_);
  WriteTextField(block_.password, password_);

  ScopeGuard onError([this] { Abandon(); });
  const bool accepted = LogIntoServer() && Login(userName_, password_);
  onError.Dismiss();
  if (accepted) {
    connected_ = true;
    return true;
  }
  ForgetNames();
  ReleaseSlot();
  return retry == Retry::kYes;
}

void KeConn::BindClientModule() const {
  if (EqualsNoCase(clientModuleName_, platform::kClientModuleName)) return;
  platform::LoadedModule module(clientModuleName_);
  if (!module) throw KelExceptBase(kInvalidVersion, KelSourcePos::Here(), clientModuleName_.c_str());
  ServerFunctions().Clear();
  ServerFunctions().Resolve(module.handle());
  // The table serves the whole process from now on, so the library must outlast every connection.
  module.KeepLoaded();
}

// Reserves a slot, logs in there and opens the user table. False when the server rejects the name or the password.
bool KeConn::LogIntoServer() {
  const FunctionLoader& server = ServerFunctions();
  server.pfCreateDbHandler.Require();
  server.pfInitUserEx.Require();
  SrvSlot slot = kNoSuchUser;
  ThrowIfFailed(server.pfCreateDbHandler(&slot), connectionName_, "CreateDbHandler");
  userHandle_ = slot;

  const SrvResult result = server.pfInitUserEx(userHandle_, &block_);
  if (result != kOk) {
    // The code does not always tell whether the failed login freed the slot, but the server knows: as this thread's
    // very next call, the release leaves alone a slot that has been freed and may be someone else's by now.
    ReleaseSlot();
    if (result == kNoSuchUser || result == kUserDisabled || result == kWrongPassword) return false;
    Throw(result, connectionName_, "InitUserEx");
  }
  if (!code_.empty()) {
    ThrowIfFailed(server.pfSetCode(userHandle_, static_cast<uint32_t>(code_.size()), code_.c_str()), connectionName_,
                  "SetCode");
  }

  descriptions_.SetHandle(userHandle_);
  if (!descriptions_.OpenDb(kSysDbName, kSysDbNumber, {.quiet = true})) {
    Throw(kDatabaseClosed, connectionName_, "OpenTablespace: SYSDB");
  }
  systemDescription_ = descriptions_.Get(kSysDbName);
  userTable_ = DavTable(&systemDescription_, "dbuser");
  return true;
}

bool KeConn::Login(std::string_view user, std::string_view password) {
  try {
    const bool accepted =
        FindUserRow(userTable_, user) && IsStoredUserText(userTable_.FieldByName("PSW").AsString(), password) &&
        userTable_.FieldByName("ENABLED").AsChar() == 1 && (userTable_.FieldByName("TYPE").AsChar() & kRoleBit) == 0;
    if (accepted) userId_ = userTable_.FieldByName("USERID").AsLong();
    return accepted;
  } catch (const KelExceptBase&) {
    return false;
  }
}

void KeConn::Disconnect() {
  if (!connected_) return;
  serviceName_.clear();
  ForgetNames();
  try {
    ReleaseSlot();
  } catch (const KelExceptBase&) {
    if (std::uncaught_exceptions() == 0) throw;
  }
}

void KeConn::ForgetNames() {
  userName_.clear();
  password_.clear();
  connectionName_.clear();
  WriteTextField(block_.password, "");
}

// Everything that carries the handle goes with it: the next holder of the slot is another user.
void KeConn::ReleaseSlot() {
  const SrvSlot slot = std::exchange(userHandle_, kNoSuchUser);
  connected_ = false;
  userId_ = -1;
  userTable_ = DavTable();
  systemDescription_ = DbDesc();
  descriptions_.Clear();
  descriptions_.SetHandle(kNoSuchUser);
  if (slot != kNoSuchUser) ServerFunctions().pfFreeDbHandler(slot);
}

void KeConn::Abandon() noexcept {
  try {
    ReleaseSlot();
  } catch (const std::exception&) {
    // The function table has no way to free the slot; the connection is closed all the same.
  }
}

std::string KeConn::GetUserName(int32_t userId) {
  userTable_.CheckedDbDesc();
  userTable_.FieldByName("USERID").SetLong(userId);
  if (!userTable_.FindRecByKey("USERID")) return {};
  return FoldUserText(KelScrambler().Unscrambled(userTable_.FieldByName("NAME").AsText()));
}

std::string KeConn::GetBlockUser() const { return std::string(ReadTextField(block_.userName)); }

std::string KeConn::GetServer() const { return std::string(ReadTextField(block_.serverName)); }

KeConn& KeConn::SetLoginHook(LoginHook hook) {
  loginHook_ = std::move(hook);
  return *this;
}

void KeConn::RunLoginHook() {
  if (!hookArmed_ || !loginHook_) return;
  hookArmed_ = false;
  try {
    const LoginHook hook = loginHook_;  // It may replace itself.
    hook(*this);
  } catch (...) {
    // The attempt goes on with the names as they stand.
  }
}

std::string KeConn::GetMessage(uint32_t code) const {
  const auto found = messages_.find(code);
  return found == messages_.end() ? std::string() : found->second;
}

}  // namespace keldb
