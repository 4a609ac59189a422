#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Entries.h"
#include "tablelib/TableTypes.h"

namespace keldb {
class DavFld;
}

namespace keldb::host {

// How `keldb sql --csv` writes the values of a field and `keldb import` reads them back, so that every value comes
// back as it was stored. Each element of an array, and of the group that repeats the field, has a column of its own.
// Numbers are decimal, a real number in the fewest digits that read back as the same number; a text is as it is, a
// one-byte field its character; raw bytes are two hexadecimal digits a byte, all of them. Texts are in code page 1250.
class CsvField {
 public:
  // How the field lies in its table's record image; nothing for one that lies in none, such as a server parameter.
  // Raises DbDescError for a field whose elements reach past the image.
  static std::optional<CsvField> Of(const DavFld& field);

  size_t ColumnCount() const { return offsets_.size(); }
  bool IsReal() const { return form_ == Form::kFloat || form_ == Form::kDouble; }

  // The heading of each column: the name alone for a single element, else with an index from 0 for each dimension,
  // groups first ("AMOUNT[2]", "ROW[1][0]").
  void AddHeadings(std::string_view name, std::vector<std::string>& headings) const;

  // The text of each element in the record image.
  void AddTexts(ByteView record, std::vector<std::string>& texts) const;

  // Stores the text as the column's element of the record image, which the empty text clears. Answers nothing, or the
  // reason why the element does not take the whole text, worded to follow the value: "is not a whole number".
  std::optional<std::string> Store(size_t column, std::string_view text, std::span<uint8_t> record) const;

 private:
  enum class Form : uint8_t { kSigned, kUnsigned, kFloat, kDouble, kText, kCharacter, kBytes };

  CsvField(Form form, size_t size) : form_(form), size_(size) {}
  // Of a field whose elements have that size.
  static Form FormOf(const FieldEntry& entry, size_t size);

  std::optional<std::string> StoreInteger(std::string_view text, uint8_t* element) const;
  std::optional<std::string> StoreReal(std::string_view text, uint8_t* element) const;
  std::optional<std::string> StoreBytes(std::string_view text, uint8_t* element) const;

  Form form_;
  size_t size_;                     // Of one element, in bytes.
  std::vector<size_t> offsets_;     // Of each element in the image, in the order of the columns.
  std::vector<size_t> dimensions_;  // Of the elements, from the outermost.
};

}  // namespace keldb::host
