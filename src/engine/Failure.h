#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Status.h"

namespace keldb::engine {

// Trouble with the files or the machine. It is thrown inside the engine and becomes a status at the edge, in Task.
// Ordinary outcomes, and mistakes in a record operation, are answered and never thrown.
class Failure : public std::runtime_error {
 public:
  // what() is the subject, usually a path, and the reason; that defaults to the status's text.
  Failure(Status status, std::string_view subject, std::string_view reason = {});
  // From the error that a failed platform call left.
  static Failure OfLastError(std::string_view path);
  // kCorrupt, saying that the file is damaged and how.
  static Failure OfDamage(std::string_view path, std::string_view how);

  Status status() const { return status_; }
  // What was wrong, without the subject.
  const std::string& reason() const { return reason_; }

 private:
  Status status_;
  std::string reason_;
};

}  // namespace keldb::engine
