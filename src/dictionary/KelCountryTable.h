#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keldb {

// The character table of a database directory, by which texts are ordered. Without a table, bytes compare by their
// codes. A loaded table is only read, so any number of threads may compare through it.
class KelCountryTable {
 public:
  static constexpr std::string_view kFileName = "rirer.ctb";

  // How one character sorts.
  struct Entry {
    uint8_t mapped = 0;
    uint8_t firstSort = 0;   // 0: as itself.
    uint8_t secondSort = 0;  // Not 0: as two characters.
    uint8_t subSort = 0;     // Orders the characters that sort as the same one.
  };

  KelCountryTable() = default;
  // Loads kFileName from `directory`, which ends in a separator. A missing or unreadable file leaves no table.
  explicit KelCountryTable(std::string_view directory);
  // The table that a file with this content holds.
  static KelCountryTable FromText(std::string text);

  void Free();
  bool loaded() const { return text_.has_value(); }
  // The file's content; null without a table.
  const char* GetText() const { return text_ ? text_->c_str() : nullptr; }
  const Entry& entry(char c) const { return map_[static_cast<uint8_t>(c)]; }
  // The character that `c` sorts as.
  uint8_t Primary(char c) const { return entry(c).firstSort != 0 ? entry(c).firstSort : static_cast<uint8_t>(c); }

  // The order of the first `count` characters: negative, 0 or positive. A text ends at a zero byte or with its view.
  int16_t Compare(std::string_view a, std::string_view b, uint32_t count) const;
  int16_t CompareChar(char a, char b) const;
  // The code after the one that `c` sorts as.
  char NextSortChar(char c) const { return static_cast<char>(Primary(c) + 1); }

  // Capitals in place, the accented vowels of code page 1250 losing their accents. `text` ends in a zero byte.
  static void UpperNoAccent(char* text);

 private:
  void ReadLine(std::string_view line);

  std::array<Entry, 256> map_{};
  std::optional<std::string> text_;
};

}  // namespace keldb
