#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "tablelib/DavFld.h"
#include "utils/date/KelDateTime.h"

namespace keldb {

class DbDescMap;

// A date-time that lives in a field of a record buffer, as the number YYYYMMDDhhmmss: every read loads it from the
// buffer and every change is written back. Detached, it is a date-time of its own that can ask the server for the time.
//
// Only a double or a text of 14 characters can hold the number. Storing a value in any other field raises DbDescError
// 2006, and reading a field whose content is no date-time raises KelExceptDateTime.
class DavDateTimeFld final : public kelDate::KelDateTime {
 public:
  // Detached values.
  DavDateTimeFld() = default;
  explicit DavDateTimeFld(DbDesc* description) : description_(description) {}
  DavDateTimeFld(DbDesc* description, double number, bool local);
  DavDateTimeFld(DbDesc* description, int32_t seconds, bool local);
  DavDateTimeFld(DbDesc* description, int year, int month, int day, int hour, int minute, int second, bool local);

  // These start with the field's present value.
  explicit DavDateTimeFld(const DavFld& field, Binding binding = Binding::kAttached);
  DavDateTimeFld(const DavTable& table, std::string_view field, Binding binding = Binding::kAttached);
  DavDateTimeFld(DbDesc* description, std::string_view table, std::string_view field,
                 Binding binding = Binding::kAttached);

  // A copy is bound to the source's field. Assigning a plain date-time keeps the binding and sets the value.
  DavDateTimeFld(const DavDateTimeFld& other);
  DavDateTimeFld& operator=(const DavDateTimeFld& other);
  DavDateTimeFld& operator=(const KelDateTime& value);
  ~DavDateTimeFld() override = default;

  DavDateTimeFld& operator+=(const KelDateTime& interval);
  DavDateTimeFld& operator-=(const KelDateTime& interval);
  // The result is detached, so the record stays as it is.
  DavDateTimeFld operator+(const KelDateTime& interval) const { return DetachedCopy() += interval; }
  DavDateTimeFld operator-(const KelDateTime& interval) const { return DetachedCopy() -= interval; }

  void SetDetached(bool detached) { detached_ = detached; }

  // Takes the server's time. A null argument stands for the own description, and without one the process's clock
  // serves.
  void SetServerTime(const DbDesc* description = nullptr);
  void SetServerTime(const DbDescMap& descriptions);

  bool StoreHook() override;
  bool LoadHook() override;

 private:
  DavDateTimeFld DetachedCopy() const;
  void SetTimeOf(SrvSlot slot);

  DbDesc* description_ = nullptr;
  std::string tableName_;
  std::string fieldName_;
  int32_t fieldNumber_ = -1;
  bool detached_ = true;
  bool storing_ = false;  // Formatting the new value must not load the old one over it.
};

}  // namespace keldb
