#include "host/serve/Host.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

// Far more than the slots can use, and few enough to leave the databases their file descriptors.
constexpr size_t kMaxClients = 8 * kSlotCount;

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kErrorLevel = 2;

}  // namespace

Host::Host(const ServerLibrary& server, std::string home)
    : server_(server), home_(std::move(home)), listener_(Socket::Listen(home_)) {
  if (!listener_) Throw<KelExceptSys>(platform::LastError(), home_ + std::string(kSocketName));
}

Host::~Host() {
  Socket::RemoveListener(home_);
  listener_ = Socket();
  // All are interrupted before any is joined: one may be waiting for a lock that another holds.
  for (const Client& client : clients_) client.socket.Interrupt();
}

void Host::Serve(platform::WaitHandle stop) {
  const platform::WaitHandle events[] = {stop, listener_.handle()};
  for (;;) {
    const uint32_t event = platform::WaitFor(events, false, 1s);
    if (event == platform::kWaitFailed) Throw<KelExceptSys>(platform::LastError());
    clients_.remove_if([](const Client& client) { return client.hasLeft.load(); });
    if (event == platform::kWaitTimeout) continue;
    if (events[event] == stop) return;
    if (Socket socket = listener_.Accept()) {
      Admit(std::move(socket));
    } else {
      // Without a free descriptor the listener stays signalled, and this loop would spin.
      std::this_thread::sleep_for(10ms);
    }
  }
}

void Host::Admit(Socket socket) {
  if (clients_.size() >= kMaxClients) return;
  Client& client = clients_.emplace_back();
  client.socket = std::move(socket);
  try {
    client.thread = std::jthread([this, &client] { Converse(client); });
  } catch (const std::system_error&) {
    clients_.pop_back();
  }
}

void Host::Converse(Client& client) noexcept {
  try {
    Connection connection(server_, owners_, client.socket.peer().value());
    while (const auto request = client.socket.Receive(connection.requestLimit())) {
      Message reply;
      if (!connection.Answer(*request, reply) || !client.socket.Send(reply)) break;
    }
  } catch (const std::exception& error) {
    server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kErrorLevel, "host", error.what());
  }
  client.socket.Interrupt();
  client.hasLeft = true;
}

}  // namespace keldb::host
