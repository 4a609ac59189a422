#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tablelib/DavSrvObject.h"

namespace keldb {

class DavTable;

// The server's memory of one table's current record.
class DavBookmark final : private DavSrvObject {
 public:
  DavBookmark() = default;
  DavBookmark(DbDesc* description, std::string_view table) : DavSrvObject(description), tableName_(table) {}
  explicit DavBookmark(const DavTable& table);
  DavBookmark(const DavBookmark&) = default;
  DavBookmark& operator=(const DavBookmark&) = default;
  ~DavBookmark() { ReleaseQuietly(); }

  using DavSrvObject::Create;
  using DavSrvObject::GetDescription;
  using DavSrvObject::GetHandle;

  // Only binds: the bookmark exists once Create() has succeeded.
  void Create(DbDesc* description, std::string_view table);

  // Goto makes the remembered record the server's current one, and Set remembers the current one. Both answer the
  // server's code, or 2034 for a bookmark that was not created.
  SrvResult Goto();
  SrvResult Set();

  // The table's name.
  const std::string& GetName() const { return tableName_; }

 private:
  SrvResult Operation(SrvHandleRecord& record) override;
  SrvResult Drop(int32_t id) override;

  std::string tableName_;
};

}  // namespace keldb
