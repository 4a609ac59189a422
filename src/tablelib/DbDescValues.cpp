// Record buffers and the values of their fields.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "tablelib/DbDesc.h"
#include "tablelib/FieldText.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Takes nothing as 0, one character as itself, and two hexadecimal digits with or without "0x" as
// a byte. So "7" is the character 7, of value 55, while "41" and "0x41" are both 65.
std::optional<uint8_t> TryParseCharValue(std::string_view text) {
  if (text.size() < 2) return text.empty() ? 0 : text.front();
  if (text.size() == 4 && StartsWithNoCase(text, "0x")) text.remove_prefix(2);
  uint8_t byte = 0;
  const char* const end = text.data() + text.size();
  // The parse must reach the end of the text: "4G" stops after the 4 and is refused, as is "0x1"
  // for its length.
  if (text.size() != 2 || std::from_chars(text.data(), end, byte, 16).ptr != end) return std::nullopt;
  return byte;
}

// The integer that starts the text, when a field of `size` bytes, signed or not, holds it.
std::optional<int64_t> FittingInteger(std::string_view text, size_t size, bool isUnsigned) {
  const int64_t number = StringToInt64(text);
  // In a field of two bytes 40000 fits when it is unsigned, but not when it is signed, where 32767
  // is the limit.
  if (!IntegerRangeOf(size, isUnsigned).Holds(number)) return std::nullopt;
  return number;
}

}  // namespace

// The span is the table's own buffer, not a copy, so writing to it changes the current record.
std::span<uint8_t> DbDesc::RecordBuffer(std::string_view table) { return TableOf(table).buffer; }

bool DbDesc::SetRecordBuffer(ByteView record, std::string_view table) {
  Table* found = TryTable(table);
  if (found == nullptr) return false;
  // A shorter record would leave part of the old one in place and is refused. A longer one is
  // accepted, and its surplus is ignored.
  if (record.size() < found->buffer.size()) Throw(kBadRecordSize, table);
  // A caller may hand back the span from RecordBuffer; copying a range onto itself is not allowed
  // for copy_n, and there is nothing to do then.
  if (record.data() != found->buffer.data()) std::copy_n(record.begin(), found->buffer.size(), found->buffer.begin());
  return true;
}

std::optional<Bytes> DbDesc::CopyRecordBuffer(std::string_view table) const {
  const Table* found = TryTable(table);
  // Tells an unknown table from one whose record is merely empty.
  if (found == nullptr) return std::nullopt;
  return found->buffer;
}

bool DbDesc::ClearRecordBuffer(std::string_view table) {
  Table* found = TryTable(table);
  if (found != nullptr) found->ClearBuffer();
  return found != nullptr;
}

void DbDesc::ThrowBadField(int32_t fieldNumber) const {
  Throw(kFieldUnavailable, GetDbName() + ".fld: " + std::to_string(fieldNumber));
}

// A number past a record's last field reaches the entries of the next record, whose offsets mean nothing for this one.
const FieldEntry& DbDesc::OwnEntry(int32_t fieldNumber) const {
  RefuseIfSuperseded();
  const FieldEntry& entry = dictionary_->GetFieldEntry(fieldNumber);
  // The record index is the field number divided by kFieldsPerRecord, so number 2 *
  // kFieldsPerRecord + 3 must have an entry of record 2.
  if (entry.record != fieldNumber / kFieldsPerRecord) ThrowBadField(fieldNumber);
  return entry;
}

DbDesc::FieldPlace DbDesc::PlaceOf(int32_t fieldNumber) const {
  const FieldEntry& entry = OwnEntry(fieldNumber);
  const int32_t recordIndex = fieldNumber / kFieldsPerRecord;
  return {recordIndex, entry.imageOffset(dictionary_->GetRecordEntryByIndex(recordIndex)), entry};
}

// The field's bytes, starting at `offset`; none for a field without a value.
template <typename Byte>
std::span<Byte> DbDesc::Slice(std::span<Byte> bytes, size_t offset, const FieldEntry& entry,
                              int32_t fieldNumber) const {
  if (!entry.hasValue()) return {};
  const auto length = static_cast<size_t>(entry.length);
  // The length must cover the whole value, since StoreText writes by the type's size. The room is
  // found by subtraction, after the offset is known to lie inside, because offset plus length
  // could wrap around. With 12 bytes, offset 10 and length 4, only 2 are left and the field is
  // refused.
  if (length < ValueSize(entry.type) || offset > bytes.size() || length > bytes.size() - offset) {
    ThrowBadField(fieldNumber);
  }
  return bytes.subspan(offset, length);
}

// False means that the type has no form as text, and the value is left untouched. A text that does
// not suit its type raises with the names of the record and the field.
bool DbDesc::StoreText(std::span<uint8_t> value, std::string_view text, const FieldEntry& entry,
                       int32_t fieldNumber) const {
  const auto refuse = [&](ResultCode code) {
    Throw(code, RecordNameById(RecordTypeOfField(fieldNumber)), FieldNameByNumber(fieldNumber));
  };
  // An infinity has no text, so a record that held one could never be read again.
  const auto finite = [&](auto number) {
    if (std::isinf(number)) refuse(kBadFieldValue);
    return number;
  };
  // An integer that its field cannot hold would be stored as another one, and is refused as a text too long is.
  const auto integer = [&](bool isUnsigned) {
    const std::optional<int64_t> number = FittingInteger(text, ValueSize(entry.type), isUnsigned);
    if (!number) refuse(kBadFieldValue);
    return *number;
  };
  switch (entry.type) {
    case FieldType::kChar:
      // A character field of length 1 holds a byte value, not a string, so it takes the
      // hexadecimal forms too.
      if (entry.length == 1) {
        const std::optional<uint8_t> byte = TryParseCharValue(text);
        if (!byte) refuse(kBadFieldValue);
        value[0] = *byte;
      } else {
        // One byte is kept for the closing zero: a field of 8 takes at most 7 characters. Bytes
        // behind that zero keep their old content.
        if (text.size() >= value.size()) refuse(kBadFieldSize);
        *std::ranges::copy(AsBytes(text), value.begin()).out = 0;
      }
      return true;
    case FieldType::kShort:
      // The range was checked with the field's own sign, so the cast only changes the type: 65535
      // in an unsigned field is stored as -1, which has the same bits.
      StoreUnaligned<int16_t>(value.data(), static_cast<int16_t>(integer(entry.isUnsigned())));
      return true;
    case FieldType::kInt:
    case FieldType::kLong:
      StoreUnaligned<int32_t>(value.data(), static_cast<int32_t>(integer(entry.isUnsigned())));
      return true;
    case FieldType::kAddress:
      // Addresses are checked as unsigned whatever the entry says, so a negative number is
      // refused.
      StoreUnaligned<int32_t>(value.data(), static_cast<int32_t>(integer(true)));
      return true;
    case FieldType::kFloat:
      // The check follows the narrowing: 1e300 is a finite double but becomes infinite as a float,
      // and is refused here.
      StoreUnaligned<float>(value.data(), finite(static_cast<float>(StrToDouble(text))));
      return true;
    case FieldType::kDouble:
      StoreUnaligned<double>(value.data(), finite(StrToDouble(text)));
      return true;
    default:
      return false;
  }
}

// Reads from a record that the caller holds, while FieldAsText reads from the table's own buffer.
std::string DbDesc::FieldTextInRecord(ByteView record, int32_t fieldNumber) const {
  const FieldPlace place = PlaceOf(fieldNumber);
  return ValueToText(place.entry, Slice(record, place.offset, place.entry, fieldNumber));
}

std::string DbDesc::FieldAsText(int32_t fieldNumber) const {
  const FieldPlace place = PlaceOf(fieldNumber);
  const ByteView record = TableAt(place.recordIndex).buffer;
  return ValueToText(place.entry, Slice(record, place.offset, place.entry, fieldNumber));
}

std::string DbDesc::FieldAsTextByName(std::string_view table, std::string_view field) const {
  return FieldAsText(FieldNumberOrThrow(table, field));
}

std::vector<std::string> DbDesc::GetFieldTexts(std::string_view table, const std::vector<std::string>& fields) const {
  std::vector<std::string> texts;
  texts.reserve(fields.size());
  // The texts keep the order of `fields`. One unknown field raises, and no texts are returned.
  for (const std::string& field : fields) texts.push_back(FieldAsTextByName(table, field));
  return texts;
}

// Writes straight into the table's buffer; the answer is that of StoreText.
bool DbDesc::SetFieldFromText(std::string_view text, int32_t fieldNumber) {
  const FieldPlace place = PlaceOf(fieldNumber);
  const std::span<uint8_t> record = TableAt(place.recordIndex).buffer;
  return StoreText(Slice(record, place.offset, place.entry, fieldNumber), text, place.entry, fieldNumber);
}

bool DbDesc::SetFieldFromTextByName(std::string_view text, std::string_view table, std::string_view field) {
  return SetFieldFromText(text, FieldNumberOrThrow(table, field));
}

// A value on its own has no place in a record, so of the field's place only its entry is needed.
bool DbDesc::FieldToText(ByteView value, std::string& text, int32_t fieldNumber) const {
  const FieldEntry& entry = OwnEntry(fieldNumber);
  AssignValueText(entry, Slice(value, 0, entry, fieldNumber), text);
  // Lets the caller tell a field without a value from one whose text is empty.
  return entry.hasValue();
}

bool DbDesc::TextToField(std::span<uint8_t> value, std::string_view text, int32_t fieldNumber) const {
  const FieldEntry& entry = OwnEntry(fieldNumber);
  return StoreText(Slice(value, 0, entry, fieldNumber), text, entry, fieldNumber);
}

DbDesc::FieldPlace DbDesc::PlaceOfValue(int32_t fieldNumber) const {
  dictionary_->GetRecordEntryByIndex(fieldNumber / kFieldsPerRecord);  // Raises 2002 for an unknown record type.
  const FieldPlace place = PlaceOf(fieldNumber);
  // Slice gives an empty span for such a field, and the copy would then do nothing without a word.
  if (!place.entry.hasValue()) ThrowBadField(fieldNumber);
  return place;
}

// Copies exactly the field's length, so for a field of 4 bytes a `value` of 16 gets its first 4
// written. Both sides are measured before the copy starts, so one that is too short raises with
// nothing written.
void DbDesc::GetFieldBytes(ByteView record, std::span<uint8_t> value, int32_t fieldNumber) const {
  const FieldPlace place = PlaceOfValue(fieldNumber);
  std::ranges::copy(Slice(record, place.offset, place.entry, fieldNumber),
                    Slice(value, 0, place.entry, fieldNumber).begin());
}

// The bytes go in as they are, without the checks for range, infinity or a closing zero that
// StoreText makes.
void DbDesc::SetFieldBytes(std::span<uint8_t> record, ByteView value, int32_t fieldNumber) const {
  const FieldPlace place = PlaceOfValue(fieldNumber);
  std::ranges::copy(Slice(value, 0, place.entry, fieldNumber),
                    Slice(record, place.offset, place.entry, fieldNumber).begin());
}

void DbDesc::GetFieldBytesByName(ByteView record, std::span<uint8_t> value, std::string_view table,
                                 std::string_view field) const {
  GetFieldBytes(record, value, FieldNumberOrThrow(table, field));
}

void DbDesc::SetFieldBytesByName(std::span<uint8_t> record, ByteView value, std::string_view table,
                                 std::string_view field) const {
  SetFieldBytes(record, value, FieldNumberOrThrow(table, field));
}

char DbDesc::ParseCharValue(std::string_view text) {
  const std::optional<uint8_t> byte = TryParseCharValue(text);
  if (!byte) Throw(kBadFieldValue, text);
  return static_cast<char>(*byte);
}

// Two digits are always written, so 10 becomes "0x0A", which ParseCharValue reads back as 10.
std::string DbDesc::ByteToHexText(uint8_t byte) { return FormatStr("0x%02X", byte); }

}  // namespace keldb
