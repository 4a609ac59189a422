#pragma once

#include <cstdint>
#include <memory>

#include "keldb/keldb.h"

namespace keldb {

class DbDesc;

// What the copies of one created object have in common.
struct SrvHandleRecord {
  int32_t id = -1;
};

// A handle on something that the server may keep for a user. It is created once, shared by all copies of the handle,
// and dropped when the last of them lets go. All copies belong to one thread, and the description must outlive them.
class DavSrvObject {
 public:
  // Lets go of the present object and binds to the description, with nothing created.
  void SetDescription(DbDesc* description);

  // Creates the object, after letting go of any earlier one. Answers the server's code.
  SrvResult Create();

  // Lets go of the object. The last holder drops it and gets the server's code.
  SrvResult Release();

  // The server's id, or -1.
  int32_t GetHandle() const { return handleRecord_ ? handleRecord_->id : -1; }

  // Raises DbDescError 2011 while unbound.
  DbDesc& GetDescription() const;

 protected:
  DavSrvObject() = default;
  explicit DavSrvObject(DbDesc* description) : description_(description) {}
  DavSrvObject(const DavSrvObject&) = default;
  DavSrvObject& operator=(const DavSrvObject& other);
  ~DavSrvObject() = default;

  // Lets go of the present object and holds the source's.
  void Share(const DavSrvObject& source);

  // For the destructors of derived classes: Drop can no longer be called once this class's own destructor runs.
  void ReleaseQuietly() noexcept;

 private:
  virtual SrvResult Operation(SrvHandleRecord& record) = 0;
  virtual SrvResult Drop(int32_t id) = 0;

  DbDesc* description_ = nullptr;
  std::shared_ptr<SrvHandleRecord> handleRecord_;  // Null until the object is created.
};

}  // namespace keldb
