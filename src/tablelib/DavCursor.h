#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tablelib/DavSrvObject.h"
#include "tablelib/TableTypes.h"

namespace keldb {

class DavTable;

// A walk along one key of a table that leaves the table's defined key as it was. It has no position of its own and
// nothing on the server: it moves the table's position.
class DavCursor final : public DavSrvObject {
 public:
  DavCursor() = default;
  DavCursor(DbDesc* description, std::string_view table, std::string_view key)
      : DavSrvObject(description), keyName_(key), tableName_(table) {}
  DavCursor(const DavTable& table, std::string_view key);
  DavCursor(const DavCursor&) = default;
  DavCursor& operator=(const DavCursor&) = default;
  ~DavCursor() { ReleaseQuietly(); }

  void Set(DbDesc* description, std::string_view table, std::string_view key);

  // Moves and reads the record into the table's buffer. Answers 0, or 10002 when there is no record there.
  SrvResult Run(Step direction);

 private:
  SrvResult Operation(SrvHandleRecord& record) override;
  SrvResult Drop(int32_t id) override;

  std::string keyName_;
  std::string tableName_;
};

}  // namespace keldb
