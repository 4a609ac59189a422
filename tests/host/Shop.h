#pragma once

#include <gmock/gmock.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keldb/keldb.h"
#include "support/TempDir.h"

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

// A scratch home directory with the example shop and its products, made by the real command.
class ShopTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Outcome Keldb(const Arguments& arguments, const std::string& input = "");
  // The output of a command that must succeed.
  std::string Must(const Arguments& arguments);
  std::string Csv(const std::string& sql) { return Must({"sql", "shop", "--csv", "-c", sql}); }

  // `keldb serve`, listening in `home` when this returns.
  void StartServer(const std::string& home);
  void StartServer() { StartServer(home_); }

  static SrvInitBlock Block(const std::string& user = "SUPERVISOR", const std::string& password = kPassword);
  // A login through the client library, with the shop open and PRODUCT keyed by ID.
  static SrvSlot Login();

  TempDir scratch_;
  // Too long for a socket's address.
  const std::string home_ = scratch_ / (std::string(100, 'h') + " & co/");
  std::optional<Child> server_;
};

}  // namespace keldb::test
