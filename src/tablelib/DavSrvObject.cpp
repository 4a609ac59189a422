/*
 * Keeps one server object shared among the copies of a handle: Create stores the record only after
 * Operation succeeds, and Create, Share and SetDescription first run Release, which calls Drop
 * only for the last holder.
 */
#include "tablelib/DavSrvObject.h"

#include <utility>

#include "utils/error/KelExcept.h"

namespace keldb {

DavSrvObject& DavSrvObject::operator=(const DavSrvObject& other) {
  if (this != &other) Share(other);
  return *this;
}

void DavSrvObject::Share(const DavSrvObject& source) {
  if (this == &source) return;
  Release();
  description_ = source.description_;
  handleRecord_ = source.handleRecord_;
}

void DavSrvObject::SetDescription(DbDesc* description) {
  Release();
  description_ = description;
}

SrvResult DavSrvObject::Create() {
  Release();
  auto record = std::make_shared<SrvHandleRecord>();
  const SrvResult result = Operation(*record);
  if (result == kOk) handleRecord_ = std::move(record);
  return result;
}

SrvResult DavSrvObject::Release() {
  const std::shared_ptr<SrvHandleRecord> record = std::exchange(handleRecord_, nullptr);
  // The local pointer counts as one holder, so 1 means that no copy is left. With nothing created
  // the count is 0 and Drop is not called.
  return record.use_count() == 1 ? Drop(record->id) : kOk;
}

void DavSrvObject::ReleaseQuietly() noexcept {
  try {
    Release();
  } catch (const std::exception&) {
    // The server drops whatever a user leaves behind at logoff.
  }
}

DbDesc& DavSrvObject::GetDescription() const {
  if (description_ == nullptr) Throw(kObjectNotInitialized);
  return *description_;
}

}  // namespace keldb
