#include "tablelib/DavFld.h"

#include <algorithm>

#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "tablelib/FieldText.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr size_t kMaxDigits = 10;

// The catalogue's SQL types.
enum SqlType : uint32_t {
  kSqlUnknown = 0,
  kSqlText = 1,
  kSqlNumber = 2,
  kSqlBlob = 4,
  kSqlInteger = 8,
  kSqlDate = 16,      // A long, YYYYMMDD.
  kSqlDateTime = 32,  // A double, YYYYMMDDhhmmss.
};

// The width of an integer with its sign; 0 for the other types.
int32_t IntegerWidth(const FieldEntry& field) {
  if (field.type == FieldType::kInt || field.type == FieldType::kLong) return 12;
  return field.type == FieldType::kShort ? 7 : 0;
}

int32_t CharacterWidth(const FieldEntry& field) { return field.isText() ? field.length - 1 : field.length; }

// The width of a field to which the catalogue gives no type.
int32_t WidthByType(const FieldEntry& field) {
  switch (field.type) {
    case FieldType::kDouble:
      return 15;
    case FieldType::kFloat:
      return 6;
    case FieldType::kChar:
      return CharacterWidth(field);
    default:
      return IntegerWidth(field);
  }
}

}  // namespace

FieldValue::FieldValue(std::string text) : value_(std::move(text)) {
  const Locale& locale = platform::CurrentLocale();
  std::string& folded = std::get<std::string>(value_);
  for (char& c : folded) c = locale.ToLower(c);
  lead_ = locale.CollationLead(folded);
}

std::weak_ordering FieldValue::operator<=>(const FieldValue& other) const {
  if (const double* number = std::get_if<double>(&value_)) {
    const double otherNumber = std::get<double>(other.value_);
    return (*number > otherNumber) <=> (*number < otherNumber);
  }
  if (lead_ != other.lead_) return lead_ <=> other.lead_;
  return platform::CurrentLocale().Collate(std::get<std::string>(value_), std::get<std::string>(other.value_)) <=> 0;
}

DavFld::DavFld(DbDesc* description, std::string_view table, std::string_view field, Binding binding)
    : description_(description),
      layout_(description != nullptr ? description->layout() : 0),
      tableName_(table),
      fieldName_(field),
      detached_(binding == Binding::kDetached) {
  fieldNumber_ = RequireDescription().FieldNumberOrThrow(table, field);
  entry_ = description_->FieldDesc(fieldNumber_);
  format_ = description_->FieldFormat(fieldNumber_);
}

DavFld::DavFld(const DavTable* table, std::string_view field, Binding binding)
    : DavFld(table->GetDbDesc(), table->GetName(), field, binding) {}

DavFld::DavFld(std::string_view table, std::string_view field, FieldType type, int16_t length, Signedness signedness)
    : tableName_(table), fieldName_(field) {
  entry_.type = type;
  entry_.length = type == FieldType::kChar ? length : static_cast<int16_t>(ValueSize(type));
  if (signedness == Signedness::kUnsigned) entry_.flags = FieldEntry::kUnsigned;
  if (entry_.length <= 0) Fail(kBadFieldOperation);
}

DbDesc& DavFld::RequireDescription() const {
  if (description_ == nullptr) Throw(kObjectNotInitialized);
  // The field's number and place come from the dictionary that it was made from. In a description loaded anew with
  // another layout they may belong to another field, whose value would be shown or written under this one's name.
  if (description_->layout() != layout_) Throw(kLayoutChanged, tableName_, fieldName_);
  return *description_;
}

void DavFld::Fail(uint32_t code) const { Throw(code, tableName_, fieldName_); }

void DavFld::FailFormat(uint32_t code) const { Throw(code, tableName_ + '.' + fieldName_); }

bool DavFld::IsByte() const { return entry_.type == FieldType::kChar && entry_.length == 1; }

void DavFld::RequireValue() const {
  if (!entry_.hasValue()) Fail(kBadFieldOperation);
}

std::string DavFld::CurrentText() const {
  RequireValue();
  return detached_ ? text_ : RequireDescription().FieldAsText(fieldNumber_);
}

const std::string& DavFld::Refresh() const {
  RequireValue();
  if (!detached_) text_ = CurrentText();
  return text_;
}

int32_t DavFld::AsLong() const { return LongOf(Refresh()); }

int32_t DavFld::AsInt() const { return IntOf(Refresh()); }

double DavFld::AsDouble() const { return DoubleOf(Refresh()); }

int32_t DavFld::LongOf(const std::string& text) const {
  if (entry_.type != FieldType::kChar || IsByte()) return IntOf(text);
  // NOLINTNEXTLINE(readability-redundant-string-cstr): the digits end at the first terminator in the text.
  const std::string_view digits = std::string_view(text.c_str()).substr(0, kMaxDigits + 1);
  if (!std::ranges::all_of(digits, IsAsciiDigit)) Fail(kBadFieldOperation);
  if (digits.size() > kMaxDigits) Fail(kNameTooLong);
  return TextToWord(digits);
}

int32_t DavFld::IntOf(const std::string& text) const {
  if (entry_.type != FieldType::kChar) return TextToWord(text);
  if (!IsByte()) Fail(kBadFieldOperation);
  return entry_.isUnsigned() ? static_cast<uint8_t>(text[0]) : static_cast<int8_t>(text[0]);
}

double DavFld::DoubleOf(const std::string& text) const {
  return entry_.type == FieldType::kChar ? IntOf(text) : StrToDouble(text);
}

DavFld& DavFld::SetText(std::string_view text) {
  RequireValue();
  if (!detached_) RequireDescription().SetFieldFromText(text, fieldNumber_);
  text_ = text;
  return *this;
}

DavFld& DavFld::SetLong(int32_t value) { return SetText(std::to_string(value)); }

DavFld& DavFld::SetDouble(double value) { return SetText(DoubleToText(value)); }

DavFld& DavFld::SetFromBytes(ByteView value) {
  const size_t size = ValueSize(entry_.type);
  if (size == 0 || (entry_.type == FieldType::kChar && entry_.isUnsigned())) Fail(kBadFieldOperation);
  if (value.size() < size) Fail(kFieldUnavailable);
  return SetText(ValueToText(entry_, value.first(std::min(value.size(), static_cast<size_t>(entry_.length)))));
}

bool DavFld::Store() {
  if (detached_) Fail(kObjectNotStorable);
  return RequireDescription().ModRec(tableName_, IfMissing::kAnswer);
}

// This field reads its own text, and `left` chooses the type that it is read as.
FieldValue DavFld::ValueAs(const DavFld& left, const std::string& text) const {
  const bool isUnsigned = left.entry_.isUnsigned();
  const auto integer = [isUnsigned]<typename Signed>(Signed value) {
    const auto bits = static_cast<std::make_unsigned_t<Signed>>(value);
    return isUnsigned ? FieldValue(bits) : FieldValue(value);
  };
  switch (left.entry_.type) {
    case FieldType::kDouble:
      return FieldValue(DoubleOf(text));
    case FieldType::kFloat:
      return FieldValue(static_cast<float>(DoubleOf(text)));
    case FieldType::kChar:
      return left.IsByte() ? integer(static_cast<int8_t>(text[0])) : FieldValue(text.substr(0, text.find('\0')));
    case FieldType::kShort:
      return integer(static_cast<int16_t>(IntOf(text)));
    case FieldType::kInt:
      return integer(IntOf(text));
    case FieldType::kLong:
      return integer(LongOf(text));
    default:
      left.Fail(kBadFieldOperation);
  }
}

std::weak_ordering DavFld::Compare(const DavFld& other) const {
  const FieldValue own = Value();
  return own <=> other.ValueAs(*this, other.CurrentText());
}

FieldValue DavFld::Value() const { return ValueAs(*this, Refresh()); }

FieldValue DavFld::ValueOf(std::string_view text) const { return ValueAs(*this, std::string(text)); }

FieldValue DavFld::ValueIn(ByteView record) const {
  return ValueAs(*this, RequireDescription().FieldTextInRecord(record, fieldNumber_));
}

bool DavFld::HasNoCurrentRecord() const { return !detached_ && RequireDescription().ListPos(tableName_) == -1; }

std::string DavFld::GetDbName() const { return detached_ ? std::string() : RequireDescription().GetDbName(); }

std::string DavFld::GetQualifiedName() const { return GetDbName() + '.' + tableName_ + '.' + fieldName_; }

std::string DavFld::GetTypeName() const { return DbDesc::FieldTypeName(entry_.type); }

int32_t DavFld::GetDisplayLength() const { return format_.length > 0 ? format_.length : entry_.length; }

int32_t DavFld::GetDisplayWidth() const {
  if (format_.length > 0) return format_.length;
  if (format_.length < 0) FailFormat(kBadFieldSize);
  const auto widthIf = [this](bool typeSuits, int32_t width) {
    if (!typeSuits) FailFormat(kBadConditionValue);
    return width;
  };
  switch (format_.sqlType) {
    case kSqlText:
      return widthIf(entry_.type == FieldType::kChar && !IsByte(), CharacterWidth(entry_));
    case kSqlNumber:
      if (entry_.type == FieldType::kDouble) return 16;
      if (entry_.type == FieldType::kFloat) return 7;
      [[fallthrough]];
    case kSqlInteger:
      return IsByte() ? 5 : widthIf(IntegerWidth(entry_) != 0, IntegerWidth(entry_));
    case kSqlBlob:
      return 0;
    case kSqlDate:
      return widthIf(entry_.type == FieldType::kLong, 8);
    case kSqlDateTime:
      return widthIf(entry_.type == FieldType::kDouble, 14);
    default:
      return WidthByType(entry_);
  }
}

int32_t DavFld::GetDecimals() const {
  if (format_.precision <= 0 || (format_.sqlType != kSqlUnknown && format_.sqlType != kSqlNumber)) return 0;
  if (entry_.type != FieldType::kDouble && entry_.type != FieldType::kFloat) FailFormat(kBadConditionValue);
  return format_.precision;
}

}  // namespace keldb
