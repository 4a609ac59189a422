/*
 * Builds the exceptions for trouble with files, joining subject and reason into what() while
 * keeping the reason apart.
 */
#include "engine/Failure.h"

#include "platform/SystemError.h"

namespace keldb::engine {

Failure::Failure(Status status, std::string_view subject, std::string_view reason)
    : std::runtime_error(std::string(subject).append(": ").append(reason.empty() ? StatusText(status) : reason)),
      status_(status),
      reason_(reason) {}

Failure Failure::OfLastError(std::string_view path) {
  // Read before anything else can replace it; status and text both come from this one value.
  const uint32_t error = platform::LastError();
  // A file at its size limit counts as lack of space, too.
  const bool full = error == platform::kDiskFull || error == platform::kFileTooLarge;
  const Status status = full                                   ? Status::kNoSpace
                        : error == platform::kTooManyOpenFiles ? Status::kNoDescriptors
                                                               : Status::kIoError;
  return {status, path, platform::ErrorText(error)};
}

Failure Failure::OfDamage(std::string_view path, std::string_view how) {
  return {Status::kCorrupt, path, std::string("the file is damaged: ").append(how)};
}

}  // namespace keldb::engine
