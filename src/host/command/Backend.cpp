#include "host/command/Backend.h"

#include <chrono>
#include <thread>

#include "host/command/Console.h"
#include "host/protocol/Socket.h"
#include "platform/SystemError.h"
#include "tablelib/FunctionLoader.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

// Long enough for a server that is starting to listen, and for another short command to end.
constexpr auto kPatience = 2s;

const ServerLibrary* ownServer = nullptr;

SrvResult LogInAsOrdinaryUser(SrvSlot slot, const SrvInitBlock* block) {
  SrvInitBlock ordinary = *block;
  ordinary.processId = OrdinaryProcessId(block->processId);
  return ownServer->Call("SrvInitUserEx", slot, &ordinary);
}

}  // namespace

Backend::Backend(const std::string& home) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!Socket::Connect(home)) {
    // Whether a server listens there or not, only its group may reach its socket.
    if (platform::LastError() == platform::kAccessDenied) {
      throw CommandError("this account may not reach the socket in " + home +
                         ": a server there serves only the members of its account's group, once its account has "
                         "opened the home to them with `chmod g+rx`");
    }
    claim_ = HomeClaim::Take(home);
    if (claim_) {
      BindToOwnServer();
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw CommandError("another process holds the databases in " + home +
                         " and no server is listening: it must end before anything else can use them. To let several "
                         "processes share them, start `keldb serve` while none holds them");
    }
    std::this_thread::sleep_for(20ms);
  }
  ServerFunctions().LoadClient();
  if (!ServerFunctions().IsLoaded()) throw CommandError("cannot load libkeldbcli.so");
}

Backend::~Backend() { ServerFunctions().Clear(); }

void Backend::BindToOwnServer() {
  ownServer = &server_.emplace();
  FunctionLoader& functions = ServerFunctions();
  functions.Resolve(server_->module());
  // What the host and the client library would have done.
  functions.pfInitUserEx.Bind(LogInAsOrdinaryUser);
  functions.pfConnect.Bind([](SrvSlot, const char* hostName) { return CheckHostName(hostName); });
}

}  // namespace keldb::host
