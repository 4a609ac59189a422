#include "host/serve/Host.h"

#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kErrorLevel = 2;

}  // namespace

Host::Host(const ServerLibrary& server, std::string home, const AdmissionLimits& limits)
    : server_(server), home_(std::move(home)), listener_(Socket::Listen(home_)), admission_(server, owners_, limits) {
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
    // Often enough that a connection is not kept much beyond its deadline.
    const uint32_t event = platform::WaitFor(events, false, 250ms);
    if (event == platform::kWaitFailed) Throw<KelExceptSys>(platform::LastError());
    clients_.remove_if([](const Client& client) { return client.hasLeft.load(); });
    CloseOverdue();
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

void Host::CloseOverdue() {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  for (Client& client : clients_) {
    if (client.deadline.load() <= now && !client.isOverdue.exchange(true)) client.socket.Interrupt();
  }
}

Host::Clock::rep Host::Ticks(std::optional<Clock::time_point> deadline) {
  return deadline ? deadline->time_since_epoch().count() : kNever;
}

void Host::Admit(Socket socket) {
  const std::optional<Peer> peer = socket.peer();
  if (!peer) return;
  const AdmissionLimits& limits = admission_.limits();
  if (!peer->isOwnAccount) {
    if (clients_.size() + limits.keptPlaces >= kMaxConnections) {
      admission_.LogRefusal(*peer, "refused a connection: the other places are kept for the server's own account");
      return;
    }
    if (!admission_.HasRoom(peer->account, Seat::kConnection)) {
      admission_.LogRefusal(*peer, "refused a connection: too many are not logged in");
      return;
    }
  } else if (clients_.size() >= kMaxConnections) {
    return;
  }

  Client& client = clients_.emplace_back();
  client.socket = std::move(socket);
  client.peer = *peer;
  client.connection.emplace(server_, owners_, admission_, *peer);
  client.deadline = Ticks(client.connection->deadline());
  try {
    client.thread = std::jthread([this, &client] { Converse(client); });
  } catch (const std::system_error&) {
    clients_.pop_back();
  }
}

void Host::Converse(Client& client) noexcept {
  Connection& connection = *client.connection;
  try {
    while (const auto request = client.socket.Receive(connection.requestLimit())) {
      client.deadline = kNever;
      Message reply;
      if (!connection.Answer(*request, reply) || !client.socket.Send(reply)) break;
      client.deadline = Ticks(connection.deadline());
    }
  } catch (const std::exception& error) {
    server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kErrorLevel, "host", error.what());
  }
  client.connection.reset();
  if (client.isOverdue) {
    admission_.LogRefusal(client.peer, "closed a connection that did not log in and use its slots in time");
  }
  client.socket.Interrupt();
  client.hasLeft = true;
}

}  // namespace keldb::host
