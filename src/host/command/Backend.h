#pragma once

#include <optional>
#include <string>

#include "host/command/Home.h"
#include "host/serve/ServerLibrary.h"

namespace keldb::host {

// Binds the function table for the length of one command: to the server that listens in the home directory or, when
// none does, to one that it runs inside this process. Logins are ordinary ones either way.
class Backend {
 public:
  // Raises CommandError when another process holds the home directory and does not listen.
  explicit Backend(const std::string& home);
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  ~Backend();

  bool isInProcess() const { return server_.has_value(); }

 private:
  void BindToOwnServer();

  std::optional<HomeClaim> claim_;
  std::optional<ServerLibrary> server_;
};

}  // namespace keldb::host
