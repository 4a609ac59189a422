#include "tablelib/DavDateTimeFld.h"

#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "tablelib/DbDescMap.h"
#include "tablelib/FunctionLoader.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

constexpr char kNumberMask[] = "%Y%m%d%H%M%S";

bool CanHold(const FieldEntry& field, std::string_view number) {
  return number.empty() || field.type == FieldType::kDouble ||
         (field.type == FieldType::kChar && field.length > std::ssize(number));
}

}  // namespace

DavDateTimeFld::DavDateTimeFld(DbDesc* description, double number, bool local)
    : KelDateTime(number, local), description_(description) {}

DavDateTimeFld::DavDateTimeFld(DbDesc* description, int32_t seconds, bool local)
    : KelDateTime(seconds, local), description_(description) {}

DavDateTimeFld::DavDateTimeFld(DbDesc* description, int year, int month, int day, int hour, int minute, int second,
                               bool local)
    : KelDateTime(year, month, day, hour, minute, second, local), description_(description) {}

DavDateTimeFld::DavDateTimeFld(const DavFld& field, Binding binding)
    : KelDateTime(StrToDouble(field.AsText()), false),
      description_(field.GetDbDesc()),
      tableName_(field.GetTableName()),
      fieldName_(field.GetFieldName()),
      fieldNumber_(field.GetFieldNumber()),
      detached_(binding == Binding::kDetached) {}

DavDateTimeFld::DavDateTimeFld(const DavTable& table, std::string_view field, Binding binding)
    : DavDateTimeFld(table.FieldByName(field), binding) {}

DavDateTimeFld::DavDateTimeFld(DbDesc* description, std::string_view table, std::string_view field, Binding binding)
    : DavDateTimeFld(DavFld(description, table, field), binding) {}

// NOLINTNEXTLINE(*-init): the value can be copied only once the field is known.
DavDateTimeFld::DavDateTimeFld(const DavDateTimeFld& other) : KelDateTime() { *this = other; }

DavDateTimeFld& DavDateTimeFld::operator=(const DavDateTimeFld& other) {
  if (this == &other) return *this;
  description_ = other.description_;
  tableName_ = other.tableName_;
  fieldName_ = other.fieldName_;
  fieldNumber_ = other.fieldNumber_;
  detached_ = other.detached_;
  KelDateTime::operator=(other);
  return *this;
}

DavDateTimeFld& DavDateTimeFld::operator=(const KelDateTime& value) {
  KelDateTime::operator=(value);
  return *this;
}

DavDateTimeFld& DavDateTimeFld::operator+=(const KelDateTime& interval) {
  AddInterval(interval);
  return *this;
}

DavDateTimeFld& DavDateTimeFld::operator-=(const KelDateTime& interval) {
  SubInterval(interval);
  return *this;
}

DavDateTimeFld DavDateTimeFld::DetachedCopy() const {
  DavDateTimeFld copy(*this);
  copy.detached_ = true;
  return copy;
}

void DavDateTimeFld::SetServerTime(const DbDesc* description) {
  if (description == nullptr) description = description_;
  if (description == nullptr) {
    SetNow();
  } else {
    SetTimeOf(description->GetUserHandle());
  }
}

void DavDateTimeFld::SetServerTime(const DbDescMap& descriptions) { SetTimeOf(descriptions.GetHandle()); }

void DavDateTimeFld::SetTimeOf(SrvSlot slot) {
  uint32_t seconds = 0;
  ThrowIfFailed(ServerFunctions().pfGetServerTime(slot, &seconds));
  SetTime_t(static_cast<int32_t>(seconds));
}

bool DavDateTimeFld::StoreHook() {
  if (detached_) return true;
  if (description_ == nullptr) return false;
  storing_ = true;
  const ScopeGuard done([this] { storing_ = false; });
  const std::string number = Format(kNumberMask);
  if (!CanHold(description_->FieldDesc(fieldNumber_), number)) Throw(kBadFieldOperation, tableName_, fieldName_);
  description_->SetFieldFromText(number, fieldNumber_);
  return true;
}

bool DavDateTimeFld::LoadHook() {
  if (detached_ || storing_) return true;
  if (description_ == nullptr) return false;
  value_ = KelDateTime(StrToDouble(description_->FieldAsText(fieldNumber_)), false).GetData();
  return true;
}

}  // namespace keldb
