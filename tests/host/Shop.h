#pragma once

#include <gmock/gmock.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/protocol/ExportTable.h"
#include "host/protocol/Message.h"
#include "host/protocol/Socket.h"
#include "keldb/keldb.h"
#include "support/TempDir.h"
#include "utils/error/ResultCode.h"

namespace keldb::test {

using Arguments = std::vector<std::string>;

// Replaces the process with the real command. Returns only when it cannot be run.
void ExecKeldb(Arguments arguments);

// A child process without a terminal. It does not outlive the object, or the test.
class Child {
 public:
  explicit Child(const std::function<void()>& body);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // The exit status, or 128 + n after signal n.
  int Wait();
  int Stop(int signal);

  pid_t id() const { return id_; }

 private:
  pid_t id_;
};

struct Outcome {
  int status;
  std::string output;
  std::string errors;
};

inline constexpr char kPassword[] = "SECRET";

// The example shop's table PRODUCT, as a program sees it.
inline constexpr int32_t kShop = 20;
inline constexpr int32_t kProduct = 10000;
inline constexpr int32_t kProductId = 0;

struct [[gnu::packed]] Product {
  int32_t id;
  char title[32];
  double price;
};

// The code of the library exception that `work` raises, or 0.
ResultCode CodeOf(const std::function<void()>& work);

// Announces a request of `size` bytes and sends only its first bytes, which name an export; the host then takes room
// for it, or refuses it, and waits for the rest.
void AnnounceAndWithhold(const host::Socket& socket, uint64_t size);

// Speaks the protocol without the client library's manners. `exchange` carries a request and brings the reply.
template <class Exchange, class... Values>
uint32_t CallThrough(Exchange exchange, host::ExportId id, Values... values) {
  const host::Words words = {host::ToWord(values)...};
  host::Message request;
  EXPECT_TRUE(host::EncodeRequest(id.index, words, request));
  return host::ApplyReply(host::kExports[id.index], words, exchange(request)).value_or(kBadConnection);
}

// The same over a connection of its own; kBadConnection when the server has closed it. A refusal that the server
// sent before it closed is read even when the request could not be sent.
template <class... Values>
uint32_t Call(host::Socket& socket, host::ExportId id, Values... values) {
  const auto exchange = [&](const host::Message& request) {
    if (!socket.Send(request)) socket.StopSending();
    return socket.Receive(1 << 20).value_or(std::span<const uint8_t>());
  };
  return CallThrough(exchange, id, values...);
}

// A scratch home directory with the example shop and its products, made by the real command.
class ShopTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `prepare` runs in the command's process before the command, once its standard streams are the test's files.
  Outcome Keldb(const Arguments& arguments, const std::string& input = "", const std::function<void()>& prepare = {});
  // The output of a command that must succeed.
  std::string Must(const Arguments& arguments);
  std::string Csv(const std::string& sql) { return Must({"sql", "shop", "--csv", "-c", sql}); }

  // `keldb serve`, listening in `home` when this returns. Its process runs `prepare` first.
  void StartServer(const std::string& home, const std::function<void()>& prepare = {});
  void StartServer(const std::function<void()>& prepare = {}) { StartServer(home_, prepare); }
  // Runs `keldb serve` in `home` until it either ends, answering what it said, or listens: then it is stopped, and the
  // answer is nothing.
  std::optional<Outcome> ServeUntilListening(const std::string& home);

  static SrvInitBlock Block(const std::string& user = "SUPERVISOR", const std::string& password = kPassword);
  // A login through the client library, with the shop open and PRODUCT keyed by ID.
  static SrvSlot Login();
  // A login through the client library with `block`, and nothing opened.
  static SrvSlot LoginWith(const SrvInitBlock& block);

  TempDir scratch_;
  // Too long for a socket's address.
  const std::string home_ = scratch_ / (std::string(100, 'h') + " & co/");
  std::optional<Child> server_;
};

}  // namespace keldb::test
