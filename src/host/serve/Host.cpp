#include "host/serve/Host.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/SystemError.h"
#include "utils/container/ByteSizes.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/LogFiles.h"

namespace keldb::host {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServerLog = 0;
constexpr uint32_t kWarningLevel = 1;
constexpr uint32_t kErrorLevel = 2;

// What the files of the databases are expected to need beside the connections: a served tablespace holds three
// descriptors, a login or an archive a few more while it works.
constexpr uint64_t kDescriptorsForFiles = 256;
// Without descriptors, a refused connection is taken on one of these, and the line that logs it written on the other.
constexpr size_t kReservedForRefusals = 2;

// What the large calls let go before it is given back to the system. The return walks every arena of the heap under
// its lock, which the calls of every other thread then wait for: clients that loop on calls a little beyond the small
// ones have it done once in some hundred calls, and a single call of this size or more at once. Little enough that
// what many accounts' large calls hold at their peak stays near the request budget; the logoffs return everything.
constexpr size_t kReturnedAfter = 16 * kMebibyte;

// A request up to this size costs nothing from the budget, so that ordinary calls never wait for the large ones of
// others. The number of connections bounds what these can hold.
constexpr size_t kUnbudgetedSize = 64 * 1024;

// As long as a call waits for the global server mutex by default. A request that waits behind others that keep
// ending waits on.
constexpr auto kRoomPatience = 5s;

// Once a large request has room, its body must arrive within this grace plus its size at this rate, and once an
// answer is sent, the client must take it as fast. A local socket carries hundreds of megabytes a second even on a
// busy machine, so only a client that stalls, or trickles to keep what the host holds for it, misses it: 1 GiB has
// over a minute. The grace covers a client that is descheduled or pages.
constexpr auto kTransferGrace = 3s;
constexpr size_t kSlowestTransferRate = 16 * kMebibyte;  // Bytes a second.

Connection::Clock::time_point TransferDeadline(size_t bytes) {
  const auto transfer = std::chrono::duration_cast<Connection::Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / kSlowestTransferRate));
  return Connection::Clock::now() + kTransferGrace + transfer;
}

}  // namespace

Host::Host(const ServerLibrary& server, std::string home, const AdmissionLimits& limits)
    : server_(server),
      home_(std::move(home)),
      budget_(size_t{limits.requestBudget} * kMebibyte),
      listener_(Socket::Listen(home_)),
      admission_(server, owners_, limits),
      reserve_(kReservedForRefusals + limits.keptPlaces),
      ownersDescriptors_(kReservedForOwnersWork) {
  if (!listener_) Throw<KelExceptSys>(platform::LastError(), home_ + std::string(kSocketName));
  CheckDescriptorLimit();
}

void Host::CheckDescriptorLimit() const {
  const std::optional<uint64_t> limit = DescriptorReserve::Limit();
  const uint64_t wanted = kMaxConnections + reserve_.held() + ownersDescriptors_.size() + kDescriptorsForFiles;
  if (!limit || *limit >= wanted) return;
  const std::string warning = "the limit on open files, " + std::to_string(*limit) + ", cannot hold the " +
                              std::to_string(kMaxConnections) +
                              " connection places and the databases' files: connections and logins will be refused "
                              "for want of descriptors. Raise it (ulimit -n) to " +
                              std::to_string(wanted) + " or more.";
  // With so few descriptors the log itself may not open; whoever started the server is told either way.
  std::fprintf(stderr, "warning: %s\n", warning.c_str());
  server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kWarningLevel, kHostSource.data(), warning.c_str());
}

Host::~Host() {
  admission_.line().Close();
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
    if (event != platform::kWaitTimeout && events[event] == stop) return;
    // Whatever takes a descriptor of the process's waits while the owner's work has the reserve.
    const std::optional<DescriptorGate::Pass> pass = ownersDescriptors_.TryEnter();
    if (pass) reserve_.Refill();
    // Meanwhile too: the shortage may pass while the owner's calls follow each other without a pause.
    ownersDescriptors_.Refill();
    if (pass) admission_.refusals().WriteEndedMinutes();
    if (event == platform::kWaitTimeout) continue;
    if (!pass) {
      // The free descriptors are the owner's work's, so a connection is taken as when there are none.
      if (reserve_.held() > 0) {
        AdmitFromReserve();
      } else {
        std::this_thread::sleep_for(10ms);
      }
    } else if (Socket socket = listener_.Accept()) {
      descriptorRefusalLogged_ = false;
      Admit(std::move(socket));
    } else if (platform::LastError() == platform::kTooManyOpenFiles && reserve_.held() > 0) {
      AdmitFromReserve();
    } else {
      // Without a free descriptor the listener stays signalled, and this loop would spin.
      std::this_thread::sleep_for(10ms);
    }
  }
}

void Host::AdmitFromReserve() {
  // What the reserve holds again once the connection has gone, and no more: the descriptors that are free may be the
  // owner's work's.
  const size_t held = reserve_.held();
  reserve_.Release();
  Socket socket = listener_.Accept();
  const std::optional<Peer> peer = socket ? socket.peer() : std::nullopt;
  // The last of the reserve is kept for the line in the log, which has to open the log's file.
  if (peer && peer->isOwnAccount && reserve_.held() > 1) {
    const size_t clients = clients_.size();
    Admit(std::move(socket));
    reserve_.RefillTo(clients_.size() > clients ? held - 1 : held);
    return;
  }
  // Its account is known already, so it is answered at once, before it speaks, and holds the descriptor no longer.
  if (peer) Answer(socket, kTooManyUsers);
  socket = Socket();
  reserve_.RefillTo(held);
  if (!peer) return;
  const std::string why = "keldb serve has no file descriptor left (its limit is " +
                          std::to_string(DescriptorReserve::Limit().value_or(0)) + ")";
  // The owner's are few, and each one is worth the administrator's notice.
  if (peer->isOwnAccount) {
    LogOnReserve(*peer, "refused a connection of the server's own account or root: " + why +
                            ", and every kept place on a descriptor held back is taken");
  } else if (!std::exchange(descriptorRefusalLogged_, true)) {
    LogOnReserve(*peer, "refused a connection: " + why +
                            "; further such refusals are not logged until there are descriptors again");
  }
}

void Host::LogOnReserve(const Peer& peer, const std::string& what) {
  const size_t held = reserve_.held();
  reserve_.Release();
  admission_.LogRefusal(peer, what);
  reserve_.RefillTo(held);
}

void Host::CloseOverdue() {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  for (Client& client : clients_) {
    if (client.deadline.load() <= now && !client.isOverdue.exchange(true)) client.socket.Interrupt();
  }
}

size_t Host::CostOf(Socket& socket, size_t size) {
  const std::optional<std::span<const uint8_t>> head = socket.ReceiveStart(kRequestHeadSize);
  const Export* called = head ? CalledBy(*head) : nullptr;
  // One that names no export is refused as it is decoded.
  return called != nullptr ? called->BudgetCost(size) : size;
}

std::optional<uint32_t> Host::BudgetAccount(const Peer& peer) {
  return peer.isOwnAccount ? std::nullopt : std::optional(peer.userId);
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
    if (!admission_.HasRoom(peer->userId, Seat::kConnection)) {
      admission_.LogRefusal(*peer, "refused a connection: too many are not logged in");
      return;
    }
  } else if (clients_.size() >= kMaxConnections) {
    return;
  }
  // Its thread would only find it closed. Without one, a flood of connections that close at once costs the host
  // little more than taking them from the queue.
  if (socket.HasClosedUnheard()) return;

  Client& client = clients_.emplace_back();
  client.socket = std::move(socket);
  client.peer = *peer;
  client.connection.emplace(server_, owners_, admission_, *peer);
  client.deadline = Ticks(client.connection->deadline());
  try {
    client.thread = std::jthread([this, &client] { Converse(client); });
  } catch (const std::system_error&) {
    // Without the memory for a thread's stack, the client is told so, not left to think that the server has gone.
    Answer(client.socket, kOutOfMemory);
    clients_.pop_back();
  }
}

void Host::Answer(const Socket& socket, ResultCode refusal) {
  Pieces reply;
  Request::EncodeRefusal(refusal, reply);
  if (socket.Send(reply.Parts())) socket.StopSending();
}

void Host::Converse(Client& client) noexcept {
  Connection& connection = *client.connection;
  try {
    bool refusalLogged = false;
    while (AnswerNext(client, connection, refusalLogged)) {
    }
  } catch (const std::exception& error) {
    server_.Call("SrvWriteDbLog", kNoSuchUser, kServerLog, kErrorLevel, kHostSource.data(), error.what());
  }
  client.connection.reset();
  if (client.isOverdue && client.unreadAnswer) {
    admission_.LogRefusal(client.peer, "closed a connection that did not read its answer of " +
                                           std::to_string(*client.unreadAnswer) +
                                           " bytes in time, and logged its slots off");
  } else if (client.isOverdue && client.awaitedBody) {
    admission_.LogRefusal(client.peer, "closed a connection whose request of " + std::to_string(*client.awaitedBody) +
                                           " bytes did not arrive in time, and gave its room back");
  } else if (client.isOverdue && client.skippedBody) {
    admission_.LogRefusal(client.peer, "closed a connection whose refused request of " +
                                           std::to_string(*client.skippedBody) + " bytes did not arrive in time");
  } else if (client.isOverdue) {
    admission_.LogRefusal(client.peer, "closed a connection that did not log in and use its slots in time");
  }
  client.socket.Interrupt();
  client.hasLeft = true;
}

bool Host::AnswerNext(Client& client, Connection& connection, bool& refusalLogged) {
  Socket& socket = client.socket;
  const std::optional<size_t> size = socket.ReceiveLength(connection.requestLimit());
  if (!size) return false;
  // Once a large request or answer is let go, as the last of what is declared below, what it held is counted for
  // the system to have back, lest the large calls leave the host larger.
  size_t largeBytes = *size > kUnbudgetedSize ? *size : 0;
  const ScopeGuard giveBack([this, &largeBytes] {
    if (largeBytes > 0) GiveBack(largeBytes);
  });
  bool bodyTaken = false;
  try {
    return Exchange(client, connection, *size, refusalLogged, bodyTaken, largeBytes);
  } catch (const std::bad_alloc&) {
    // What the host has no memory for is answered as the server answers its own want of memory, and the connection,
    // whose turn is kept, goes on. All that the request held is given back by now.
    if (!bodyTaken && !socket.SkipBody()) return false;
    client.awaitedBody.reset();
    client.skippedBody.reset();
    Pieces refusal;
    Request::EncodeRefusal(kOutOfMemory, refusal);
    return SendAnswer(client, connection, refusal);
  }
}

bool Host::Exchange(Client& client, Connection& connection, size_t size, bool& refusalLogged, bool& bodyTaken,
                    size_t& largeBytes) {
  Socket& socket = client.socket;
  Request request;
  Pieces reply;
  // Held until the answer has been sent, because the answer points into the request.
  std::optional<RequestBudget::Grant> room;
  if (size <= kUnbudgetedSize) {
    const auto message = socket.ReceiveBody();
    if (!message) return false;
    bodyTaken = true;
    if (!request.Decode(*message)) return false;
  } else if (room = budget_.Take(CostOf(socket, size), BudgetAccount(client.peer), kRoomPatience); room) {
    // Another account's sender that withholds the body, keeping its room, is closed in time. Its room is given
    // back as this returns.
    if (const Clock::rep due = Ticks(TransferDeadline(size)); !client.peer.isOwnAccount && due < client.deadline) {
      client.awaitedBody = size;
      client.deadline = due;
    }
    // Only for as long as it is decoded: the request keeps its own copy of each argument.
    const auto message = std::make_unique_for_overwrite<uint8_t[]>(size);
    const std::span<uint8_t> bytes(message.get(), size);
    if (!socket.ReceiveBodyInto(bytes)) return false;
    bodyTaken = true;
    if (!request.Decode(bytes)) return false;
  } else {
    if (!std::exchange(refusalLogged, true)) {
      admission_.LogRefusal(connection.peer(), "a request of " + std::to_string(size) + " bytes found no room in the " +
                                                   std::to_string(budget_.capacity() / kMebibyte) +
                                                   " MiB of KELDB_REQUEST_BUDGET and was refused; further refusals "
                                                   "on this connection are not logged");
    }
    // Its refusal is answered once the body is dropped, which another account's sender must not put off for ever.
    if (const Clock::rep due = Ticks(TransferDeadline(size)); !client.peer.isOwnAccount && due < client.deadline) {
      client.skippedBody = size;
      client.deadline = due;
    }
    if (!socket.SkipBody()) return false;
    bodyTaken = true;
    client.skippedBody.reset();
    Request::EncodeRefusal(kOutOfMemory, reply);
    return SendAnswer(client, connection, reply);
  }
  // The server's time is not the client's.
  client.deadline = kNever;
  client.awaitedBody.reset();
  {
    const DescriptorGate::Pass pass = ownersDescriptors_.Enter(client.peer.isOwnAccount);
    connection.Answer(request, reply);
  }
  if (const std::optional<Clock::time_point> due = connection.TakeAnswerDue(); due && !HoldAnswer(client, *due)) {
    return false;
  }
  if (reply.size() > kUnbudgetedSize) largeBytes += reply.size();
  return SendAnswer(client, connection, reply);
}

void Host::GiveBack(size_t bytes) {
  if (freedSinceReturn_.fetch_add(bytes) + bytes < kReturnedAfter) return;
  freedSinceReturn_ = 0;
  platform::ReturnFreedMemory();
}

// The thread waits, and its client with it, but no slot: it was freed as the login failed.
bool Host::HoldAnswer(const Client& client, Clock::time_point due) {
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
  if (wait.count() <= 0) return true;
  admission_.LogRefusal(client.peer, "holds the answer to a failed login for " + std::to_string(wait.count()) +
                                         " ms, since the account's failed logins are slowed");
  return client.socket.HoldUntil(due);
}

bool Host::SendAnswer(Client& client, const Connection& connection, Pieces& reply) {
  // Until the answer has been taken, the host holds it, the request and its room, and the thread; another account's
  // client that does not read is closed in time, whether the answer is large or others it has not read fill the
  // socket. The server's own account and root may take as long as they like.
  client.deadline = Ticks(connection.deadline());
  if (const Clock::rep due = Ticks(TransferDeadline(reply.size()));
      !client.peer.isOwnAccount && due < client.deadline) {
    client.unreadAnswer = reply.size();
    client.deadline = due;
  }
  const bool sent = client.socket.Send(reply.Parts());
  client.deadline = Ticks(connection.deadline());
  // Closed as it ended, it was not taken in time.
  if (client.isOverdue) return false;
  client.unreadAnswer.reset();
  return sent;
}

}  // namespace keldb::host
