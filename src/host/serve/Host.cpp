#include "host/serve/Host.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

// Far more than the slots can use, and few enough to leave the databases their file descriptors.
constexpr size_t kMaxClients = 8 * kSlotCount;

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kWarningLevel = 1;
constexpr uint32_t kErrorLevel = 2;

constexpr size_t kMebibyte = size_t{1} << 20;
constexpr char kBudgetVariable[] = "KELDB_REQUEST_BUDGET";
// Two requests of a few hundred megabytes at once, and a host that stays near a gigabyte whatever is asked of it.
constexpr size_t kDefaultBudget = 512 * kMebibyte;
constexpr size_t kMaxBudget = size_t{1} << 40;

// A request up to this size costs nothing from the budget, so that ordinary calls never wait for the large ones of
// others. The number of connections bounds what these can hold.
constexpr size_t kUnbudgetedSize = 64 * 1024;

// As long as a call waits for the global server mutex by default. A request that waits behind others that keep
// ending waits on.
constexpr auto kRoomPatience = 5s;

// KELDB_REQUEST_BUDGET: a whole number of MiB.
size_t BudgetSetting() {
  const std::optional<std::string> text = platform::EnvironmentValue(kBudgetVariable);
  if (!text) return kDefaultBudget;
  size_t mebibytes = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), mebibytes);
  if (error != std::errc() || end != text->data() + text->size() || mebibytes == 0 ||
      mebibytes > kMaxBudget / kMebibyte) {
    throw std::invalid_argument(std::string(kBudgetVariable) + " must be a whole number of MiB from 1 to " +
                                std::to_string(kMaxBudget / kMebibyte) + ", not \"" + *text + '"');
  }
  return mebibytes * kMebibyte;
}

}  // namespace

Host::Host(const ServerLibrary& server, std::string home)
    : server_(server), home_(std::move(home)), budget_(BudgetSetting()), listener_(Socket::Listen(home_)) {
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
    bool refusalLogged = false;
    while (AnswerNext(client.socket, connection, refusalLogged)) {
    }
  } catch (const std::exception& error) {
    server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kErrorLevel, "host", error.what());
  }
  client.socket.Interrupt();
  client.hasLeft = true;
}

bool Host::AnswerNext(Socket& socket, Connection& connection, bool& refusalLogged) {
  const std::optional<size_t> size = socket.ReceiveLength(connection.requestLimit());
  if (!size) return false;
  Request request;
  Pieces reply;
  // Held until the answer has been sent, because the answer points into the request.
  std::optional<RequestBudget::Grant> room;
  if (*size <= kUnbudgetedSize) {
    const auto message = socket.ReceiveBody();
    if (!message || !request.Decode(*message)) return false;
  } else if (room = budget_.Take(*size, kRoomPatience); room) {
    // Only for as long as it is decoded: the request keeps its own copy of each argument.
    const auto message = std::make_unique_for_overwrite<uint8_t[]>(*size);
    const std::span<uint8_t> bytes(message.get(), *size);
    if (!socket.ReceiveBodyInto(bytes) || !request.Decode(bytes)) return false;
  } else {
    if (!socket.SkipBody()) return false;
    if (!std::exchange(refusalLogged, true)) LogRefusal(connection, *size);
    Request::EncodeRefusal(kOutOfMemory, reply);
    return socket.Send(reply.Parts());
  }
  connection.Answer(request, reply);
  return socket.Send(reply.Parts());
}

void Host::LogRefusal(const Connection& connection, size_t requestSize) const {
  const std::string text = "a request of " + std::to_string(requestSize) + " bytes from the account " +
                           platform::AccountName(connection.peer().userId) + " found no room in the " +
                           std::to_string(budget_.capacity() / kMebibyte) + " MiB of " + kBudgetVariable +
                           " and was refused; further refusals on this connection are not logged";
  server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kWarningLevel, "host", text.c_str());
}

}  // namespace keldb::host
