#pragma once

#include <atomic>
#include <list>
#include <optional>
#include <string>
#include <thread>

#include "host/protocol/Socket.h"
#include "host/serve/Admission.h"
#include "host/serve/AdmissionLimits.h"
#include "host/serve/Connection.h"
#include "host/serve/DescriptorGate.h"
#include "host/serve/DescriptorReserve.h"
#include "host/serve/RequestBudget.h"
#include "host/serve/ServerLibrary.h"
#include "host/serve/SlotOwners.h"
#include "platform/Wait.h"

namespace keldb::host {

// Hands the calls that arrive on a home directory's socket to the server, with a thread for each connection.
class Host {
 public:
  // Listens from now on, and keeps the limits' slots. The caller holds the home directory (HomeClaim). Raises
  // KelExceptSys.
  Host(const ServerLibrary& server, std::string home, const AdmissionLimits& limits);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Removes the socket, lets the running calls end and logs every client off.
  ~Host();

  // Accepts clients until `stop` is signalled.
  void Serve(platform::WaitHandle stop);

 private:
  using Clock = Connection::Clock;
  static constexpr Clock::rep kNever = Clock::time_point::max().time_since_epoch().count();

  struct Client {
    Socket socket;
    Peer peer{};
    // When the connection is to be closed, in ticks of Clock; kNever while a call runs, since the server's time is
    // not the client's.
    std::atomic<Clock::rep> deadline = kNever;
    std::atomic<bool> isOverdue = false;
    // Made as the client is admitted, so that the next one of its account finds it counted; ended by its thread.
    std::optional<Connection> connection;
    // The size of the large request whose body is awaited; its deadline is the connection's. Its thread's alone.
    std::optional<size_t> awaitedBody;
    // The same for a request refused for want of room, whose body is being dropped.
    std::optional<size_t> skippedBody;
    // The size of the answer being sent, while its deadline is the connection's. Its thread's alone.
    std::optional<size_t> unreadAnswer;
    std::atomic<bool> hasLeft = false;
    std::jthread thread;  // Last, so that it is joined before the socket closes.
  };

  static Clock::rep Ticks(std::optional<Clock::time_point> deadline);
  // Whose share of the budget a request takes; none for the server's own account and root.
  static std::optional<uint32_t> BudgetAccount(const Peer& peer);
  // What the large request of `size` bytes that `socket` announced costs the budget, as its first bytes say.
  static size_t CostOf(Socket& socket, size_t size);

  void Admit(Socket socket);
  // Takes the next connection on a descriptor of the reserve, when the process has no other or those it has are the
  // owner's work's: to serve the server's own account or root in a kept place, or to answer it that there is no room,
  // and close it.
  void AdmitFromReserve();
  // Answers a connection before its first request, which is then never read, with `refusal`; it is to be closed.
  static void Answer(const Socket& socket, ResultCode refusal);
  // Writes a line in the log on a descriptor of the reserve.
  void LogOnReserve(const Peer& peer, const std::string& what);
  // Logs a warning when the limit on open files cannot hold every connection and the files of some databases.
  void CheckDescriptorLimit() const;
  void Converse(Client& client) noexcept;
  void CloseOverdue();

  // Receives one request and sends its answer. False when the connection must end.
  bool AnswerNext(Client& client, Connection& connection, bool& refusalLogged);
  // The same once the request's size is known; raises std::bad_alloc, with `bodyTaken` telling whether the request's
  // bytes have all been read. A large answer's size is added to `largeBytes`.
  bool Exchange(Client& client, Connection& connection, size_t size, bool& refusalLogged, bool& bodyTaken,
                size_t& largeBytes);
  // Counts what a large call let go, and gives what the heap holds free back to the system once that adds up.
  void GiveBack(size_t bytes);
  // Waits until the answer may be sent; false when the client has gone, or the host stops, first.
  bool HoldAnswer(const Client& client, Clock::time_point due);
  // False when the client has gone, or did not take the answer in time and was closed.
  bool SendAnswer(Client& client, const Connection& connection, Pieces& reply);

  const ServerLibrary& server_;
  const std::string home_;
  RequestBudget budget_;
  Socket listener_;
  SlotOwners owners_;
  Admission admission_;
  std::list<Client> clients_;
  // Two for a refusal, and one for each kept place.
  DescriptorReserve reserve_;
  // For the work of the connections in kept places.
  DescriptorGate ownersDescriptors_;
  // What the large calls let go since the heap gave its free memory back.
  std::atomic<size_t> freedSinceReturn_ = 0;
  // Whether the refusals for want of descriptors have been logged since there were descriptors again.
  bool descriptorRefusalLogged_ = false;
};

}  // namespace keldb::host
