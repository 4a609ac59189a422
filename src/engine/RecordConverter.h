#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/DbStruct.h"

namespace keldb::engine {

// Converts the images of a record type from one dictionary to another. Fields are matched by name; the new ones are
// zero. Arrays and groups are matched element by element.
//
//   number to number   must keep its value, though a double may be rounded to a float
//   number and text    as decimal text; an empty text is 0
//   text to text       must fit with its terminator; a single char is a text without one, or a small number
//   raw bytes          are copied, and only zeros may be cut off
class RecordConverter {
 public:
  RecordConverter(const DbStruct& from, int32_t fromType, const DbStruct& to, int32_t toType);

  // A field that would go from raw bytes to a number or back, which has no meaning. Convert needs there to be none.
  const std::optional<std::string>& unconvertibleField() const { return unconvertible_; }

  // A value that the new field cannot take: `value` as text, `type` the new field's as the schema names it.
  struct Misfit {
    std::string field;
    std::string value;
    std::string type;
  };

  // Fills `to`, which is all zeros. Answers the first value that does not fit, if any.
  std::optional<Misfit> Convert(const char* from, char* to) const;

  // One value in an image.
  struct Cell {
    FieldEntry field;
    uint32_t offset;
    uint32_t size;
  };

  // A value as a person reads it: a number, a text in double quotes, or raw bytes in hexadecimal.
  static std::string ValueText(const Cell& cell, const char* value);

 private:
  struct Pairing {
    std::string name;
    std::vector<Cell> from;
    std::vector<Cell> to;
  };

  std::vector<Pairing> pairings_;
  std::optional<std::string> unconvertible_;
};

}  // namespace keldb::engine
