#pragma once

#include <atomic>
#include <list>
#include <string>
#include <thread>

#include "host/protocol/Socket.h"
#include "host/serve/Connection.h"
#include "host/serve/RequestBudget.h"
#include "host/serve/ServerLibrary.h"
#include "platform/Wait.h"

namespace keldb::host {

// Hands the calls that arrive on a home directory's socket to the server, with a thread for each connection.
class Host {
 public:
  // Listens from now on. The caller holds the home directory (HomeClaim). Raises KelExceptSys, or
  // std::invalid_argument for a KELDB_REQUEST_BUDGET that is no whole number of MiB.
  Host(const ServerLibrary& server, std::string home);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Removes the socket, lets the running calls end and logs every client off.
  ~Host();

  // Accepts clients until `stop` is signalled.
  void Serve(platform::WaitHandle stop);

 private:
  struct Client {
    Socket socket;
    std::atomic<bool> hasLeft = false;
    std::jthread thread;  // Last, so that it is joined before the socket closes.
  };

  void Admit(Socket socket);
  void Converse(Client& client) noexcept;

  // Receives one request and sends its answer. False when the connection must end.
  bool AnswerNext(Socket& socket, Connection& connection, bool& refusalLogged);
  void LogRefusal(const Connection& connection, size_t requestSize) const;

  const ServerLibrary& server_;
  const std::string home_;
  RequestBudget budget_;  // Before the listener: a bad setting must fail before anyone can connect.
  Socket listener_;
  SlotOwners owners_;
  std::list<Client> clients_;
};

}  // namespace keldb::host
