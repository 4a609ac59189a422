#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "dictionary/Entries.h"
#include "tablelib/TableTypes.h"

namespace keldb {

class DavTable;
class DbDesc;

// Whether a field's value lives in its table's record buffer or only in the field object.
enum class Binding { kAttached, kDetached };

enum class Signedness { kSigned, kUnsigned };

// A field's value in the form in which it is compared, so that a sort or a search converts each value once. Texts
// compare by the current locale's collation without regard to case: every capital counts as its small letter, so the
// characters that the code table puts between the capitals and the small letters ([ \ ] ^ _ `) sort before the
// letters in every locale, "a_b" before "aBc". Only values of one field are comparable.
class FieldValue {
 public:
  explicit FieldValue(double number) : value_(number) {}
  explicit FieldValue(std::string text);

  std::weak_ordering operator<=>(const FieldValue& other) const;
  bool operator==(const FieldValue& other) const { return (*this <=> other) == 0; }

 private:
  uint64_t lead_ = 0;                        // Of a text. It decides most comparisons without a look at the characters.
  std::variant<double, std::string> value_;  // A text is in small letters.
};

// One field of a table. Attached, it reads and writes the record buffer of its description, which must outlive it.
// Detached, it is a typed value of its own. Every value passes through it as text.
//
// Failures raise DbDescError: 2006 for an operation that the field's type does not allow (a group and a compound key
// allow none), 2011 for an attached field without a description, 10074 for one whose description has since been loaded
// with another layout, and what DbDesc raises for a text that does not fit.
class DavFld {
 public:
  // Detached, without a type.
  DavFld() = default;
  // Raises 2003 when the description has no such field.
  DavFld(DbDesc* description, std::string_view table, std::string_view field, Binding binding = Binding::kAttached);
  DavFld(const DavTable* table, std::string_view field, Binding binding = Binding::kAttached);
  // Detached, of the given type. Only kChar uses `length`.
  DavFld(std::string_view table, std::string_view field, FieldType type, int16_t length, Signedness signedness);

  // Reading. A one-byte field's number is its byte. A longer text is a number only to AsLong, and only when it is ten
  // digits at most (2006 for another character, 10049 for more). Integers wrap to the width asked for.

  // Valid until the field is next read or written.
  const char* AsText() const { return Refresh().c_str(); }
  std::string AsString() const { return Refresh(); }
  // The first byte of the text, whatever the type.
  char AsChar() const { return *AsText(); }
  int32_t AsLong() const;
  int32_t AsInt() const;
  int16_t AsShort() const { return static_cast<int16_t>(AsInt()); }
  double AsDouble() const;
  float AsFloat() const { return static_cast<float>(AsDouble()); }
  int32_t GetLong() const { return AsLong(); }
  int32_t GetInt() const { return AsInt(); }
  int16_t GetShort() const { return AsShort(); }
  char GetChar() const { return AsChar(); }

  // Writing. Each sets the text of its argument, so a one-byte field takes SetChar(1) as 1 but SetLong(1) as '1'.

  DavFld& SetText(std::string_view text);
  DavFld& SetCString(const char* text) { return SetText(text); }
  DavFld& SetChar(char value) { return SetText({&value, 1}); }
  DavFld& SetLong(int32_t value);
  DavFld& SetInt(int32_t value) { return SetLong(value); }
  DavFld& SetShort(int16_t value) { return SetLong(value); }
  DavFld& SetDouble(double value);
  DavFld& SetFloat(float value) { return SetDouble(value); }
  // From the value as a record holds it. A field of raw bytes raises 2006.
  DavFld& SetFromBytes(ByteView value);
  // Assigning a number sets the value; assigning another field makes this object that field.
  DavFld& operator=(int32_t value) { return SetLong(value); }
  DavFld& operator=(int16_t value) { return SetShort(value); }
  DavFld& operator=(char value) { return SetChar(value); }

  // Writes the table's record to the server; false when the record has gone. A detached field raises 2010.
  bool Store();

  // Comparing, by the type of the left side, which also reads the right. Database addresses have no order (2006).
  bool operator<(const DavFld& other) const { return Compare(other) < 0; }
  bool operator>(const DavFld& other) const { return Compare(other) > 0; }
  bool operator==(const DavFld& other) const { return Compare(other) == 0; }
  bool operator==(std::string_view text) const { return Value() == ValueOf(text); }
  FieldValue Value() const;
  // The value that this field would have with that text, and the one that it has in another record of its table.
  FieldValue ValueOf(std::string_view text) const;
  FieldValue ValueIn(ByteView record) const;

  // A field that becomes detached keeps the value that it last read or wrote.
  void SetDetached(bool detached) { detached_ = detached; }
  bool IsDetached() const { return detached_; }
  // Whether the field is attached and its table's list stands before the first record.
  bool HasNoCurrentRecord() const;

  DbDesc* GetDbDesc() const { return description_; }
  // To a copy of the description, which has the same dictionary. A description of another layout raises 10074 at the
  // field's next use.
  void Bind(DbDesc* description) { description_ = description; }
  // Empty for a detached field.
  std::string GetDbName() const;
  const std::string& GetTableName() const { return tableName_; }
  const std::string& GetFieldName() const { return fieldName_; }
  // "database.table.field"
  std::string GetQualifiedName() const;
  // -1 for a field that no dictionary holds.
  int32_t GetFieldNumber() const { return fieldNumber_; }
  const FieldEntry& GetFieldDesc() const { return entry_; }
  const FieldSqlInfo& GetFormatInfo() const { return format_; }
  std::string GetTypeName() const;

  // The catalogue's length, or else the field's.
  int32_t GetDisplayLength() const;
  // Characters needed to show a value. These two raise 2022 when the catalogue's SQL type does not suit the field.
  int32_t GetDisplayWidth() const;
  int32_t GetDecimals() const;

 private:
  DbDesc& RequireDescription() const;
  bool IsByte() const;
  void RequireValue() const;
  const std::string& Refresh() const;
  std::string CurrentText() const;

  int32_t LongOf(const std::string& text) const;
  int32_t IntOf(const std::string& text) const;
  double DoubleOf(const std::string& text) const;
  FieldValue ValueAs(const DavFld& left, const std::string& text) const;
  std::weak_ordering Compare(const DavFld& other) const;

  [[noreturn]] void Fail(uint32_t code) const;
  [[noreturn]] void FailFormat(uint32_t code) const;

  DbDesc* description_ = nullptr;
  size_t layout_ = 0;  // The description's, when the field was made.
  std::string tableName_;
  std::string fieldName_;
  int32_t fieldNumber_ = -1;
  FieldEntry entry_{};
  FieldSqlInfo format_{};
  bool detached_ = true;
  mutable std::string text_;
};

}  // namespace keldb
